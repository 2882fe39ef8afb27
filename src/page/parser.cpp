#include "page/parser.hpp"

#include <vector>

#include "platform/bounded_reader.hpp"
#include "platform/html/char_ref.hpp"
#include "platform/html/tokenizer.hpp"

namespace page {

namespace html = platform::html;

namespace {

// The value as the page means it. The tokenizer has decoded it once; pages
// that escape an ampersand twice ("&amp;amp;", "&amp;#39;") get a second
// pass. That pass decodes only references ended by ";", so a query string
// such as "?a=1&region=us" or "&copy=2" keeps its text.
std::string Decoded(std::string_view value) {
  if (value.find('&') == std::string_view::npos) return std::string(value);
  return html::DecodeText(value, html::Unterminated::keep);
}

void ReadMeta(html::Tokenizer& z, Meta& meta) {
  while (auto a = z.NextAttribute()) {
    if (a->name.empty() || a->value.empty()) continue;
    std::string* field = a->name == "property"   ? &meta.Property
                         : a->name == "name"     ? &meta.Name
                         : a->name == "itemprop" ? &meta.ItemProperty
                         : a->name == "content"  ? &meta.Content
                                                 : nullptr;
    if (field != nullptr) *field = Decoded(a->value);
  }
}

void ReadLink(html::Tokenizer& z, Link& link) {
  while (auto a = z.NextAttribute()) {
    if (a->name.empty() || a->value.empty()) continue;
    std::string* field = a->name == "rel"        ? &link.Rel
                         : a->name == "type"     ? &link.Type
                         : a->name == "itemprop" ? &link.ItemProperty
                         : a->name == "href"     ? &link.HRef
                         : a->name == "content"  ? &link.Content
                         : a->name == "title"    ? &link.Title
                                                 : nullptr;
    if (field != nullptr) *field = Decoded(a->value);
  }
}

// Reads a div or span tag's attributes into `item`; true when one of them
// is itemscope, whatever its value.
bool ReadItem(html::Tokenizer& z, Item& item) {
  bool scope = false;
  while (auto a = z.NextAttribute()) {
    if (a->name.empty()) continue;
    if (a->name == "itemscope") {
      scope = true;
      continue;
    }
    std::string* field = a->name == "itemid"     ? &item.ItemID
                         : a->name == "itemtype" ? &item.ItemType
                         : a->name == "itemprop" ? &item.ItemProperty
                                                 : nullptr;
    if (field != nullptr) *field = Decoded(a->value);
  }
  return scope;
}

}  // namespace

ParseResult Parse(platform::io::Reader& reader, const Limits& limits) {
  auto page = std::make_unique<Page>();
  platform::io::BoundedReader bounded(reader, limits.read, ReadTooMuch(limits));
  html::Tokenizer z(bounded);
  std::vector<Item*> open;  // open items; the back one takes new records
  int nesting = 0;          // div and span depth, shared by both
  std::size_t held = 0;     // by the records and items kept, against limits.held
  auto keep = [&](std::size_t bytes) { return (held += bytes) <= limits.held; };

  for (;;) {
    html::TokenType type = z.Next();
    if (type == html::TokenType::error) {
      if (platform::Is(z.Err(), platform::ErrorKind::eof)) {
        return {std::move(page), platform::MakeError("unexpected EOF")};
      }
      return {nullptr, z.Err()};
    }
    bool start = type == html::TokenType::start_tag;
    bool end = type == html::TokenType::end_tag;
    bool self_closing = type == html::TokenType::self_closing_tag;
    if (!start && !end && !self_closing) continue;

    std::string_view name = z.TagName();
    if (name == "head") {
      // Nothing after the head is wanted, and nothing more is read.
      if (!start) return {std::move(page), std::nullopt};
      open.push_back(&page->Head);
      continue;
    }
    if (open.empty()) continue;
    Item& current = *open.back();

    if (name == "meta" || name == "link") {
      // "<meta ... />" is common in the wild and means the same as "<meta ...>".
      if (end || !z.HasAttributes()) continue;
      if (name == "meta") {
        ReadMeta(z, current.meta.emplace_back());
      } else {
        ReadLink(z, current.link.emplace_back());
      }
      if (!keep(name == "meta" ? Held(current.meta.back()) : Held(current.link.back())))
        return {nullptr, HeldTooMuch(limits)};
    } else if (name == "div" || name == "span") {
      if (start) {
        ++nesting;
        if (!z.HasAttributes()) continue;
        auto item = std::make_unique<Item>();
        item->depth = nesting;
        if (ReadItem(z, *item)) {
          if (!keep(Held(*item))) return {nullptr, HeldTooMuch(limits)};
          open.push_back(item.get());
          current.children.push_back(std::move(item));
        }
      } else if (end) {
        --nesting;
        // Only the innermost item can close; one whose end tag is missing
        // stays open and keeps taking records.
        if (current.depth == nesting + 1) open.pop_back();
      }
    }
  }
}

}  // namespace page

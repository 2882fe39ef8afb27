#include "page/parser.hpp"

#include <utility>
#include <vector>

#include "page/head_extras.hpp"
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
std::string Decoded(std::string_view value) { return html::DecodeText(value, html::Unterminated::keep); }

void ReadMeta(html::Tokenizer& z, Meta& meta, CharsetDeclaration* charset = nullptr) {
  while (auto a = z.NextAttribute()) {
    if (a->name.empty() || a->value.empty()) continue;
    if (charset != nullptr) charset->Note(a->name, a->value);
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

// A title longer than this is no title a media centre could show.
constexpr std::size_t kMaxTitleBytes = 64 << 10;

// The script tag's type says JSON-LD.
bool ReadJSONLDType(html::Tokenizer& z) {
  bool jsonld = false;
  while (auto a = z.NextAttribute()) {
    if (a->name == "type") jsonld = IsJSONLDType(a->value);
  }
  return jsonld;
}

// The extended reading's own state: what the raw text being kept is, and
// how the head began and ended.
struct Extended {
  enum class Text { none, title, jsonld };
  html::TextCapture capture;
  Text keeping = Text::none;
  bool title_seen = false;
  bool head_tag = false;      // a "<head>" start tag came
  bool implied_head = false;  // the head began without one
  bool past_head = false;     // reading on past the head for JSON-LD
  int foreign = 0;            // svg and math elements open

  // Starts keeping the text of the element whose start tag `z` just gave.
  void Keep(html::Tokenizer& z, Text what, std::size_t limit) {
    keeping = what;
    capture.limit = limit;
    z.CaptureText(&capture);
  }
};

}  // namespace

ParseResult Parse(platform::io::Reader& reader, const Limits& limits) {
  ParseOptions options;
  options.limits = limits;
  return Parse(reader, options);
}

ParseResult Parse(platform::io::Reader& input, const ParseOptions& options) {
  const Limits& limits = options.limits;
  auto page = std::make_unique<Page>();
  // Heads hold a few dozen records: room for them up front spares moving
  // every record kept so far each time the lists grow.
  page->Head.meta.reserve(64);
  page->Head.link.reserve(16);
  platform::io::BoundedReader counted(input, limits.read, ReadTooMuch(limits));
  BoundedReader bounded(counted);
  platform::io::Reader& reader = options.extended ? static_cast<platform::io::Reader&>(bounded) : counted;
  html::Tokenizer z(reader);
  std::vector<Item*> open;  // open items; the back one takes new records
  int nesting = 0;          // div and span depth, shared by both
  std::size_t held = 0;     // by the records and items kept, against limits.held
  auto keep = [&](std::size_t bytes) { return (held += bytes) <= limits.held; };
  Extended ext;

  // Where the head ends: the page is done, unless an extended reading
  // still wants JSON-LD from past it.
  auto head_ends = [&]() {
    if (!options.extended || !options.on_head_end || !options.on_head_end(*page)) return true;
    bounded.Bound(options.max_bytes_past_head);
    ext.past_head = true;
    open.clear();
    return false;
  };

  for (;;) {
    html::TokenType type = z.Next();
    if (type == html::TokenType::error) {
      bool eof = platform::Is(z.Err(), platform::ErrorKind::eof);
      if (eof && ext.keeping == Extended::Text::title && !ext.capture.overflow) {
        // A browser ends a title element that the document leaves open.
        page->extras.title = TitleText(ext.capture.text);
        if (ext.past_head && options.on_title_past_head) options.on_title_past_head(*page);
      }
      // Past the head the page is complete, whatever stopped the reading.
      if (ext.past_head) return {std::move(page), std::nullopt};
      if (eof) {
        // With the extended reading a head, begun with its tag or without,
        // may end with the document.
        if (ext.implied_head || ext.head_tag) {
          head_ends();
          return {std::move(page), std::nullopt};
        }
        return {std::move(page), platform::MakeError("unexpected EOF")};
      }
      return {nullptr, z.Err()};
    }
    bool start = type == html::TokenType::start_tag;
    bool end = type == html::TokenType::end_tag;
    bool self_closing = type == html::TokenType::self_closing_tag;
    if (!start && !end && !self_closing) continue;

    std::string_view name = z.TagName();
    if (options.extended) {
      if (ext.keeping != Extended::Text::none && end && ext.capture.complete) {
        Extended::Text kept = std::exchange(ext.keeping, Extended::Text::none);
        bool more = true;
        if (ext.capture.overflow) {
          // Too large to keep: skipped whole.
        } else if (kept == Extended::Text::title) {
          page->extras.title = TitleText(ext.capture.text);
          if (ext.past_head && options.on_title_past_head) more = options.on_title_past_head(*page);
        } else if (options.on_json_ld) {
          more = options.on_json_ld(ext.capture.text, *page);
        }
        if (ext.past_head && !more) return {std::move(page), std::nullopt};
        continue;
      }
      if (name == "svg" || name == "math") {
        if (start) ++ext.foreign;
        if (end && ext.foreign > 0) --ext.foreign;
      }
      if (ext.past_head) {
        if ((start || self_closing) && name == "script" && ReadJSONLDType(z)) {
          ext.Keep(z, Extended::Text::jsonld, options.max_script_bytes);
        } else if ((start || self_closing) && name == "title" && !ext.title_seen && ext.foreign == 0) {
          ext.title_seen = true;
          ext.Keep(z, Extended::Text::title, kMaxTitleBytes);
        }
        continue;
      }
      if (name == "head" && start) {
        // An explicit head takes over from one begun without its tag.
        ext.head_tag = true;
        ext.implied_head = false;
      } else if (start || self_closing) {
        bool before_head = !ext.head_tag && !ext.implied_head && open.empty();
        if (before_head && BeginsImpliedHead(name)) {
          ext.implied_head = true;
          open.push_back(&page->Head);
        } else if ((ext.implied_head && !CanStandInHead(name)) ||
                   (name == "body" && (before_head || !open.empty()))) {
          if (head_ends()) return {std::move(page), std::nullopt};
          continue;
        }
      }
    }
    if (name == "head") {
      // Nothing after the head is wanted, and nothing more is read.
      if (!start) {
        if (!options.extended || head_ends()) return {std::move(page), std::nullopt};
        continue;
      }
      open.push_back(&page->Head);
      continue;
    }
    if (open.empty()) continue;
    Item& current = *open.back();

    if (options.extended && (start || self_closing)) {
      if (name == "title" && !ext.title_seen) {
        ext.title_seen = true;
        ext.Keep(z, Extended::Text::title, kMaxTitleBytes);
        continue;
      }
      if (name == "script" && ReadJSONLDType(z)) {
        ext.Keep(z, Extended::Text::jsonld, options.max_script_bytes);
        continue;
      }
    }

    if (name == "meta" || name == "link") {
      // "<meta ... />" is common in the wild and means the same as "<meta ...>".
      if (end || !z.HasAttributes()) continue;
      if (name == "meta") {
        if (options.extended) {
          CharsetDeclaration charset;
          Meta& meta = current.meta.emplace_back();
          ReadMeta(z, meta, &charset);
          if (page->extras.charset.empty()) page->extras.charset = charset.Declared(meta.Content);
        } else {
          ReadMeta(z, current.meta.emplace_back());
        }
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

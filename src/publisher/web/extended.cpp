#include "publisher/web/extended.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "page/parser.hpp"
#include "platform/unicode/unicode.hpp"
#include "publisher/web/address.hpp"
#include "publisher/web/charset.hpp"
#include "publisher/web/jsonld.hpp"
#include "publisher/web/source.hpp"

namespace publisher::web {
namespace {

// The meta names and properties, and link relations, that the mapping looks up.
constexpr std::array<std::string_view, 15> kKeys = {
    "og:title",    "twitter:title", "title",        "og:description", "twitter:description",
    "description", "og:video:tag",  "keywords",     "og:url",         "twitter:url",
    "og:image",    "twitter:image", "og:site_name", "twitter:site",   "canonical"};

bool EqualsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A name spelled as the mapping spells it when it differs only in ASCII case.
void MatchKeyCase(std::string& name) {
  // Nearly every name is written in lower case already.
  if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return;
  for (std::string_view key : kKeys) {
    if (EqualsIgnoringASCIICase(name, key)) {
      name = key;
      return;
    }
  }
}

// False when both ends are ASCII other than white space, as on nearly every
// value, so that no character needs decoding to tell.
bool NeedsTrimming(std::string_view value) {
  auto plain = [](char c) { return c > ' ' && c < 0x7F; };
  return !plain(value.front()) || !plain(value.back());
}

// One value read from the page: decoded from the page's charset where its
// bytes are not UTF-8, then trimmed.
struct ValueCleaner {
  std::string charset;

  void operator()(std::string& value) const {
    if (value.empty()) return;
    if (!charset.empty() && !IsValidUTF8(value)) {
      if (auto decoded = DecodeCharset(value, charset)) value = std::move(*decoded);
    }
    if (!NeedsTrimming(value)) return;
    std::string_view trimmed = platform::unicode::TrimWhiteSpace(value);
    if (trimmed.size() != value.size()) value = std::string(trimmed);
  }
};

void NormalizeItem(page::Item& item, const ValueCleaner& clean) {
  // The item tree of a parsed page is shallow, but a hostile page can nest
  // items deeply: walk it without recursion.
  std::vector<page::Item*> pending{&item};
  while (!pending.empty()) {
    page::Item* current = pending.back();
    pending.pop_back();
    for (page::Meta& meta : current->meta) {
      clean(meta.Content);
      MatchKeyCase(meta.Name);
      MatchKeyCase(meta.Property);
    }
    for (page::Link& link : current->link) {
      clean(link.HRef);
      clean(link.Content);
      MatchKeyCase(link.Rel);
    }
    for (auto& child : current->children) pending.push_back(child.get());
  }
}

// The charset that the page's bytes are declared in; "" for none, and for
// UTF-8, whose values are repaired where they are written out.
std::string CharsetOf(const page::Page& page, const std::string& http_charset) {
  std::string label = http_charset.empty() ? page.extras.charset : http_charset;
  if (EqualsIgnoringASCIICase(label, "utf-8") || EqualsIgnoringASCIICase(label, "utf8")) return {};
  return label;
}

void ResolveInPlace(std::string& address, const std::string& base) {
  if (!address.empty()) address = ResolveAddress(address, base);
}

// True when one of the addresses that ResolveAddresses looks at is relative.
bool NeedsResolving(const nfo::EpisodeDetails& record) {
  auto relative = [](const std::string& address) { return !address.empty() && !HasScheme(address); };
  for (const nfo::Thumb& thumb : record.Thumb) {
    if (relative(thumb.Preview) || relative(thumb.Value)) return true;
  }
  if (record.Art && (relative(record.Art->Poster) || relative(record.Art->FanArt))) return true;
  if (record.ShowTitle && relative(record.ShowTitle->HRef)) return true;
  for (const nfo::UniqueID& id : record.UniqueID) {
    if (id.Type == "url" && relative(id.Value)) return true;
  }
  return false;
}

// A local copy of a page names its own address, if at all, in its canonical
// link, og:url or twitter:url, in the order the mapping takes them: the
// first that is absolute, or a relative one resolved against the first
// absolute one of the others; "" when none is absolute.
std::string OwnAddress(const page::Item& head) {
  std::array<std::string, 3> named = {head.Get("canonical"), head.Get("og:url"), head.Get("twitter:url")};
  auto absolute = std::find_if(named.begin(), named.end(), IsAbsoluteWebAddress);
  if (absolute == named.end()) return {};
  auto first = std::find_if(named.begin(), named.end(), [](const std::string& a) { return !a.empty(); });
  return ResolveAddress(*first, *absolute);
}

}  // namespace

void NormalizePage(page::Page& page, const std::string& http_charset) {
  ValueCleaner clean{CharsetOf(page, http_charset)};
  NormalizeItem(page.Head, clean);
  clean(page.extras.title);
}

void ResolveAddresses(nfo::EpisodeDetails& record, const std::string& base) {
  if (!NeedsResolving(record) || !IsAbsoluteWebAddress(base)) return;
  for (nfo::Thumb& thumb : record.Thumb) {
    ResolveInPlace(thumb.Preview, base);
    ResolveInPlace(thumb.Value, base);
  }
  if (record.Art) {
    ResolveInPlace(record.Art->Poster, base);
    ResolveInPlace(record.Art->FanArt, base);
  }
  if (record.ShowTitle) ResolveInPlace(record.ShowTitle->HRef, base);
  for (nfo::UniqueID& id : record.UniqueID) {
    if (id.Type == "url") ResolveInPlace(id.Value, base);
  }
}

platform::Result<nfo::EpisodeDetails> ExtendedEpisodeWithReader(const platform::Context& ctx,
                                                                platform::io::Reader& reader,
                                                                platform::Logger& log,
                                                                const PageOrigin& origin) {
  std::optional<nfo::EpisodeDetails> head;  // the head mapping, once the head has ended
  nfo::EpisodeDetails jsonld;               // what the JSON-LD blocks give, first value first
  std::string title;                        // the title element's text

  // Reading on past the head is worth it only for a title or a date.
  auto complete = [&]() {
    bool has_title = !head->Title.empty() || !jsonld.Title.empty() || !title.empty();
    bool has_date = !head->Premiered.empty() || !jsonld.Premiered.empty();
    return has_title && has_date;
  };

  page::ParseOptions options;
  options.extended = true;
  options.on_json_ld = [&](std::string_view json, const page::Page& page) {
    std::string charset = CharsetOf(page, origin.charset);
    if (!charset.empty() && !IsValidUTF8(json)) {
      if (auto decoded = DecodeCharset(json, charset)) {
        AddJSONLD(jsonld, *decoded);
        return !head || !complete();
      }
    }
    AddJSONLD(jsonld, json);
    return !head || !complete();
  };
  std::string page_address;  // a local page's own absolute address, if it names one
  options.on_head_end = [&](page::Page& page) {
    NormalizePage(page, origin.charset);
    title = page.extras.title;
    head = *EpisodeWithPage(ctx, page, log);
    if (origin.address.empty()) page_address = OwnAddress(page.Head);
    return !complete();
  };
  options.on_title_past_head = [&](page::Page& page) {
    ValueCleaner{CharsetOf(page, origin.charset)}(page.extras.title);
    title = page.extras.title;
    return !complete();
  };

  page::ParseResult parsed = page::Parse(reader, options);
  if (parsed.error) return std::unexpected(std::move(*parsed.error));
  if (!head) return EpisodeWithPage(ctx, page::Page{}, log);

  nfo::EpisodeDetails record = std::move(*head);
  if (jsonld == nfo::EpisodeDetails{}) {
    // No JSON-LD, as on most pages: only the title element can add anything.
    if (record.Title.empty()) record.Title = std::move(title);
  } else {
    if (jsonld.Title.empty()) jsonld.Title = std::move(title);
    record.Merge(jsonld);
  }

  ResolveAddresses(record, origin.address.empty() ? page_address : origin.address);
  return record;
}

}  // namespace publisher::web

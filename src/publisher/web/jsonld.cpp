#include "publisher/web/jsonld.hpp"

#include <fmt/format.h>
#include <rapidjson/document.h>

#include <array>
#include <string>

#include "platform/unicode/unicode.hpp"
#include "publisher/web/rfc3339.hpp"

namespace publisher::web {
namespace {

using Value = rapidjson::Value;

// Comments and trailing commas are common in hand-written blocks; the
// iterative parser keeps deeply nested input off the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseCommentsFlag |
                                 rapidjson::kParseTrailingCommasFlag | rapidjson::kParseValidateEncodingFlag;

const Value* Member(const Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

// A string member, trimmed; "" for anything else.
std::string Text(const Value* v) {
  if (v == nullptr || !v->IsString()) return {};
  return std::string(
      platform::unicode::TrimWhiteSpace(std::string_view(v->GetString(), v->GetStringLength())));
}

std::string TextOf(const Value& object, const char* name) { return Text(Member(object, name)); }

// The type name without the vocabulary's prefix ("http://schema.org/",
// "https://schema.org/", "schema:").
std::string_view BareType(std::string_view type) {
  for (std::string_view prefix : {"http://schema.org/", "https://schema.org/", "schema:"}) {
    if (type.starts_with(prefix)) return type.substr(prefix.size());
  }
  return type;
}

bool IsWantedType(std::string_view type) {
  static constexpr std::array<std::string_view, 8> kTypes = {"VideoObject", "TVEpisode",           "Episode",
                                                             "Movie",       "NewsArticle",         "Article",
                                                             "BlogPosting", "ReportageNewsArticle"};
  std::string_view bare = BareType(platform::unicode::TrimWhiteSpace(type));
  for (std::string_view wanted : kTypes) {
    if (bare == wanted) return true;
  }
  return false;
}

bool HasWantedType(const Value& item) {
  const Value* type = Member(item, "@type");
  if (type == nullptr) return false;
  if (type->IsString()) return IsWantedType({type->GetString(), type->GetStringLength()});
  if (type->IsArray()) {
    for (const Value& t : type->GetArray()) {
      if (t.IsString() && IsWantedType({t.GetString(), t.GetStringLength()})) return true;
    }
  }
  return false;
}

// An image given as an address, an ImageObject (its url, else contentUrl)
// or a list of either: the first address found.
std::string ImageAddress(const Value* v) {
  if (v == nullptr) return {};
  if (v->IsString()) return Text(v);
  if (v->IsObject()) {
    std::string url = TextOf(*v, "url");
    return url.empty() ? TextOf(*v, "contentUrl") : url;
  }
  if (v->IsArray()) {
    for (const Value& element : v->GetArray()) {
      if (element.IsArray()) continue;  // one level of list is enough
      if (std::string url = ImageAddress(&element); !url.empty()) return url;
    }
  }
  return {};
}

// A name given as text, as a Person or Organization (with its url), or as
// a list of these: the first.
std::optional<nfo::ShowTitle> Named(const Value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->IsArray()) {
    if (v->Empty()) return std::nullopt;
    const Value& first = (*v)[0];
    if (first.IsArray()) return std::nullopt;
    return Named(&first);
  }
  nfo::ShowTitle show;
  if (v->IsString()) {
    show.Value = Text(v);
  } else if (v->IsObject()) {
    show.Value = TextOf(*v, "name");
    show.HRef = TextOf(*v, "url");
  }
  if (show.Value.empty()) return std::nullopt;
  return show;
}

// A whole number given as a number or as text of digits; 0 otherwise.
int Number(const Value* v) {
  if (v == nullptr) return 0;
  if (v->IsInt()) return v->GetInt() > 0 ? v->GetInt() : 0;
  std::string text = Text(v);
  if (text.empty() || text.size() > 9) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Texts given as one text or as a list of texts; with `split`, one text is
// split at its commas. Empty pieces are dropped.
std::vector<std::string> Texts(const Value* v, bool split) {
  std::vector<std::string> out;
  auto add = [&out](std::string_view piece) {
    piece = platform::unicode::TrimWhiteSpace(piece);
    if (!piece.empty()) out.emplace_back(piece);
  };
  if (v == nullptr) return out;
  if (v->IsArray()) {
    for (const Value& element : v->GetArray()) {
      if (element.IsString()) add({element.GetString(), element.GetStringLength()});
    }
  } else if (v->IsString()) {
    std::string_view text(v->GetString(), v->GetStringLength());
    if (!split) {
      add(text);
    } else {
      for (std::size_t start = 0;;) {
        std::size_t comma = text.find(',', start);
        add(text.substr(start, comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
    }
  }
  return out;
}

void FillFromItem(nfo::EpisodeDetails& record, const Value& item) {
  if (record.Title.empty()) {
    record.Title = TextOf(item, "name");
    if (record.Title.empty()) record.Title = TextOf(item, "headline");
  }
  if (record.Plot.empty()) record.Plot = TextOf(item, "description");
  bool dated_here = false;
  if (record.Premiered.empty()) {
    std::string date = TextOf(item, "uploadDate");
    if (date.empty()) date = TextOf(item, "datePublished");
    if (auto parsed = ParseLenientDate(date)) {
      record.Premiered = fmt::format("{:04d}-{:02d}-{:02d}", parsed->Year, parsed->Month, parsed->Day);
      record.Aired = record.Premiered;
      record.Year = parsed->Year;
      dated_here = true;
    }
  }
  if (record.Thumb.empty() || !record.Art) {
    std::string image = ImageAddress(Member(item, "thumbnailUrl"));
    if (image.empty()) image = ImageAddress(Member(item, "image"));
    if (!image.empty()) {
      if (record.Thumb.empty()) {
        nfo::Thumb thumb;
        thumb.Aspect = "thumb";
        thumb.Preview = image;
        thumb.Value = image;
        record.Thumb.push_back(std::move(thumb));
      }
      if (!record.Art) {
        nfo::Art art;
        art.Poster = image;
        record.Art = std::move(art);
      }
    }
  }
  if (!record.ShowTitle) {
    record.ShowTitle = Named(Member(item, "partOfSeries"));
    if (!record.ShowTitle) record.ShowTitle = Named(Member(item, "author"));
    if (!record.ShowTitle) record.ShowTitle = Named(Member(item, "creator"));
  }
  if (record.Episode == 0) record.Episode = Number(Member(item, "episodeNumber"));
  if (record.Season == 0) {
    if (const Value* season = Member(item, "partOfSeason"))
      record.Season = Number(Member(*season, "seasonNumber"));
    // Without a season of its own, the season is the year, as for the
    // page's microdata item.
    if (record.Season == 0 && dated_here) record.Season = record.Year;
  }
  if (record.Genre.empty()) record.Genre = Texts(Member(item, "genre"), false);
  if (record.Tag.empty()) record.Tag = Texts(Member(item, "keywords"), true);
}

// The object itself when its type is wanted, then the wanted items of its
// "@graph".
void FillFromObject(nfo::EpisodeDetails& record, const Value& object) {
  if (!object.IsObject()) return;
  if (HasWantedType(object)) FillFromItem(record, object);
  if (const Value* graph = Member(object, "@graph"); graph != nullptr && graph->IsArray()) {
    for (const Value& item : graph->GetArray()) {
      if (item.IsObject() && HasWantedType(item)) FillFromItem(record, item);
    }
  }
}

}  // namespace

void AddJSONLD(nfo::EpisodeDetails& record, std::string_view json) {
  rapidjson::Document doc;
  doc.Parse<kParseFlags>(json.data(), json.size());
  if (doc.HasParseError()) return;
  if (doc.IsArray()) {
    for (const Value& element : doc.GetArray()) FillFromObject(record, element);
  } else {
    FillFromObject(record, doc);
  }
}

}  // namespace publisher::web

#include "publisher/sidecar/info_json.hpp"

#include <fmt/format.h>

// SSE2 is part of every x86-64 processor; RapidJSON uses it to skip
// whitespace and to scan strings.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "publisher/embedded/text_bound.hpp"

namespace publisher::sidecar {
namespace {

using publisher::embedded::kMaxTagText;

enum class Field {
  none,
  id,
  title,
  fulltitle,
  episode,
  description,
  series,
  channel,
  uploader,
  channel_url,
  uploader_url,
  release_date,
  upload_date,
  release_timestamp,
  timestamp,
  season_number,
  episode_number,
  tags,
  genres,
  categories,
  thumbnail,
  webpage_url,
  extractor_key,
  count
};

struct Name {
  std::string_view key;
  Field field;
};

constexpr std::array<Name, 22> kNames = {{
    {"id", Field::id},
    {"title", Field::title},
    {"fulltitle", Field::fulltitle},
    {"episode", Field::episode},
    {"description", Field::description},
    {"series", Field::series},
    {"channel", Field::channel},
    {"uploader", Field::uploader},
    {"channel_url", Field::channel_url},
    {"uploader_url", Field::uploader_url},
    {"release_date", Field::release_date},
    {"upload_date", Field::upload_date},
    {"release_timestamp", Field::release_timestamp},
    {"timestamp", Field::timestamp},
    {"season_number", Field::season_number},
    {"episode_number", Field::episode_number},
    {"tags", Field::tags},
    {"genres", Field::genres},
    {"categories", Field::categories},
    {"thumbnail", Field::thumbnail},
    {"webpage_url", Field::webpage_url},
    {"extractor_key", Field::extractor_key},
}};

Field FieldOf(std::string_view key) {
  for (const Name& name : kNames) {
    if (name.key == key) return name.field;
  }
  return Field::none;
}

// Takes the top-level members it knows and passes over the rest: depth is
// counted so that a nested "title" (in "formats", say) is never taken.
class Handler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Handler> {
 public:
  explicit Handler(Info& info) : info_(info) {}

  bool StartObject() {
    if (depth_ == 0) top_is_object_ = true;
    ++depth_;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    EndValue();
    return true;
  }
  bool StartArray() {
    if (depth_ == 1) list_ = IsList(current_) ? current_ : Field::none;
    ++depth_;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (depth_ == 1) list_ = Field::none;
    EndValue();
    return true;
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (depth_ != 1) return true;
    Field field = FieldOf({text, length});
    // Of a key given twice, the first counts, whatever its value was.
    if (field != Field::none && seen_[static_cast<std::size_t>(field)]) field = Field::none;
    if (field != Field::none) seen_[static_cast<std::size_t>(field)] = true;
    current_ = field;
    return true;
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    std::string_view value(text, length);
    if (depth_ == 2 && list_ != Field::none) {
      AddToList(value);
    } else if (depth_ == 1) {
      if (std::string* field = TextField(current_); field && value.size() <= kMaxTagText) {
        field->assign(value);
      }
    }
    EndValue();
    return true;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    if (depth_ == 1 && current_ != Field::none) Number({text, length});
    return Default();
  }
  bool Default() {
    EndValue();
    return true;
  }

  bool top_is_object() const { return top_is_object_; }

 private:
  static bool IsList(Field f) { return f == Field::tags || f == Field::genres || f == Field::categories; }

  // A number at the top level, as written: whole numbers (and, for the
  // timestamps, which may carry fractions of a second, the whole part of a
  // fraction) are taken.
  void Number(std::string_view text) {
    std::optional<std::int64_t>* stamp = Timestamp(current_);
    std::optional<std::int64_t>* count = current_ == Field::season_number    ? &info_.season_number
                                         : current_ == Field::episode_number ? &info_.episode_number
                                                                             : nullptr;
    if (stamp == nullptr && count == nullptr) return;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return;
    bool whole = end == text.data() + text.size();
    if (whole) {
      (stamp ? *stamp : *count) = value;
    } else if (stamp) {
      double fraction = 0;
      auto [fend, ferror] = std::from_chars(text.data(), text.data() + text.size(), fraction);
      if (ferror == std::errc() && fend == text.data() + text.size() && std::fabs(fraction) < 1e15) {
        *stamp = static_cast<std::int64_t>(std::floor(fraction));
      }
    }
  }

  // A value at the top level ends its member.
  void EndValue() {
    if (depth_ == 1) current_ = Field::none;
  }

  std::optional<std::int64_t>* Timestamp(Field f) {
    if (f == Field::release_timestamp) return &info_.release_timestamp;
    if (f == Field::timestamp) return &info_.timestamp;
    return nullptr;
  }

  void AddToList(std::string_view value) {
    auto& list = list_ == Field::tags ? info_.tags : list_ == Field::genres ? info_.genres : info_.categories;
    std::size_t& bytes = list_bytes_[list_ == Field::tags ? 0 : list_ == Field::genres ? 1 : 2];
    // A list is held to the one bound on texts, as a whole.
    if (bytes + value.size() > static_cast<std::size_t>(kMaxTagText)) return;
    bytes += value.size();
    list.emplace_back(value);
  }

  std::string* TextField(Field f) {
    switch (f) {
      case Field::id:
        return &info_.id;
      case Field::title:
        return &info_.title;
      case Field::fulltitle:
        return &info_.fulltitle;
      case Field::episode:
        return &info_.episode;
      case Field::description:
        return &info_.description;
      case Field::series:
        return &info_.series;
      case Field::channel:
        return &info_.channel;
      case Field::uploader:
        return &info_.uploader;
      case Field::channel_url:
        return &info_.channel_url;
      case Field::uploader_url:
        return &info_.uploader_url;
      case Field::release_date:
        return &info_.release_date;
      case Field::upload_date:
        return &info_.upload_date;
      case Field::thumbnail:
        return &info_.thumbnail;
      case Field::webpage_url:
        return &info_.webpage_url;
      case Field::extractor_key:
        return &info_.extractor_key;
      default:
        return nullptr;
    }
  }

  Info& info_;
  int depth_ = 0;
  bool top_is_object_ = false;
  Field current_ = Field::none;
  Field list_ = Field::none;
  std::array<bool, static_cast<std::size_t>(Field::count)> seen_{};
  std::array<std::size_t, 3> list_bytes_{};
};

}  // namespace

platform::Result<Info> ReadInfo(std::string bytes) {
  // The SSE2 scans read whole aligned blocks of 16 bytes, so up to 15 past
  // the last byte; the padding keeps them inside the buffer.
  const std::size_t size = bytes.size();
  bytes.append(kInfoPadding, '\0');
  Info info;
  Handler handler(info);
  // Parsed in place: texts are unescaped where they stand and handed over
  // without a copy, and the SSE2 scans pass over the long strings of the
  // formats array sixteen bytes at a time. Encodings are not checked, as
  // that would take those scans away: a text kept with invalid bytes is
  // repaired when the document is written, like a tag's.
  rapidjson::InsituStringStream stream(bytes.data());
  rapidjson::Reader json;
  // The iterative parser keeps a deeply nested file off the stack.
  // Numbers come as their text and only the few wanted are converted: most
  // of a record's numbers are the formats' fractions, costly to convert.
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult parsed = json.Parse<kFlags>(stream, handler);
  // A NUL byte ends an in-place parse early; what follows it is not JSON.
  if (parsed && stream.Tell() < size)
    parsed.Set(rapidjson::kParseErrorDocumentRootNotSingular, stream.Tell());
  if (!parsed) {
    return platform::Fail(fmt::format("not valid JSON at byte {}: {}", parsed.Offset(),
                                      rapidjson::GetParseError_En(parsed.Code())));
  }
  if (!handler.top_is_object()) return platform::Fail("not a JSON object");
  return info;
}

}  // namespace publisher::sidecar

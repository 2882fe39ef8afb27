#include "publisher/sidecar/info_json.hpp"

#include <fmt/format.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "publisher/embedded/text_bound.hpp"

namespace publisher::sidecar {
namespace {

using publisher::embedded::kMaxTagText;

// RapidJSON's input stream concept over a platform reader, through a buffer
// of its own: the document is never held whole.
class BufferedStream {
 public:
  using Ch = char;

  explicit BufferedStream(platform::io::Reader& reader) : reader_(reader) { Fill(); }

  Ch Peek() const { return at_ < end_ ? buffer_[at_] : '\0'; }
  Ch Take() {
    if (at_ >= end_) return '\0';
    Ch c = buffer_[at_++];
    if (at_ == end_) Fill();
    return c;
  }
  std::size_t Tell() const { return consumed_ + at_; }

  // Writing is for in-place parsing, which this stream does not offer.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  const std::optional<platform::Error>& error() const { return error_; }

 private:
  void Fill() {
    consumed_ += end_;
    at_ = 0;
    end_ = 0;
    if (error_) return;
    auto n = reader_.Read(std::span<char>(buffer_.data(), buffer_.size()));
    if (!n) {
      error_ = n.error();
      return;
    }
    end_ = *n;
  }

  platform::io::Reader& reader_;
  std::array<char, 64 * 1024> buffer_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  std::size_t consumed_ = 0;
  std::optional<platform::Error> error_;
};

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
  bool Int(int v) { return Whole(v); }
  bool Uint(unsigned v) { return Whole(v); }
  bool Int64(std::int64_t v) { return Whole(v); }
  bool Uint64(std::uint64_t v) {
    return v > static_cast<std::uint64_t>(INT64_MAX) ? Default() : Whole(static_cast<std::int64_t>(v));
  }
  bool Double(double v) {
    // Timestamps may carry fractions of a second; numbers of seasons and
    // episodes must be whole.
    if (depth_ == 1 && std::isfinite(v) && std::fabs(v) < 1e15) {
      if (auto* stamp = Timestamp(current_)) *stamp = static_cast<std::int64_t>(std::floor(v));
    }
    return Default();
  }
  bool Default() {
    EndValue();
    return true;
  }

  bool top_is_object() const { return top_is_object_; }

 private:
  static bool IsList(Field f) { return f == Field::tags || f == Field::genres || f == Field::categories; }

  bool Whole(std::int64_t v) {
    if (depth_ == 1) {
      if (auto* stamp = Timestamp(current_)) *stamp = v;
      if (current_ == Field::season_number) info_.season_number = v;
      if (current_ == Field::episode_number) info_.episode_number = v;
    }
    return Default();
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

platform::Result<Info> ReadInfo(platform::io::Reader& reader) {
  Info info;
  Handler handler(info);
  BufferedStream stream(reader);
  rapidjson::Reader json;
  // The iterative parser keeps a deeply nested file off the stack; texts
  // must be valid UTF-8, as the tool writes them.
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::ParseResult parsed = json.Parse<kFlags>(stream, handler);
  if (stream.error()) return std::unexpected(*stream.error());
  if (!parsed) {
    return platform::Fail(fmt::format("not valid JSON at byte {}: {}", parsed.Offset(),
                                      rapidjson::GetParseError_En(parsed.Code())));
  }
  if (!handler.top_is_object()) return platform::Fail("not a JSON object");
  return info;
}

}  // namespace publisher::sidecar

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace publisher::embedded {

// One entry of a file's raw tag map.
struct TagValue {
  // The value as UTF-8 text; absent when the tag holds something other than
  // text (a number, a picture). Several texts in one tag are joined by ", ".
  std::optional<std::string> Text;
  // A whole number (an MP4 item of data type 21, such as "tvsn").
  std::optional<std::int64_t> Number;
};

// The tags of one media file, as far as the episode source needs them.
struct Tags {
  std::string Title;
  std::string Artist;
  std::string Comment;
  int Year = 0;  // 0 when the file gives none
  // What download tools' embedding adds, read by -extended only: the
  // description, the series, the genres as stored (several joined by ", "),
  // season and episode numbers (0 when none).
  std::string Plot;
  std::string Show;
  std::string Genre;
  int SeasonNumber = 0;
  int EpisodeNumber = 0;
  // Every MP4 metadata item, keyed by its atom name as raw bytes (0xA9 is one
  // byte of the key, as in "\251day"); for Matroska, the date the year came
  // from, under kRecordingDateKey; empty for other formats.
  std::map<std::string, TagValue> Raw;
};

// The key of the recording date in Tags::Raw: the MP4 atom 0xA9 "day".
inline constexpr std::string_view kRecordingDateKey = "\251day";

// Reads the tags of a media file, telling its format by its first bytes (MP4,
// FLAC, Ogg Vorbis/Opus/FLAC/Speex, MPEG with ID3v2, DSF with its ID3v2 tag,
// else a trailing ID3v1 tag). Texts come as stored: UTF-8 that is not valid
// stays as it is, for the document to repair. Reads from the start of the
// stream and leaves the position anywhere. No text over kMaxTagText is
// taken. Fails with "no tags found" for
// any other file (and a DSF file without tag), with "mp4: cannot read atoms"
// (or the format's like error) when the container is damaged or cut short,
// and with the stream's own error when reading fails.
platform::Result<Tags> ReadTags(platform::io::ReadSeeker& stream);

// The year that a date text begins with ("2023" of "20230501"): its first
// four bytes as a decimal number, 0 when they are not four digits.
inline int LeadingYear(std::string_view date) {
  if (date.size() < 4) return 0;
  int year = 0;
  for (char c : date.substr(0, 4)) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

// A whole number from 1 to 99999 written in decimal digits alone ("7",
// "012"); 0 for anything else.
inline int PositiveNumber(std::string_view text) {
  if (text.empty() || text.size() > 5) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace publisher::embedded

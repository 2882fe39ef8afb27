#pragma once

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
};

// The tags of one media file, as far as the episode source needs them.
struct Tags {
  std::string Title;
  std::string Artist;
  std::string Comment;
  int Year = 0;  // 0 when the file gives none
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
// stream and leaves the position anywhere. Fails with "no tags found" for
// any other file (and a DSF file without tag), with "mp4: cannot read atoms"
// (or the format's like error) when the container is damaged or cut short,
// and with the stream's own error when reading fails.
platform::Result<Tags> ReadTags(platform::io::ReadSeeker& stream);

// The year that a date text begins with ("2023" of "20230501"): its first
// four bytes as a decimal number, 0 when they are not four digits.
int LeadingYear(std::string_view date);

}  // namespace publisher::embedded

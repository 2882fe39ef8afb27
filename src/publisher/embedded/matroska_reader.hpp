#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"
#include "publisher/embedded/tag_reader.hpp"

namespace publisher::embedded {

// True when `head`, the first bytes of a file, holds an EBML header whose
// DocType is "matroska" or "webm".
bool IsMatroska(std::string_view head);

// Reads the tags of a Matroska or WebM file from its segment's global tags
// (those whose targets name no track, edition, chapter or attachment):
// title from TITLE, else the segment's title; artist from ARTIST; comment
// from COMMENT, else PURL; year from the first four digits of DATE_RELEASED,
// else DATE, else DATE_RECORDED, whose whole text is also filed in Raw under
// the MP4 recording-date key. Texts keep their bytes as stored.
//
// Finds the segment's info and tags through its seek heads and the elements
// before the first cluster; never reads clusters or cues, and reads at most
// a few hundred KiB in all. Fails with "matroska: cannot read elements" when
// a needed element is damaged or the reading would go further, with "no tags
// found" when the file is not Matroska, and with the stream's own error.
platform::Result<Tags> ReadMatroska(platform::io::ReadSeeker& stream);

// Where an attached file's bytes lie in a Matroska or WebM file.
struct Attachment {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// The first attachment named `name`, found like the tags (through the seek
// heads and the elements before the first cluster) and within the same
// budget; its bytes are not read. Nothing when the file has none of that
// name. Fails like ReadMatroska.
platform::Result<std::optional<Attachment>> FindMatroskaAttachment(platform::io::ReadSeeker& stream,
                                                                   std::string_view name);

// The first attachment whose file name and media type ("" when it gives
// none) `accept` takes, found and read like the one above.
platform::Result<std::optional<Attachment>> FindMatroskaAttachment(
    platform::io::ReadSeeker& stream,
    const std::function<bool(std::string_view name, std::string_view media_type)>& accept);

}  // namespace publisher::embedded

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace publisher::embedded {

// The picture a media file carries as its cover, as bytes; nothing when it
// has none. MP4: the first picture of the "covr" item; Matroska and WebM:
// the first attachment named "cover.<anything>" (in any case) or with an
// "image/" media type, found through the seek heads as the tags are; FLAC
// and Ogg Vorbis/Opus: the front-cover picture, else the first; MPEG: the
// ID3v2 front cover, else the first attached picture. The bytes are as
// stored: whether they are an image is the caller's question. A picture of
// more than `max_bytes` is not read and is an error ("cover larger than 20
// MiB", in whole MiB where the bound is); a damaged container fails as the
// tag readers do. Other formats have none.
platform::Result<std::optional<std::string>> ReadCover(platform::io::ReadSeeker& in, std::uint64_t max_bytes);

// The error for a picture over `max_bytes`.
inline platform::Error CoverTooLarge(std::uint64_t max_bytes) {
  std::string bound = max_bytes % (1 << 20) == 0 ? std::to_string(max_bytes >> 20) + " MiB"
                                                 : std::to_string(max_bytes) + " bytes";
  return platform::MakeError("cover larger than " + bound);
}

// The same for the media file at `path`; errors name it as opening and
// reading name files.
platform::Result<std::optional<std::string>> CoverWithPath(const std::string& path, std::uint64_t max_bytes);

}  // namespace publisher::embedded

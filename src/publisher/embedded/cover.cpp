#include "publisher/embedded/cover.hpp"

#include <string_view>

#include "platform/text/ascii.hpp"
#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/mp4_items.hpp"
#include "publisher/embedded/taglib_readers.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {
namespace {

using Cover = std::optional<std::string>;

// The `size` bytes at `offset` of the started stream (a range that large
// is read straight from the file, past the stream's window).
platform::Result<Cover> ReadRange(WindowStream& stream, std::int64_t offset, std::int64_t size,
                                  std::uint64_t max_bytes) {
  if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes)
    return std::unexpected(CoverTooLarge(max_bytes));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (stream.ReadInto(offset, bytes.data(), size) < size) {
    if (stream.failed()) return std::unexpected(stream.error());
    return platform::Fail("cover: cut short");
  }
  return bytes;
}

}  // namespace

platform::Result<Cover> ReadCover(platform::io::ReadSeeker& in, std::uint64_t max_bytes) {
  WindowStream stream(in);
  auto head = stream.StartWithHead();
  if (!head) return std::unexpected(head.error());
  if (IsMatroska(*head)) {
    auto found = FindMatroskaAttachment(in, [](std::string_view name, std::string_view media_type) {
      return platform::text::ToLowerASCII(name).starts_with("cover.") ||
             platform::text::ToLowerASCII(media_type).starts_with("image/");
    });
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return ReadRange(stream, (*found)->offset, (*found)->size, max_bytes);
  }
  MediaFormat format = SniffMediaFormat(*head);
  switch (format) {
    case MediaFormat::mp4: {
      auto found = FindMp4Cover(stream);
      if (!found) return std::unexpected(found.error());
      if (!*found) return std::nullopt;
      return ReadRange(stream, (*found)->offset, (*found)->size, max_bytes);
    }
    case MediaFormat::flac:
    case MediaFormat::ogg_vorbis:
    case MediaFormat::ogg_opus:
    case MediaFormat::mpeg: {
      auto readers = LoadTagLibReaders();
      if (!readers) return std::unexpected(readers.error());
      return (*readers)->read_cover(stream, format, max_bytes);
    }
    case MediaFormat::ogg_flac:
    case MediaFormat::ogg_speex:
    case MediaFormat::dsf:
    case MediaFormat::unknown:
      break;
  }
  return std::nullopt;
}

platform::Result<Cover> CoverWithPath(const std::string& path, std::uint64_t max_bytes) {
  auto file = platform::io::OpenInput(path);
  if (!file) return std::unexpected(file.error());
  return ReadCover(**file, max_bytes);
}

}  // namespace publisher::embedded

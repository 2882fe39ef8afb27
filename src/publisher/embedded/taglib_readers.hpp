#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/tag_reader.hpp"
#include "publisher/embedded/window_stream.hpp"

namespace publisher::embedded {

// The readers that need TagLib (FLAC, Ogg, MPEG, DSF and trailing ID3v1
// tags) live in a module of their own, loaded by the first file that needs
// them: loading TagLib costs every run a few milliseconds, and most
// libraries hold MP4 and Matroska files, which are read without it.
struct TagLibReaders {
  // The tags of a started stream of `format` (for any format the module does
  // not read, a trailing ID3v1 tag), as ReadTags gives them.
  platform::Result<Tags> (*read_tags)(WindowStream& stream, MediaFormat format);
  // The cover of a started stream of `format`, as ReadCover gives it.
  platform::Result<std::optional<std::string>> (*read_cover)(WindowStream& stream, MediaFormat format,
                                                             std::uint64_t max_bytes);
};

// The readers, from the module loaded on the first call (or from this
// program itself when it carries them); fails, every time, when the module
// cannot be loaded.
platform::Result<const TagLibReaders*> LoadTagLibReaders();

}  // namespace publisher::embedded

// The module's one entry: its readers.
extern "C" const publisher::embedded::TagLibReaders* vantile_taglib_readers();

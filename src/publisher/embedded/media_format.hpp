#pragma once

#include <string_view>

namespace publisher::embedded {

// The containers whose tags are read by their own rules (Matroska and WebM
// are told apart by IsMatroska).
enum class MediaFormat { mp4, flac, ogg_vorbis, ogg_opus, ogg_flac, ogg_speex, mpeg, dsf, unknown };

// The container `head`, a file's first bytes (512 are enough), starts like.
MediaFormat SniffMediaFormat(std::string_view head);

}  // namespace publisher::embedded

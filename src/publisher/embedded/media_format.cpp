#include "publisher/embedded/media_format.hpp"

#include <cstddef>

namespace publisher::embedded {

MediaFormat SniffMediaFormat(std::string_view head) {
  auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(4, "ftyp")) return MediaFormat::mp4;
  if (at(0, "fLaC")) return MediaFormat::flac;
  if (at(0, "ID3")) return MediaFormat::mpeg;
  if (at(0, "DSD ")) return MediaFormat::dsf;
  if (at(0, "OggS") && head.size() > 26) {
    // The first page's first packet names the codec; it starts after the
    // 27-byte page header and the segment table.
    std::size_t packet = 27 + static_cast<unsigned char>(head[26]);
    if (at(packet, "\x01vorbis")) return MediaFormat::ogg_vorbis;
    if (at(packet, "OpusHead")) return MediaFormat::ogg_opus;
    if (at(packet, "\177FLAC")) return MediaFormat::ogg_flac;
    if (at(packet, "Speex   ")) return MediaFormat::ogg_speex;
  }
  return MediaFormat::unknown;
}

}  // namespace publisher::embedded

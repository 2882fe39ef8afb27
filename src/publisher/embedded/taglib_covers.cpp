/*
 * Extracts the embedded cover image of a FLAC, Ogg Vorbis, Ogg Opus or MPEG stream as raw bytes,
 * with TagLib reading through a ReadOnlyStream over the caller's WindowStream. TagLibCover picks
 * the TagLib file class by format and hands its pictures to FromPictures (FLAC, Ogg) or FromId3v2
 * (MPEG). Both prefer a front cover, else take the first picture, and Bytes refuses one over
 * max_bytes. Checked then lets a failure of the underlying stream replace whatever TagLib
 * returned; a format with no reader here gives no cover rather than an error.
 */
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include "publisher/embedded/cover.hpp"
#include "publisher/embedded/taglib_stream.hpp"

namespace publisher::embedded {
namespace {

using Cover = std::optional<std::string>;

// A picture of exactly max_bytes is still taken; one byte more gives CoverTooLarge.
platform::Result<Cover> Bytes(const TagLib::ByteVector& data, std::uint64_t max_bytes) {
  if (data.size() > max_bytes) return std::unexpected(CoverTooLarge(max_bytes));
  return std::string(data.data(), data.size());
}

// The front cover among FLAC picture blocks, else the first.
platform::Result<Cover> FromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures,
                                     std::uint64_t max_bytes) {
  const TagLib::FLAC::Picture* chosen = nullptr;
  // The first picture seen is kept as the fallback; a front cover anywhere in the list replaces it
  // and ends the search.
  for (const auto* picture : pictures) {
    if (picture->type() == TagLib::FLAC::Picture::FrontCover) {
      chosen = picture;
      break;
    }
    if (chosen == nullptr) chosen = picture;
  }
  if (chosen == nullptr) return std::nullopt;
  return Bytes(chosen->data(), max_bytes);
}

platform::Result<Cover> FromId3v2(TagLib::ID3v2::Tag* tag, std::uint64_t max_bytes) {
  // An MPEG file without an ID3v2 tag simply has no cover.
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (const auto* frame : tag->frameList("APIC")) {
    // Frames listed under APIC that are not AttachedPictureFrame are skipped, not taken as a
    // fallback.
    const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr) continue;
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
      chosen = picture;
      break;
    }
    if (chosen == nullptr) chosen = picture;
  }
  if (chosen == nullptr) return std::nullopt;
  return Bytes(chosen->picture(), max_bytes);
}

// What a TagLib reading gives, unless the stream failed under it.
platform::Result<Cover> Checked(ReadOnlyStream& stream, platform::Result<Cover> cover) {
  // Must run after TagLib has finished reading, since TagLib itself reports no read errors.
  if (stream.failed()) return std::unexpected(stream.error());
  return cover;
}

}  // namespace

platform::Result<Cover> TagLibCover(WindowStream& window, MediaFormat format, std::uint64_t max_bytes) {
  // Has to come before any TagLib file is constructed, or its debug messages reach standard error.
  SilenceTagLib();
  ReadOnlyStream stream(window);
  switch (format) {
    case MediaFormat::flac: {
      // The false turns off reading audio properties, so only the metadata is parsed.
      TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return Checked(stream, FromPictures(file.pictureList(), max_bytes));
    }
    case MediaFormat::ogg_vorbis: {
      TagLib::Ogg::Vorbis::File file(&stream, false);
      // An Ogg file without a comment tag gives an empty Cover, which is no cover, not an error.
      return Checked(stream, file.tag() ? FromPictures(file.tag()->pictureList(), max_bytes) : Cover());
    }
    case MediaFormat::ogg_opus: {
      TagLib::Ogg::Opus::File file(&stream, false);
      return Checked(stream, file.tag() ? FromPictures(file.tag()->pictureList(), max_bytes) : Cover());
    }
    case MediaFormat::mpeg: {
      TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return Checked(stream, FromId3v2(file.ID3v2Tag(), max_bytes));
    }
    case MediaFormat::mp4:  // read without TagLib
    case MediaFormat::ogg_flac:
    case MediaFormat::ogg_speex:
    case MediaFormat::dsf:
    case MediaFormat::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace publisher::embedded

#include "publisher/embedded/cover.hpp"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <string_view>

#include "platform/text/ascii.hpp"
#include "publisher/embedded/matroska_reader.hpp"
#include "publisher/embedded/media_format.hpp"
#include "publisher/embedded/mp4_items.hpp"
#include "publisher/embedded/taglib_stream.hpp"

namespace publisher::embedded {
namespace {

using Cover = std::optional<std::string>;

platform::Error TooLarge(std::uint64_t max_bytes) {
  std::string bound = max_bytes % (1 << 20) == 0 ? std::to_string(max_bytes >> 20) + " MiB"
                                                 : std::to_string(max_bytes) + " bytes";
  return platform::MakeError("cover larger than " + bound);
}

// The `size` bytes at `offset` of the started stream (a range that large
// is read straight from the file, past the stream's window).
platform::Result<Cover> ReadRange(ReadOnlyStream& stream, std::int64_t offset, std::int64_t size,
                                  std::uint64_t max_bytes) {
  if (size < 0 || static_cast<std::uint64_t>(size) > max_bytes) return std::unexpected(TooLarge(max_bytes));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (stream.ReadInto(offset, bytes.data(), size) < size) {
    if (stream.failed()) return std::unexpected(stream.error());
    return platform::Fail("cover: cut short");
  }
  return bytes;
}

platform::Result<Cover> Bytes(const TagLib::ByteVector& data, std::uint64_t max_bytes) {
  if (data.size() > max_bytes) return std::unexpected(TooLarge(max_bytes));
  return std::string(data.data(), data.size());
}

// The front cover among FLAC picture blocks, else the first.
platform::Result<Cover> FromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures,
                                     std::uint64_t max_bytes) {
  const TagLib::FLAC::Picture* chosen = nullptr;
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
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::AttachedPictureFrame* chosen = nullptr;
  for (const auto* frame : tag->frameList("APIC")) {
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
  if (stream.failed()) return std::unexpected(stream.error());
  return cover;
}

}  // namespace

platform::Result<Cover> ReadCover(platform::io::ReadSeeker& in, std::uint64_t max_bytes) {
  SilenceTagLib();
  ReadOnlyStream stream(in);
  auto head = stream.StartWithHead();
  if (!head) return std::unexpected(head.error());
  std::string_view first(head->data(), head->size());

  if (IsMatroska(first)) {
    auto found = FindMatroskaAttachment(in, [](std::string_view name, std::string_view media_type) {
      return platform::text::ToLowerASCII(name).starts_with("cover.") ||
             platform::text::ToLowerASCII(media_type).starts_with("image/");
    });
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    return ReadRange(stream, (*found)->offset, (*found)->size, max_bytes);
  }
  switch (SniffMediaFormat(first)) {
    case MediaFormat::mp4: {
      auto found = FindMp4Cover(stream);
      if (!found) return std::unexpected(found.error());
      if (!*found) return std::nullopt;
      return ReadRange(stream, (*found)->offset, (*found)->size, max_bytes);
    }
    case MediaFormat::flac: {
      TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return Checked(stream, FromPictures(file.pictureList(), max_bytes));
    }
    case MediaFormat::ogg_vorbis: {
      TagLib::Ogg::Vorbis::File file(&stream, false);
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

/*
 * Reads the Tags of FLAC, Ogg, MPEG and DSF streams through TagLib, and for any other format falls
 * back to a trailing ID3v1 tag. TagLibTags opens the stream with the TagLib class for its format
 * and merges the file's tags with FirstOfEach in a fixed order of preference. For FLAC and for Ogg
 * Vorbis, Opus and Speex, the Vorbis comment is also parsed from its raw bytes by
 * VorbisCommentTags and placed first. Every path checks the stream after TagLib has read, so a
 * failed underlying read is reported instead of what TagLib made of it.
 */
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "publisher/embedded/id3v2_text.hpp"
#include "publisher/embedded/taglib_stream.hpp"
#include "publisher/embedded/vorbis_comment.hpp"

namespace publisher::embedded {
namespace {

// ID3v1::Tag only parses bytes it reads from a TagLib::File; this lets it
// parse the 128 bytes we already hold.
class Id3v1Block final : public TagLib::ID3v1::Tag {
 public:
  // The default Tag constructor leaves every field empty; parse then fills them from the given
  // bytes.
  explicit Id3v1Block(const TagLib::ByteVector& data) { parse(data); }
};

// The true asks TagLib for UTF-8 rather than Latin-1.
std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

Tags FromTag(const TagLib::Tag* tag) {
  Tags tags;
  if (tag == nullptr) return tags;
  tags.Title = Utf8(tag->title());
  tags.Artist = Utf8(tag->artist());
  tags.Comment = Utf8(tag->comment());
  // A year past four digits is clamped, so 20240 becomes 9999; 0 stays 0, meaning no year.
  tags.Year = static_cast<int>(std::min(tag->year(), 9999u));
  return tags;
}

// Each field from the first tag that has it, as TagLib's union of a file's
// tags gives them.
Tags FirstOfEach(std::initializer_list<Tags> tags) {
  // A field counts as missing when empty or zero, so {Title "", Year 1999} then {Title "A", Year
  // 2001} gives Title "A" and Year 1999.
  Tags out;
  for (const Tags& t : tags) {
    if (out.Title.empty()) out.Title = t.Title;
    if (out.Artist.empty()) out.Artist = t.Artist;
    if (out.Comment.empty()) out.Comment = t.Comment;
    if (out.Year == 0) out.Year = t.Year;
    if (out.Plot.empty()) out.Plot = t.Plot;
    if (out.Show.empty()) out.Show = t.Show;
    if (out.Genre.empty()) out.Genre = t.Genre;
    if (out.SeasonNumber == 0) out.SeasonNumber = t.SeasonNumber;
    if (out.EpisodeNumber == 0) out.EpisodeNumber = t.EpisodeNumber;
  }
  return out;
}

// The stream is checked before isValid because a failed read can itself make TagLib call the file
// invalid, and the stream's error is the real cause.
platform::Status Opened(ReadOnlyStream& stream, const TagLib::File& file, std::string_view format) {
  if (stream.failed()) return std::unexpected(stream.error());
  if (!file.isValid()) return platform::Fail(std::string(format) + ": cannot read file");
  return {};
}

template <class FileType>
platform::Result<Tags> ReadWith(ReadOnlyStream& stream, FileType& file, std::string_view format) {
  // Used only for Ogg FLAC, whose tags come from TagLib alone, with no raw comment parse.
  if (auto ok = Opened(stream, file, format); !ok) return std::unexpected(ok.error());
  return FromTag(file.tag());
}

// The view points into the ByteVector and is valid only while that vector lives.
std::string_view Bytes(const TagLib::ByteVector& v) { return {v.data(), v.size()}; }

// The Vorbis comment block among a FLAC file's metadata blocks (each a
// one-byte type with a last-block flag and a 24-bit size), after "fLaC".
std::string FlacCommentBlock(ReadOnlyStream& stream) {
  constexpr int kVorbisComment = 4;
  // Starts at 4, just past the "fLaC" marker, and needs room for a whole 4-byte header on each
  // pass.
  for (long at = 4; at + 4 <= stream.length();) {
    stream.seek(at, TagLib::IOStream::Beginning);
    TagLib::ByteVector header = stream.readBlock(4);
    if (header.size() != 4) break;
    // Bytes 1 to 3, big-endian: a header of 84 00 01 00 means type 4, last block, size 256.
    long size = static_cast<long>(header.toUInt(1, 3, true));
    // A short read gives a short string, which VorbisCommentTags treats as a damaged block.
    if ((header[0] & 0x7F) == kVorbisComment) return std::string(Bytes(stream.readBlock(size)));
    // The last-block flag ends the walk; otherwise the next header starts 4 + size bytes on.
    if (header[0] & 0x80) break;
    at += 4 + size;
  }
  return {};
}

// The comment packet of an Ogg stream without the codec's prefix.
std::string_view OggComment(std::string_view packet, std::string_view prefix) {
  // A packet not starting with the prefix gives an empty view, which VorbisCommentTags turns into
  // empty Tags; an empty prefix takes the whole packet.
  return packet.starts_with(prefix) ? packet.substr(prefix.size()) : std::string_view();
}

// TagLib finds the comment packet (the second) across pages; its texts are
// read from the packet's bytes, TagLib's only filling what those lack.
template <class FileType>
platform::Result<Tags> ReadOgg(ReadOnlyStream& stream, FileType& file, std::string_view prefix) {
  if (auto ok = Opened(stream, file, "ogg"); !ok) return std::unexpected(ok.error());
  // Packet 1 is the second packet, the comment header; reading it can fail the stream, hence the
  // check after.
  TagLib::ByteVector packet = file.packet(1);
  if (stream.failed()) return std::unexpected(stream.error());
  // The raw parse comes first, so TagLib's tag only fills fields the raw bytes left empty.
  return FirstOfEach({VorbisCommentTags(OggComment(Bytes(packet), prefix)), FromTag(file.tag())});
}

// ID3v2::Tag reads from a TagLib::File; this one is only our stream.
class StreamFile final : public TagLib::File {
 public:
  // Gives ID3v2::Tag a File to read through; it carries no tag of its own and never saves.
  explicit StreamFile(TagLib::IOStream* stream) : File(stream) {}
  TagLib::Tag* tag() const override { return nullptr; }
  TagLib::AudioProperties* audioProperties() const override { return nullptr; }
  bool save() override { return false; }
};

// A DSF file's header gives, at bytes 20-27 (little-endian), where its
// ID3v2 tag starts; 0 when it has none.
platform::Result<Tags> ReadDsf(ReadOnlyStream& stream) {
  // The 8 bytes at offset 20 are read little-endian (toLongLong(false)).
  stream.seek(20, TagLib::IOStream::Beginning);
  TagLib::ByteVector pointer = stream.readBlock(8);
  if (stream.failed()) return std::unexpected(stream.error());
  if (pointer.size() != 8) return platform::Fail("dsf: cannot read file");
  std::uint64_t offset = pointer.toLongLong(false);
  if (offset == 0) return platform::Fail("no tags found");
  // An offset equal to the length passes here, but then reads no bytes and fails the ID3 check
  // below.
  if (offset > static_cast<std::uint64_t>(stream.length())) return platform::Fail("dsf: cannot read tags");
  stream.seek(static_cast<long>(offset), TagLib::IOStream::Beginning);
  TagLib::ByteVector magic = stream.readBlock(3);
  if (stream.failed()) return std::unexpected(stream.error());
  if (magic != "ID3") return platform::Fail("dsf: cannot read tags");
  Id3v2Frames frames;
  StreamFile file(&stream);
  // Reads the ID3v2 tag starting at offset, through our stream, with frames as the frame factory.
  TagLib::ID3v2::Tag tag(&file, static_cast<long>(offset), &frames);
  if (stream.failed()) return std::unexpected(stream.error());
  return Id3v2Tags(&tag);
}

platform::Result<Tags> ReadTrailingId3v1(ReadOnlyStream& stream) {
  constexpr long kSize = 128;
  // A stream shorter than one ID3v1 block cannot hold one.
  if (stream.length() < kSize) return platform::Fail("no tags found");
  stream.seek(-kSize, TagLib::IOStream::End);
  TagLib::ByteVector block = stream.readBlock(kSize);
  if (stream.failed()) return std::unexpected(stream.error());
  // A block without the "TAG" marker is no ID3v1 tag, reported the same as a missing one.
  if (block.size() != kSize || !block.startsWith("TAG")) return platform::Fail("no tags found");
  Id3v1Block tag(block);
  return FromTag(&tag);
}

}  // namespace

platform::Result<Tags> TagLibTags(WindowStream& window, MediaFormat format) {
  SilenceTagLib();
  ReadOnlyStream stream(window);
  switch (format) {
    case MediaFormat::flac: {
      Id3v2Frames frames;
      // frames serves as this file's ID3v2 frame factory; declared first, it outlives the file.
      TagLib::FLAC::File file(&stream, &frames, false);
      if (auto ok = Opened(stream, file, "flac"); !ok) return std::unexpected(ok.error());
      // Walks the same stream again after TagLib's parse, reading the comment block's raw bytes.
      std::string comments = FlacCommentBlock(stream);
      if (stream.failed()) return std::unexpected(stream.error());
      // Preference order: raw Vorbis comment, TagLib's Xiph comment, then the ID3v2 and ID3v1
      // tags.
      return FirstOfEach({VorbisCommentTags(comments), FromTag(file.xiphComment()),
                          Id3v2Tags(file.ID3v2Tag()), FromTag(file.ID3v1Tag())});
    }
    case MediaFormat::ogg_vorbis: {
      TagLib::Ogg::Vorbis::File file(&stream, false);
      return ReadOgg(stream, file, "\x03vorbis");
    }
    case MediaFormat::ogg_opus: {
      TagLib::Ogg::Opus::File file(&stream, false);
      return ReadOgg(stream, file, "OpusTags");
    }
    case MediaFormat::ogg_flac: {
      TagLib::Ogg::FLAC::File file(&stream, false);
      return ReadWith(stream, file, "ogg");
    }
    case MediaFormat::ogg_speex: {
      TagLib::Ogg::Speex::File file(&stream, false);
      // Speex has no prefix before its comment, so the whole packet is parsed.
      return ReadOgg(stream, file, "");
    }
    case MediaFormat::mpeg: {
      Id3v2Frames frames;
      TagLib::MPEG::File file(&stream, &frames, false);
      if (auto ok = Opened(stream, file, "mpeg"); !ok) return std::unexpected(ok.error());
      // Preference order: ID3v2, then APE, then ID3v1.
      return FirstOfEach({Id3v2Tags(file.ID3v2Tag()), FromTag(file.APETag()), FromTag(file.ID3v1Tag())});
    }
    case MediaFormat::dsf:
      return ReadDsf(stream);
    case MediaFormat::mp4:  // read without TagLib
    case MediaFormat::unknown:
      break;
  }
  // MP4, unknown, and any value not listed above end here.
  return ReadTrailingId3v1(stream);
}

}  // namespace publisher::embedded

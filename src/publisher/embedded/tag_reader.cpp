#include "publisher/embedded/tag_reader.hpp"

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tiostream.h>
#include <taglib/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace publisher::embedded {
namespace {

using platform::io::ReadSeeker;
using platform::io::Whence;

// TagLib reads through this instead of opening files by name, so that the
// caller's stream (and only it) is read, and read-only. TagLib has no error
// channel: the first failure of the stream is kept and reported after
// TagLib returns, in place of whatever TagLib made of the short read.
class ReadOnlyStream final : public TagLib::IOStream {
 public:
  explicit ReadOnlyStream(ReadSeeker& in) : in_(in) {}

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    if (failed() || pos_ >= size_) return {};
    // A damaged atom can claim gigabytes; never allocate past the end.
    auto want = static_cast<std::int64_t>(std::min<unsigned long>(length, static_cast<unsigned long>(size_ - pos_)));
    TagLib::ByteVector block(static_cast<unsigned int>(want), 0);
    std::int64_t got = 0;
    while (got < want) {
      auto n = in_.Read(std::span<char>(block.data() + got, static_cast<std::size_t>(want - got)));
      if (!n) {
        error_ = n.error();
        break;
      }
      if (*n == 0) break;
      got += static_cast<std::int64_t>(*n);
    }
    pos_ += got;
    if (got < want) block.resize(static_cast<unsigned int>(got));
    return block;
  }

  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position p) override {
    if (failed()) return;
    std::int64_t target = offset;
    if (p == Current) target += pos_;
    if (p == End) target += size_;
    if (target < 0) return;  // TagLib probes before the start; ignore as a file would refuse
    auto r = in_.Seek(target, Whence::begin);
    if (!r) {
      error_ = r.error();
      return;
    }
    pos_ = *r;
  }

  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(size_); }
  void truncate(long) override {}

  // Positions the stream at its start and learns its size.
  platform::Status Start() {
    auto size = in_.Size();
    if (!size) return std::unexpected(size.error());
    size_ = *size;
    auto r = in_.Seek(0, Whence::begin);
    if (!r) return std::unexpected(r.error());
    pos_ = 0;
    return {};
  }

  bool failed() const { return error_.has_value(); }
  const platform::Error& error() const { return *error_; }

 private:
  ReadSeeker& in_;
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
  std::optional<platform::Error> error_;
};

// TagLib prints debug messages about damaged files to standard error; the
// user sees our error lines instead.
class SilentListener final : public TagLib::DebugListener {
 public:
  void printMessage(const TagLib::String&) override {}
};

void SilenceTagLib() {
  static SilentListener listener;
  static const bool done = [] {
    TagLib::setDebugListener(&listener);
    return true;
  }();
  (void)done;
}

// ID3v1::Tag only parses bytes it reads from a TagLib::File; this lets it
// parse the 128 bytes we already hold.
class Id3v1Block final : public TagLib::ID3v1::Tag {
 public:
  explicit Id3v1Block(const TagLib::ByteVector& data) { parse(data); }
};

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

Tags FromTag(const TagLib::Tag* tag) {
  Tags tags;
  if (tag == nullptr) return tags;
  tags.Title = Utf8(tag->title());
  tags.Artist = Utf8(tag->artist());
  tags.Comment = Utf8(tag->comment());
  tags.Year = static_cast<int>(std::min(tag->year(), 9999u));
  return tags;
}

// Four-character atom names are Latin-1, so that U+00A9 comes back as the
// single byte 0xA9; free-form keys ("----:mean:name") carry UTF-8 parts.
std::string RawKey(const TagLib::String& key) {
  return key.startsWith("----") ? key.to8Bit(true) : key.to8Bit(false);
}

std::optional<std::string> ItemText(const TagLib::MP4::ItemMap& items, const char* key) {
  auto it = items.find(key);
  if (it == items.end()) return std::nullopt;
  TagLib::StringList list = it->second.toStringList();
  if (list.isEmpty()) return std::nullopt;
  return Utf8(list.toString(", "));
}

int YearOf(std::string_view date) {
  if (date.size() < 4) return 0;
  int year = 0;
  for (char c : date.substr(0, 4)) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

// TagLib accepts a file cut short inside the metadata and reads whatever
// text is left; a half-read title is worse than none, so the movie atom must
// lie wholly within the file. Media data cut short does not matter here.
platform::Status CheckMovieAtomComplete(ReadOnlyStream& stream) {
  const long end = stream.length();
  long pos = 0;
  while (pos + 8 <= end) {
    stream.seek(pos, TagLib::IOStream::Beginning);
    TagLib::ByteVector header = stream.readBlock(8);
    if (stream.failed()) return std::unexpected(stream.error());
    long long size = header.toUInt(0, true);
    if (size == 1) {  // a 64-bit size follows the name
      TagLib::ByteVector large = stream.readBlock(8);
      if (stream.failed()) return std::unexpected(stream.error());
      if (large.size() != 8) break;
      size = large.toLongLong(0, true);
    } else if (size == 0) {  // the atom runs to the end of the file
      size = end - pos;
    }
    if (size < 8) break;  // TagLib rejects this one itself
    if (header.mid(4, 4) == "moov") {
      if (size > end - pos) return platform::Fail("mp4: cannot read atoms");
      break;
    }
    if (size > end - pos) break;
    pos += static_cast<long>(size);
  }
  stream.seek(0, TagLib::IOStream::Beginning);
  return {};
}

platform::Result<Tags> ReadMp4(ReadOnlyStream& stream) {
  if (auto complete = CheckMovieAtomComplete(stream); !complete) return std::unexpected(complete.error());
  TagLib::MP4::File file(&stream, false);
  if (stream.failed()) return std::unexpected(stream.error());
  if (!file.isValid() || file.tag() == nullptr) return platform::Fail("mp4: cannot read atoms");

  // itemMap().find, not item(): item() inserts an empty entry for a missing key.
  const TagLib::MP4::ItemMap& items = file.tag()->itemMap();
  Tags tags;
  tags.Title = ItemText(items, "\251nam").value_or("");
  tags.Artist = ItemText(items, "\251ART").value_or("");
  if (tags.Artist.empty()) tags.Artist = ItemText(items, "\251art").value_or("");
  tags.Comment = ItemText(items, "\251cmt").value_or("");
  // TagLib's own year() reads "20230501" as a whole number; only the first
  // four bytes are the year.
  tags.Year = YearOf(ItemText(items, "\251day").value_or(""));
  for (const auto& [key, item] : items) {
    TagValue value;
    TagLib::StringList list = item.toStringList();
    if (!list.isEmpty()) value.Text = Utf8(list.toString(", "));
    tags.Raw.emplace(RawKey(key), std::move(value));
  }
  return tags;
}

template <class FileType>
platform::Result<Tags> ReadWith(ReadOnlyStream& stream, FileType& file, std::string_view format) {
  if (stream.failed()) return std::unexpected(stream.error());
  if (!file.isValid()) return platform::Fail(std::string(format) + ": cannot read file");
  return FromTag(file.tag());
}

enum class Format { mp4, flac, ogg_vorbis, ogg_opus, ogg_flac, ogg_speex, mpeg, dsf, unknown };

Format Sniff(std::string_view head) {
  auto at = [&](std::size_t offset, std::string_view magic) {
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
  };
  if (at(4, "ftyp")) return Format::mp4;
  if (at(0, "fLaC")) return Format::flac;
  if (at(0, "ID3")) return Format::mpeg;
  if (at(0, "DSD ")) return Format::dsf;
  if (at(0, "OggS") && head.size() > 26) {
    // The first page's first packet names the codec; it starts after the
    // 27-byte page header and the segment table.
    std::size_t packet = 27 + static_cast<unsigned char>(head[26]);
    if (at(packet, "\x01vorbis")) return Format::ogg_vorbis;
    if (at(packet, "OpusHead")) return Format::ogg_opus;
    if (at(packet, "\x7f" "FLAC")) return Format::ogg_flac;
    if (at(packet, "Speex   ")) return Format::ogg_speex;
  }
  return Format::unknown;
}

platform::Result<Tags> ReadTrailingId3v1(ReadOnlyStream& stream) {
  constexpr long kSize = 128;
  if (stream.length() < kSize) return platform::Fail("no tags found");
  stream.seek(-kSize, TagLib::IOStream::End);
  TagLib::ByteVector block = stream.readBlock(kSize);
  if (stream.failed()) return std::unexpected(stream.error());
  if (block.size() != kSize || !block.startsWith("TAG")) return platform::Fail("no tags found");
  Id3v1Block tag(block);
  return FromTag(&tag);
}

}  // namespace

platform::Result<Tags> ReadTags(ReadSeeker& in) {
  SilenceTagLib();
  ReadOnlyStream stream(in);
  if (auto started = stream.Start(); !started) return std::unexpected(started.error());

  TagLib::ByteVector head = stream.readBlock(512);
  if (stream.failed()) return std::unexpected(stream.error());
  stream.seek(0, TagLib::IOStream::Beginning);

  switch (Sniff(std::string_view(head.data(), head.size()))) {
    case Format::mp4:
      return ReadMp4(stream);
    case Format::flac: {
      TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return ReadWith(stream, file, "flac");
    }
    case Format::ogg_vorbis: {
      TagLib::Ogg::Vorbis::File file(&stream, false);
      return ReadWith(stream, file, "ogg");
    }
    case Format::ogg_opus: {
      TagLib::Ogg::Opus::File file(&stream, false);
      return ReadWith(stream, file, "ogg");
    }
    case Format::ogg_flac: {
      TagLib::Ogg::FLAC::File file(&stream, false);
      return ReadWith(stream, file, "ogg");
    }
    case Format::ogg_speex: {
      TagLib::Ogg::Speex::File file(&stream, false);
      return ReadWith(stream, file, "ogg");
    }
    case Format::mpeg: {
      TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
      return ReadWith(stream, file, "mpeg");
    }
    case Format::dsf:
      // Recognised, but this TagLib has no reader for DSF's tag chunk.
      return platform::Fail("no tags found");
    case Format::unknown:
      break;
  }
  return ReadTrailingId3v1(stream);
}

}  // namespace publisher::embedded

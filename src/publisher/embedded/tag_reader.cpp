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
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "publisher/embedded/matroska_reader.hpp"

namespace publisher::embedded {
namespace {

using platform::io::ReadSeeker;
using platform::io::Whence;

// TagLib reads through this instead of opening files by name, so that the
// caller's stream (and only it) is read, and read-only. TagLib has no error
// channel: the first failure of the stream is kept and reported after
// TagLib returns, in place of whatever TagLib made of the short read.
//
// TagLib walks atoms with many 8-byte reads and seeks; a page-sized window
// turns them into a few reads, and seeks cost nothing until the next read
// falls outside the window. The window stays small so that jumping over the
// media data never drags much of it in.
class ReadOnlyStream final : public TagLib::IOStream {
 public:
  explicit ReadOnlyStream(ReadSeeker& in) : in_(in) {}

  TagLib::FileName name() const override { return ""; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    if (failed() || pos_ >= size_) {
      if (length > 0) cut_short_ = true;
      return {};
    }
    // A damaged atom can claim gigabytes; never allocate past the end.
    auto want =
        static_cast<std::int64_t>(std::min<unsigned long>(length, static_cast<unsigned long>(size_ - pos_)));
    if (static_cast<unsigned long>(want) < length) cut_short_ = true;
    TagLib::ByteVector block(static_cast<unsigned int>(want), 0);
    std::int64_t got = 0;
    while (got < want) {
      char* out = block.data() + got;
      std::int64_t rest = want - got;
      if (pos_ >= window_start_ && pos_ < window_start_ + window_len_) {
        std::int64_t n = std::min(rest, window_start_ + window_len_ - pos_);
        std::copy_n(window_.data() + (pos_ - window_start_), n, out);
        pos_ += n;
        got += n;
      } else if (rest >= kWindow) {
        std::int64_t n = ReadAt(pos_, out, rest);
        pos_ += n;
        got += n;
        if (n < rest) break;
      } else {
        window_start_ = pos_;
        window_len_ = ReadAt(pos_, window_.data(), kWindow);
        if (window_len_ == 0) break;
      }
    }
    if (got < want) block.resize(static_cast<unsigned int>(got));
    return block;
  }

  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }

  void seek(long offset, Position p) override {
    std::int64_t target = offset;
    if (p == Current) target += pos_;
    if (p == End) target += size_;
    if (target >= 0) pos_ = target;  // a file refuses a seek before its start, too
  }

  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(size_); }
  void truncate(long) override {}

  // Learns the stream's size; reading starts at offset 0.
  platform::Status Start() {
    auto size = in_.Seek(0, Whence::end);
    if (!size) return std::unexpected(size.error());
    size_ = *size;
    in_pos_ = size_;
    return {};
  }

  bool failed() const { return error_.has_value(); }
  const platform::Error& error() const { return *error_; }
  // True once a read asked for bytes past the end of the stream.
  bool cut_short() const { return cut_short_; }
  void ClearCutShort() { cut_short_ = false; }

 private:
  static constexpr std::int64_t kWindow = 4096;

  // Reads up to `n` bytes at `offset` from the underlying stream, seeking
  // only when it is elsewhere; gives how many arrived (fewer at the end or
  // after a failure, which is kept).
  std::int64_t ReadAt(std::int64_t offset, char* out, std::int64_t n) {
    n = std::min(n, size_ - offset);  // spares the read that would only find the end
    if (failed() || n <= 0) return 0;
    if (in_pos_ != offset) {
      auto r = in_.Seek(offset, Whence::begin);
      if (!r) {
        error_ = r.error();
        return 0;
      }
      in_pos_ = offset;
    }
    std::int64_t got = 0;
    while (got < n) {
      auto r = in_.Read(std::span<char>(out + got, static_cast<std::size_t>(n - got)));
      if (!r) {
        error_ = r.error();
        break;
      }
      if (*r == 0) break;
      got += static_cast<std::int64_t>(*r);
    }
    in_pos_ += got;
    return got;
  }

  ReadSeeker& in_;
  std::int64_t pos_ = 0;     // where TagLib is
  std::int64_t in_pos_ = 0;  // where the underlying stream is
  std::int64_t size_ = 0;
  std::array<char, kWindow> window_{};
  std::int64_t window_start_ = 0;
  std::int64_t window_len_ = 0;
  std::optional<platform::Error> error_;
  bool cut_short_ = false;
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

platform::Result<Tags> ReadMp4(ReadOnlyStream& stream) {
  stream.ClearCutShort();
  TagLib::MP4::File file(&stream, false);
  if (stream.failed()) return std::unexpected(stream.error());
  // TagLib accepts a file cut short inside its metadata and keeps whatever
  // text is left; a half-read title is worse than none. It only ever reads
  // past the end when an atom it needs runs past the end.
  if (!file.isValid() || file.tag() == nullptr || stream.cut_short()) {
    return platform::Fail("mp4: cannot read atoms");
  }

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
    if (at(packet, "\177FLAC")) return Format::ogg_flac;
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

int YearOf(std::string_view date) {
  if (date.size() < 4) return 0;
  int year = 0;
  for (char c : date.substr(0, 4)) {
    if (c < '0' || c > '9') return 0;
    year = year * 10 + (c - '0');
  }
  return year;
}

platform::Result<Tags> ReadTags(ReadSeeker& in) {
  SilenceTagLib();
  ReadOnlyStream stream(in);
  if (auto started = stream.Start(); !started) return std::unexpected(started.error());

  TagLib::ByteVector head = stream.readBlock(512);
  if (stream.failed()) return std::unexpected(stream.error());
  stream.seek(0, TagLib::IOStream::Beginning);

  if (IsMatroska(std::string_view(head.data(), head.size()))) return ReadMatroska(in);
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

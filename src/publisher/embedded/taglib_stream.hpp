#pragma once

#include <taglib/tiostream.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace publisher::embedded {

// TagLib reads through this instead of opening files by name, so that the
// caller's stream (and only it) is read, and read-only. TagLib has no error
// channel: the first failure of the stream is kept and reported after
// TagLib returns, in place of whatever TagLib made of the short read.
//
// TagLib walks atoms with many 8-byte reads and seeks; a 16 KiB window
// turns them into a few reads, and seeks cost nothing until the next read
// falls outside the window. The window stays small so that jumping over the
// media data never drags much of it in.
class ReadOnlyStream final : public TagLib::IOStream {
 public:
  explicit ReadOnlyStream(platform::io::ReadSeeker& in) : in_(in) {}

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
    std::int64_t got = ReadInto(pos_, block.data(), want);
    pos_ += got;
    if (got < want) block.resize(static_cast<unsigned int>(got));
    return block;
  }

  // Copies up to `n` bytes at `offset` into `out`, through the window, and
  // leaves TagLib's position alone: a reader of our own walks the file
  // without a TagLib::ByteVector (an allocation) per read. Gives how many
  // came: fewer at the end of the stream or after a failure, which is kept.
  std::int64_t ReadInto(std::int64_t offset, char* out, std::int64_t n) {
    if (offset < 0) return 0;
    n = std::min(n, size_ - offset);
    std::int64_t got = 0;
    while (got < n && !failed()) {
      std::int64_t at = offset + got;
      std::int64_t rest = n - got;
      if (at >= window_start_ && at < window_start_ + window_len_) {
        std::int64_t k = std::min(rest, window_start_ + window_len_ - at);
        std::copy_n(window_.data() + (at - window_start_), k, out + got);
        got += k;
      } else if (rest >= kWindow) {
        std::int64_t k = ReadAt(at, out + got, rest);
        got += k;
        if (k < rest) break;
      } else {
        window_start_ = at;
        window_len_ = ReadAt(at, window_.data(), kWindow);
        if (window_len_ == 0) break;
      }
    }
    return got;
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

  // Learns the stream's size; reading starts at offset 0. A file knows its
  // size from opening, so asking it costs no seek.
  platform::Status Start() {
    auto size = in_.Size();
    if (!size) return std::unexpected(size.error());
    size_ = *size;
    return {};
  }

  // Start()s the stream and gives its first bytes, enough to tell the
  // container (SniffMediaFormat, IsMatroska), with the position back at 0.
  platform::Result<TagLib::ByteVector> StartWithHead() {
    if (auto started = Start(); !started) return std::unexpected(started.error());
    TagLib::ByteVector head = readBlock(512);
    if (failed()) return std::unexpected(error());
    seek(0, Beginning);
    return head;
  }

  bool failed() const { return error_.has_value(); }
  const platform::Error& error() const { return *error_; }
  // True once a read asked for bytes past the end of the stream.
  bool cut_short() const { return cut_short_; }
  void ClearCutShort() { cut_short_ = false; }

 private:
  // As large as the fair first read of a file: a small file, or the head
  // of a large one, comes in one read.
  static constexpr std::int64_t kWindow = 16384;

  // Reads up to `n` bytes at `offset` from the underlying stream, in place
  // (a file needs no seek); gives how many arrived (fewer at the end or
  // after a failure, which is kept).
  std::int64_t ReadAt(std::int64_t offset, char* out, std::int64_t n) {
    n = std::min(n, size_ - offset);  // spares the read that would only find the end
    if (failed() || n <= 0) return 0;
    std::int64_t got = 0;
    while (got < n) {
      auto r = in_.ReadAt(offset + got, std::span<char>(out + got, static_cast<std::size_t>(n - got)));
      if (!r) {
        error_ = r.error();
        break;
      }
      if (*r == 0) break;
      got += static_cast<std::int64_t>(*r);
    }
    return got;
  }

  platform::io::ReadSeeker& in_;
  std::int64_t pos_ = 0;  // where TagLib is
  std::int64_t size_ = 0;
  // Left uninitialized: only the window_len_ bytes read are ever looked at.
  std::array<char, kWindow> window_;
  std::int64_t window_start_ = 0;
  std::int64_t window_len_ = 0;
  std::optional<platform::Error> error_;
  bool cut_short_ = false;
};

}  // namespace publisher::embedded

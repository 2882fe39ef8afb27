#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace publisher::embedded {

// A media file read through a window: the readers walk containers with many
// small reads, which a 16 KiB window turns into a few. The window stays
// small so that jumping over the media data never drags much of it in. The
// first failure of the underlying stream is kept and reported by the reader
// once it is done, in place of whatever it made of the short read.
class WindowStream {
 public:
  explicit WindowStream(platform::io::ReadSeeker& in) : in_(in) {}
  WindowStream(const WindowStream&) = delete;
  WindowStream& operator=(const WindowStream&) = delete;

  // Learns the stream's size. A file knows its size from opening, so asking
  // it costs no seek.
  platform::Status Start() {
    auto size = in_.Size();
    if (!size) return std::unexpected(size.error());
    size_ = *size;
    return {};
  }

  // Start()s the stream and gives its first bytes, enough to tell the
  // container (SniffMediaFormat, IsMatroska); valid until the next read.
  platform::Result<std::string_view> StartWithHead() {
    if (auto started = Start(); !started) return std::unexpected(started.error());
    std::int64_t n = std::min<std::int64_t>(kHead, size_);
    if (n > 0 && (window_start_ != 0 || window_len_ < n)) {
      window_start_ = 0;
      window_len_ = ReadAt(0, window_.data(), kWindow);
    }
    if (failed()) return std::unexpected(error());
    return std::string_view(window_.data(), static_cast<std::size_t>(std::min(n, window_len_)));
  }

  // Copies up to `n` bytes at `offset` into `out`, through the window. Gives
  // how many came: fewer at the end of the stream or after a failure, which
  // is kept.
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

  // Up to `n` bytes at `offset` without a copy when they lie in the window
  // (or fit in it once it is moved there); fewer at the end of the stream or
  // after a failure. Valid until the next read.
  std::string_view View(std::int64_t offset, std::int64_t n) {
    if (offset < 0 || n <= 0 || offset >= size_) return {};
    n = std::min({n, size_ - offset, kWindow});
    if (offset < window_start_ || offset + n > window_start_ + window_len_) {
      window_start_ = offset;
      window_len_ = ReadAt(offset, window_.data(), kWindow);
    }
    std::int64_t have = std::min(n, window_start_ + window_len_ - offset);
    if (have <= 0) return {};
    return {window_.data() + (offset - window_start_), static_cast<std::size_t>(have)};
  }

  std::int64_t length() const { return size_; }
  bool failed() const { return error_.has_value(); }
  const platform::Error& error() const { return *error_; }

  static constexpr std::int64_t kWindow = 16384;

 private:
  // What the format sniffers look at.
  static constexpr std::int64_t kHead = 512;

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
  std::int64_t size_ = 0;
  // Left uninitialized: only the window_len_ bytes read are ever looked at.
  std::array<char, kWindow> window_;
  std::int64_t window_start_ = 0;
  std::int64_t window_len_ = 0;
  std::optional<platform::Error> error_;
};

}  // namespace publisher::embedded

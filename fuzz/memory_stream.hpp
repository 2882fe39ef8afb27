/*
 * A seekable in-memory stream handed to the media readers in place of a file. Read copies from the
 * current position and advances it, and Seek moves that position from the start, the current place
 * or the end. Size reports the data's length. The position may lie past the end, where Read
 * returns zero bytes.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/io.hpp"

namespace fuzz {

// A seekable stream over memory that behaves like a regular file: seeking
// past the end is allowed and reads there give nothing.
class MemoryStream final : public platform::io::ReadSeeker {
 public:
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  platform::Result<std::size_t> Read(std::span<char> buf) override {
    if (pos_ >= static_cast<std::int64_t>(data_.size())) return std::size_t{0};
    std::size_t n = std::min(buf.size(), data_.size() - static_cast<std::size_t>(pos_));
    std::memcpy(buf.data(), data_.data() + pos_, n);
    pos_ += static_cast<std::int64_t>(n);
    return n;
  }

  platform::Result<std::int64_t> Seek(std::int64_t offset, platform::io::Whence whence) override {
    std::int64_t base = whence == platform::io::Whence::begin     ? 0
                        : whence == platform::io::Whence::current ? pos_
                                                                  : static_cast<std::int64_t>(data_.size());
    // Rejects a target that would overflow int64 or fall before the start. For example, Seek(-1,
    // begin) fails, while Seek(10, end) on 5 bytes gives 15.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
      return platform::Fail("seek: Invalid argument");
    }
    pos_ = base + offset;
    return pos_;
  }

  platform::Result<std::int64_t> Size() override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::string data_;
  std::int64_t pos_ = 0;
};

}  // namespace fuzz

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/io.hpp"

namespace testing_support {

// Passes a file through and counts the bytes read from it, to show what a
// reader leaves alone.
class CountingFile final : public platform::io::ReadSeeker {
 public:
  explicit CountingFile(platform::io::ReadSeeker& in) : in_(in) {}
  platform::Result<std::size_t> Read(std::span<char> buf) override {
    auto n = in_.Read(buf);
    if (n) bytes += *n;
    return n;
  }
  platform::Result<std::int64_t> Seek(std::int64_t offset, platform::io::Whence whence) override {
    return in_.Seek(offset, whence);
  }
  platform::Result<std::int64_t> Size() override { return in_.Size(); }
  std::size_t bytes = 0;

 private:
  platform::io::ReadSeeker& in_;
};

}  // namespace testing_support

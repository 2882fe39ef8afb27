#include "platform/bounded_reader.hpp"

#include <algorithm>

namespace platform::io {

Result<std::size_t> BoundedReader::Read(std::span<char> buf) {
  if (buf.empty()) return std::size_t{0};
  if (given_ == limit_) {
    // A stream that ends exactly at the limit is within it; only a byte
    // beyond tells an overrun from an end.
    char probe;
    auto n = inner_.Read(std::span<char>(&probe, 1));
    if (!n || *n == 0) return n;
    return std::unexpected(overrun_);
  }
  auto n = inner_.Read(buf.first(std::min(buf.size(), limit_ - given_)));
  if (n) given_ += *n;
  return n;
}

}  // namespace platform::io

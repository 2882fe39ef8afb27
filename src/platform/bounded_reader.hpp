#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <utility>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace platform::io {

// Passes on at most `limit` bytes of `inner`. A stream that has more fails
// with `overrun` once the limit is used up; one that ends at or before the
// limit ends as usual. Closing the inner stream stays with its owner.
class BoundedReader final : public Reader {
 public:
  BoundedReader(Reader& inner, std::size_t limit, Error overrun)
      : inner_(inner), limit_(limit), overrun_(std::move(overrun)) {}

  Result<std::size_t> Read(std::span<char> buf) override;
  bool AtEnd(std::chrono::milliseconds patience) override { return inner_.AtEnd(patience); }

 private:
  Reader& inner_;
  std::size_t limit_;
  std::size_t given_ = 0;
  Error overrun_;
};

}  // namespace platform::io

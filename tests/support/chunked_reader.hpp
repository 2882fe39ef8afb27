#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"
#include "platform/io.hpp"

namespace testing_support {

// Serves bytes from memory in reads of at most `step` bytes (so that a
// reader's every state can meet a chunk boundary), counting the reads and
// the bytes given; after FailAfter(n, e), every read once n bytes are gone
// fails with `e`.
class ChunkedReader final : public platform::io::Reader {
 public:
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);

  // Serves its own copy of `data`.
  explicit ChunkedReader(std::string data, std::size_t step = kWhole)
      : owned_(std::make_shared<const std::string>(std::move(data))),
        data_(*owned_),
        step_(std::max<std::size_t>(step, 1)) {}

  // Serves `data` in place; it must outlive the reader (benchmarks and fuzz
  // targets, which must not pay for a copy).
  static ChunkedReader Borrowing(std::string_view data, std::size_t step = kWhole) {
    return ChunkedReader(Borrowed{}, data, step);
  }

  platform::Result<std::size_t> Read(std::span<char> buf) override {
    if (failure_ && given_ >= fail_after_) return std::unexpected(*failure_);
    ++reads_;
    std::size_t n = std::min({buf.size(), step_, data_.size() - given_});
    if (failure_) n = std::min(n, fail_after_ - given_);
    std::copy_n(data_.data() + given_, n, buf.data());
    given_ += n;
    return n;
  }

  void FailAfter(std::size_t n, platform::Error e) {
    fail_after_ = n;
    failure_ = std::move(e);
  }

  std::size_t given() const { return given_; }
  std::size_t reads() const { return reads_; }

 private:
  struct Borrowed {};
  ChunkedReader(Borrowed, std::string_view data, std::size_t step)
      : data_(data), step_(std::max<std::size_t>(step, 1)) {}

  std::shared_ptr<const std::string> owned_;
  std::string_view data_;
  std::size_t step_;
  std::size_t given_ = 0;
  std::size_t reads_ = 0;
  std::size_t fail_after_ = 0;
  std::optional<platform::Error> failure_;
};

}  // namespace testing_support

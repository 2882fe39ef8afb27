#pragma once

#include <chrono>
#include <vector>

#include "platform/clock.hpp"

namespace testing_support {

// A clock that stands still until a test moves `now`, and records each wait
// instead of waiting. A wait ends early, with the context's error, when the
// context is done (or is cancelled by the wait, with cancel_on_sleep).
class FakeClock final : public platform::Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(std::chrono::system_clock::time_point start) : now(start) {}

  std::chrono::system_clock::time_point Now() override { return now; }
  platform::Status Sleep(const platform::Context& ctx, std::chrono::milliseconds d) override {
    waits.push_back(d);
    if (cancel_on_sleep) ctx.Cancel();
    if (ctx.Done()) return std::unexpected(ctx.Err());
    return {};
  }

  std::chrono::system_clock::time_point now{};
  std::vector<std::chrono::milliseconds> waits;
  bool cancel_on_sleep = false;
};

}  // namespace testing_support

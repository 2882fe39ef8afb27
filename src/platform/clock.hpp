#pragma once

#include <chrono>

#include "platform/context.hpp"
#include "platform/error.hpp"

namespace platform {

// Time and waiting, passed in so that code which waits (retry back-off,
// cache freshness) can be tested without waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, for HTTP dates and freshness.
  virtual std::chrono::system_clock::time_point Now() = 0;
  // Blocks for `d`, or until the context ends; then returns its error.
  virtual Status Sleep(const Context& ctx, std::chrono::milliseconds d) = 0;
};

// The real clock.
Clock& SystemClock();

}  // namespace platform

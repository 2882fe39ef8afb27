/*
 * Supplies the process-wide real Clock. Now reads the system wall clock. Sleep measures its wait
 * on the steady clock, so wall-clock jumps cannot stretch or shorten it, and it checks the context
 * between slices of at most 100 ms.
 */
#include "platform/clock.hpp"

#include <algorithm>
#include <thread>

namespace platform {
namespace {

class RealClock final : public Clock {
 public:
  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

  Status Sleep(const Context& ctx, std::chrono::milliseconds d) override {
    // Sleep in short slices so a cancelled context ends the wait promptly.
    auto until = std::chrono::steady_clock::now() + d;
    for (;;) {
      if (ctx.Done()) return std::unexpected(ctx.Err());
      auto now = std::chrono::steady_clock::now();
      if (now >= until) return {};
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(100)));
    }
  }
};

}  // namespace

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

}  // namespace platform

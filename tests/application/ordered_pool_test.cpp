#include "application/ordered_pool.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace application {
namespace {

using namespace std::chrono_literals;

TEST(RunOrdered, ConsumesInOrderWhatRunsAtOnce) {
  // The first four items are held until all four are being produced, so the
  // run only ends if they run at the same time; they finish in reverse.
  constexpr int kJobs = 4;
  std::mutex mu;
  std::condition_variable all_in;
  int inside = 0;
  bool blocked_in_helper = true;
  std::function<std::string(std::size_t)> produce = [&](std::size_t i) {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    if (!sigismember(&mask, SIGINT) || !sigismember(&mask, SIGTERM)) blocked_in_helper = false;
    if (i < kJobs) {
      std::unique_lock lock(mu);
      ++inside;
      all_in.notify_all();
      EXPECT_TRUE(all_in.wait_for(lock, 20s, [&] { return inside == kJobs; }));
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * (kJobs - i)));
    }
    return "item " + std::to_string(i);
  };
  std::vector<std::string> got;
  std::function<void(std::size_t, std::string)> consume = [&](std::size_t i, std::string r) {
    EXPECT_EQ(i, got.size());
    got.push_back(std::move(r));
  };
  RunOrdered<std::string>(10, kJobs, 64, platform::Context::Background(), produce, consume);
  ASSERT_EQ(got.size(), 10u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], "item " + std::to_string(i));
  EXPECT_TRUE(blocked_in_helper);
}

TEST(RunOrdered, ProducersStayWithinTheWindow) {
  // The first item is slow: the others may run ahead of it by the window only.
  std::atomic<std::size_t> consumed{0};
  std::atomic<std::size_t> furthest{0};
  std::function<int(std::size_t)> produce = [&](std::size_t i) {
    std::size_t ahead = i - consumed.load();
    std::size_t seen = furthest.load();
    while (ahead > seen && !furthest.compare_exchange_weak(seen, ahead)) {
    }
    if (i == 0) std::this_thread::sleep_for(200ms);
    return static_cast<int>(i);
  };
  std::function<void(std::size_t, int)> consume = [&](std::size_t, int) { ++consumed; };
  RunOrdered<int>(100, 8, 5, platform::Context::Background(), produce, consume);
  EXPECT_EQ(consumed.load(), 100u);
  // The count here trails the pool's own by the item being consumed.
  EXPECT_LE(furthest.load(), 5u);
}

TEST(RunOrdered, ACancelledContextStopsStartingAndConsuming) {
  platform::Context ctx = platform::Context::WithCancel();
  std::atomic<int> produced{0};
  std::function<int(std::size_t)> produce = [&](std::size_t i) {
    ++produced;
    return static_cast<int>(i);
  };
  std::vector<std::size_t> got;
  std::function<void(std::size_t, int)> consume = [&](std::size_t i, int) {
    got.push_back(i);
    if (i == 2) ctx.Cancel();
  };
  RunOrdered<int>(1000, 4, 8, ctx, produce, consume);
  EXPECT_EQ(got, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_LE(produced.load(), 3 + 8);  // what the window let start before the cancel
}

}  // namespace
}  // namespace application

#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/context.hpp"
#include "platform/interrupt.hpp"

namespace application {

// Runs produce(i) for every i below `count` on up to `jobs` threads of its
// own, and hands each result to consume(i, result) on the calling thread,
// in order of i, as soon as it and all before it are there. Producers run at
// most `window` items ahead of the consumer, so results waiting for a slow
// one before them stay few. Once `ctx` is done no item is started or
// consumed any more; the call returns when the producers have finished
// what they were doing. The producer threads never take the interrupt
// signals.
template <class Result>
void RunOrdered(std::size_t count, int jobs, std::size_t window, const platform::Context& ctx,
                const std::function<Result(std::size_t)>& produce,
                const std::function<void(std::size_t, Result)>& consume) {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<std::optional<Result>> ready(count);
  std::size_t next = 0;      // the next item to start
  std::size_t consumed = 0;  // items handed to consume
  bool stop = false;

  auto worker = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count || ctx.Done()) break;
        i = next++;
      }
      Result result = produce(i);
      std::lock_guard lock(mu);
      ready[i] = std::move(result);
      changed.notify_all();
    }
    std::lock_guard lock(mu);
    changed.notify_all();  // the consumer may wait for an item no one will start
  };
  std::vector<std::thread> threads;
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);
  for (std::size_t t = 0; t < n; ++t) threads.push_back(platform::StartThreadWithoutInterrupts(worker));

  for (std::size_t i = 0; i < count; ++i) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mu);
      // A cancelled context is not announced: look at it now and then.
      while (!ready[i] && !(ctx.Done() && next <= i)) changed.wait_for(lock, std::chrono::milliseconds(100));
      if (!ready[i]) break;
      result = std::move(ready[i]);
      ready[i].reset();
      ++consumed;
      changed.notify_all();
    }
    if (ctx.Done()) break;
    consume(i, std::move(*result));
  }
  {
    std::lock_guard lock(mu);
    stop = true;
    changed.notify_all();
  }
  for (auto& t : threads) t.join();
}

}  // namespace application

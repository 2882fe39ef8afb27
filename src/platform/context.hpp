#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/error.hpp"

namespace platform {

// Carries cancellation (and an optional deadline) to the work started on
// behalf of one caller. Copies share the same state, so cancelling one copy
// ends them all.
class Context {
 public:
  // Never cancelled, no deadline.
  static Context Background();
  // A context cancelled by Cancel() or when `deadline` passes.
  static Context WithCancel();
  static Context WithDeadline(std::chrono::steady_clock::time_point deadline);

  void Cancel() const;
  bool Done() const;
  // The reason the context ended ("context canceled" or
  // "context deadline exceeded"); only meaningful when Done().
  Error Err() const;
  std::optional<std::chrono::steady_clock::time_point> Deadline() const;

 private:
  struct State {
    std::atomic<bool> canceled{false};
    std::optional<std::chrono::steady_clock::time_point> deadline;
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform

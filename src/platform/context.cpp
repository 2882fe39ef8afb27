/*
 * Implements Context over an optional shared State. A Background context has none, so it is never
 * done and Cancel does nothing. WithCancel and WithDeadline allocate one State that every copy
 * shares.
 */
#include "platform/context.hpp"

namespace platform {

Context Context::Background() { return Context{}; }

Context Context::WithCancel() {
  Context c;
  c.state_ = std::make_shared<State>();
  return c;
}

Context Context::WithDeadline(std::chrono::steady_clock::time_point deadline) {
  Context c = WithCancel();
  c.state_->deadline = deadline;
  return c;
}

void Context::Cancel() const {
  if (state_) state_->canceled = true;
}

bool Context::Done() const {
  if (!state_) return false;
  if (state_->canceled) return true;
  return state_->deadline && std::chrono::steady_clock::now() >= *state_->deadline;
}

Error Context::Err() const {
  // Deadline exceeded is reported only when the deadline, not Cancel, ended the context; every
  // other case, including a context not yet done, says canceled.
  if (state_ && !state_->canceled && state_->deadline &&
      std::chrono::steady_clock::now() >= *state_->deadline) {
    return MakeError("context deadline exceeded", ErrorKind::canceled);
  }
  return MakeError("context canceled", ErrorKind::canceled);
}

std::optional<std::chrono::steady_clock::time_point> Context::Deadline() const {
  if (!state_) return std::nullopt;
  return state_->deadline;
}

}  // namespace platform

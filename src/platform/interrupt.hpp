#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/context.hpp"

namespace platform {

// The signals that ask the program to stop: SIGHUP, SIGINT and SIGTERM.
sigset_t InterruptSignals();

// True when an interrupt signal waits, blocked, for the thread that takes
// it (under an InterruptWatch, before its thread has cancelled the
// context): work that cannot be stopped half way is better not begun.
bool InterruptPending();

// A thread running `body` with the interrupt signals blocked, so that they
// are delivered to the threads that expect them (the one that writes files
// and holds them back while it does) and never end the process in the
// middle of a helper's work.
std::thread StartThreadWithoutInterrupts(std::function<void()> body);

// Holds back the interrupt signals while it lives: made before a temporary
// file is created and ended after it has been renamed into place or
// removed, so that an interrupt cannot leave one behind. A signal that
// arrives meanwhile stays pending and takes effect, with its usual action,
// the moment the hold ends (the last hold of any thread, where several
// threads hold at once). It costs no system call once the first hold has
// installed the process's handlers; a signal that is ignored, or that the
// process handles itself, when that first hold is made is left as it is.
class InterruptsHeld {
 public:
  InterruptsHeld();
  ~InterruptsHeld();
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;
};

// Names a temporary file that lives longer than a hold (one filled on a
// helper thread and named later on another): when an InterruptWatch ends
// the process it removes every file still named here first. Forget it once
// it is renamed or removed.
void RemoveWhenInterrupted(const std::string& path);
void ForgetWhenInterrupted(const std::string& path);

// From construction on, the interrupt signals no longer end the process:
// they are blocked in the calling thread, and so in every thread it starts
// afterwards, and a thread of the watch's own takes them and cancels
// `ctx`. Work winds down through the context; the owner then calls
// EndAsInterrupted, which ends the process by the signal that came, as its
// default action would have. Work that cannot look at the context (a read
// that never ends) is not waited for: half a second after the signal the
// watch ends the process itself. Either way it waits first for every
// InterruptsHeld of any thread to end, and lets no new one begin. Make it before starting any other thread. A
// signal that is ignored when the watch is made is left alone: it stays
// ignored.
class InterruptWatch {
 public:
  explicit InterruptWatch(Context ctx);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The signal that came, or 0.
  int Signal() const { return state_->signal.load(); }
  // When a signal came: once no thread holds back interrupts, restores the
  // signal's default action and raises it again, which ends the process.
  // Otherwise does nothing.
  void EndAsInterrupted();

 private:
  struct State {
    Context ctx;
    std::atomic<int> signal{0};
    std::atomic<bool> stopping{false};
  };
  std::shared_ptr<State> state_;
  sigset_t previous_{};
  int wake_signal_ = 0;  // a heeded signal, sent to end the watcher; 0 when none is heeded
  std::thread watcher_;
};

}  // namespace platform

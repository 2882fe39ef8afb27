#include "platform/interrupt.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace platform {
namespace {

// How long the owner of a watch has, after a signal, to wind the run down
// before the watch ends the process itself: work stuck in a read that never
// ends (a named pipe whose writer is silent, a slow disk) never gets to
// look at its context.
constexpr std::chrono::milliseconds kWindDown{500};

// The holds of every thread, so that the process is never ended by an
// interrupt while one of them has a temporary file.
struct Holds {
  std::mutex mu;
  std::condition_variable changed;
  int count = 0;
  bool ending = false;
};

// Never destroyed: threads may still hold while the process exits.
Holds& AllHolds() {
  static Holds* holds = new Holds;
  return *holds;
}

// Temporary files that outlive a hold, removed before an interrupt ends
// the process.
struct Pending {
  std::mutex mu;
  std::set<std::string> paths;
};

// Never destroyed, like the holds.
Pending& PendingFiles() {
  static Pending* pending = new Pending;
  return *pending;
}

// This thread's holds, one inside another.
thread_local int own_holds = 0;

// Waits until no thread holds back interrupts, lets none begin again, and
// ends the process by `sig` as its default action does.
void EndBy(int sig) {
  Holds& holds = AllHolds();
  std::unique_lock lock(holds.mu);
  holds.ending = true;
  holds.changed.wait(lock, [&] { return holds.count == 0; });
  {
    Pending& pending = PendingFiles();
    std::lock_guard files(pending.mu);
    for (const auto& path : pending.paths) ::unlink(path.c_str());
  }
  std::signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
}

}  // namespace

void RemoveWhenInterrupted(const std::string& path) {
  Pending& pending = PendingFiles();
  std::lock_guard lock(pending.mu);
  pending.paths.insert(path);
}

void ForgetWhenInterrupted(const std::string& path) {
  Pending& pending = PendingFiles();
  std::lock_guard lock(pending.mu);
  pending.paths.erase(path);
}

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

InterruptsHeld::InterruptsHeld() {
  sigset_t held = InterruptSignals();
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  Holds& holds = AllHolds();
  std::unique_lock lock(holds.mu);
  // Once the process is being ended nothing new is begun; a hold inside
  // one of this thread's own is let through, or the end would wait for it.
  if (own_holds == 0) holds.changed.wait(lock, [&] { return !holds.ending; });
  ++holds.count;
  ++own_holds;
}

InterruptsHeld::~InterruptsHeld() {
  {
    Holds& holds = AllHolds();
    std::lock_guard lock(holds.mu);
    --holds.count;
    --own_holds;
    holds.changed.notify_all();
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

std::thread StartThreadWithoutInterrupts(std::function<void()> body) {
  // A new thread starts with its creator's mask: block around the creation.
  sigset_t block = InterruptSignals(), previous;
  ::pthread_sigmask(SIG_BLOCK, &block, &previous);
  std::thread thread(std::move(body));
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

namespace {

// The interrupt signals whose action, as inherited, is not to ignore them.
sigset_t HeededInterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, sig);
  }
  return set;
}

}  // namespace

InterruptWatch::InterruptWatch(Context ctx) : state_(std::make_shared<State>()) {
  state_->ctx = std::move(ctx);
  // A signal the caller set to be ignored (nohup, a background job of a
  // script) stays ignored: blocking it would keep it pending for sigwait.
  sigset_t heeded = HeededInterruptSignals();
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigismember(&heeded, sig)) {
      wake_signal_ = sig;
      break;
    }
  }
  ::pthread_sigmask(SIG_BLOCK, &heeded, &previous_);
  if (wake_signal_ == 0) return;
  watcher_ = std::thread([state = state_, heeded] {
    sigset_t wait = heeded;
    int sig = 0;
    // The owner wakes the watch with a signal of the set to end it.
    if (::sigwait(&wait, &sig) != 0 || state->stopping.load()) return;
    state->signal.store(sig);
    state->ctx.Cancel();
    // Further signals change nothing; the owner has a while to end the run.
    auto deadline = std::chrono::steady_clock::now() + kWindDown;
    for (;;) {
      auto left =
          std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      timespec timeout{static_cast<time_t>(left.count() / 1000000000),
                       static_cast<long>(left.count() % 1000000000)};
      if (::sigtimedwait(&wait, nullptr, &timeout) < 0 && errno == EAGAIN) break;
      if (state->stopping.load()) return;
    }
    EndBy(sig);
  });
}

InterruptWatch::~InterruptWatch() {
  if (watcher_.joinable()) {
    state_->stopping.store(true);
    ::pthread_kill(watcher_.native_handle(), wake_signal_);
    watcher_.join();
  }
  // A signal that came after the watcher ended stays pending; it takes its
  // effect here, as it would have without the watch.
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptWatch::EndAsInterrupted() {
  if (int sig = Signal(); sig != 0) EndBy(sig);
}

}  // namespace platform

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
// interrupt while one of them has a temporary file. Their number is
// `hold_count`, changed under `mu` (where a watch waits for it to reach
// zero) and read without it by the signal handler.
struct Holds {
  std::mutex mu;
  std::condition_variable changed;
  bool ending = false;
};

// The handler stores the signal before it reads the count, and a hold ends
// by lowering the count before it reads the signal: with sequentially
// consistent atomics at least one of the two sees the other, so a signal
// that comes as the last hold ends is never lost.
constinit std::atomic<int> hold_count{0};
// The first interrupt that came during a hold, or 0.
constinit std::atomic<int> held_back{0};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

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
  holds.changed.wait(lock, [&] { return hold_count.load() == 0; });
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

// Ends the process by `sig` as its default action does; async-signal-safe,
// for the handler uses it too. The signal goes to the process rather than
// to this thread, which may be one that blocks it.
void EndNowBy(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::kill(::getpid(), sig);
}

void HoldBack(int sig) {
  int saved_errno = errno;
  int none = 0;
  held_back.compare_exchange_strong(none, sig);
  if (hold_count.load() == 0) EndNowBy(held_back.load());
  errno = saved_errno;
}

// Blocking the signals around every write would cost two system calls per
// file; a handler that notes the signal while a hold lasts costs none once it is
// in place. Only signals still at their default action are taken over: an
// ignored one (nohup) stays ignored, and one the process handles itself is
// not ours to defer.
void InstallHandlersOnce() {
  static const bool installed = [] {
    struct sigaction hold {};
    hold.sa_handler = HoldBack;
    hold.sa_mask = InterruptSignals();
    // The calls under way when a signal is noted go on, so that the file
    // being written is finished.
    hold.sa_flags = SA_RESTART;
    for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
      struct sigaction current {};
      if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      ::sigaction(sig, &hold, nullptr);
    }
    return true;
  }();
  (void)installed;
}

void EndHold() {
  int left;
  {
    Holds& holds = AllHolds();
    std::lock_guard lock(holds.mu);
    left = hold_count.fetch_sub(1) - 1;
    --own_holds;
    holds.changed.notify_all();
  }
  if (left == 0) {
    if (int sig = held_back.load(); sig != 0) EndNowBy(sig);
  }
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

bool InterruptPending() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigismember(&pending, sig) == 1) return true;
  }
  return false;
}

InterruptsHeld::InterruptsHeld() {
  // Under a watch the signals are blocked in every thread and never reach
  // the handler: the watch waits for the holds itself.
  InstallHandlersOnce();
  {
    Holds& holds = AllHolds();
    std::unique_lock lock(holds.mu);
    // Once the process is being ended nothing new is begun; a hold inside
    // one of this thread's own is let through, or the end would wait for it.
    if (own_holds == 0) holds.changed.wait(lock, [&] { return !holds.ending; });
    hold_count.fetch_add(1);
    ++own_holds;
  }
  // A signal noted during another thread's hold ends the process when the
  // last hold ends, which may be the moment after this one began: nothing
  // may be begun under it, so this thread waits for that end instead.
  if (own_holds == 1 && held_back.load() != 0) {
    EndHold();
    for (;;) ::pause();
  }
}

InterruptsHeld::~InterruptsHeld() { EndHold(); }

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

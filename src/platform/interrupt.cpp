#include "platform/interrupt.hpp"

#include <pthread.h>

namespace platform {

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
}

InterruptsHeld::~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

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
    while (::sigwait(&wait, &sig) == 0) {
      // The owner wakes the watch with a signal of the set to end it.
      if (state->stopping.load()) return;
      int none = 0;
      state->signal.compare_exchange_strong(none, sig);
      state->ctx.Cancel();
    }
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
  int sig = Signal();
  if (sig == 0) return;
  std::signal(sig, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);
}

}  // namespace platform

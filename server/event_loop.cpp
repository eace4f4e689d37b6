#include "event_loop.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <limits>

#include "date_time.h"

namespace orv {
namespace {

// How long the loop waits at most before it looks at Quit and at timers
// switched on from other threads.
constexpr std::int64_t kMaxWaitMs = 250;

std::int64_t clockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SystemClock().now().time_since_epoch()).count();
}

}  // namespace

TTimer::TTimer(EventLoop& loop, std::string name, std::chrono::milliseconds interval, std::function<void()> onTimer)
    : loop_(loop), name_(std::move(name)), interval_(interval), onTimer_(std::move(onTimer)) {
  loop_.Add(this);
}

TTimer::~TTimer() {
  SetEnabled(false);
  loop_.Remove(this);
}

void TTimer::SetEnabled(bool value) {
  if (value && !enabled_.load()) dueMs_.store(clockMs() + interval_.count());
  enabled_.store(value);
}

EventLoop::EventLoop(std::function<void(const std::string&)> logError) : logError_(std::move(logError)) {
  sigemptyset(&signalSet_);
  sigemptyset(&stopSet_);
}

EventLoop::~EventLoop() = default;

void EventLoop::Add(TTimer* timer) {
  std::lock_guard lock(mutex_);
  timers_.push_back(timer);
}

void EventLoop::Remove(TTimer* timer) {
  std::lock_guard lock(mutex_);
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void EventLoop::OnSignal(int signal, std::function<void()> handler, bool stopsPasses) {
  signals_[signal] = std::move(handler);
  sigaddset(&signalSet_, signal);
  if (stopsPasses) sigaddset(&stopSet_, signal);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_BLOCK, &one, nullptr);
}

int EventLoop::RunDue() {
  std::vector<TTimer*> due;
  const std::int64_t now = clockMs();
  {
    std::lock_guard lock(mutex_);
    for (TTimer* t : timers_)
      if (t->Enabled() && t->dueMs_.load() <= now) due.push_back(t);
  }
  int ran = 0;
  for (TTimer* t : due) {
    // The next interval counts from the end of this pass, so a slow pass
    // never queues ticks behind it.
    try {
      ++ran;
      t->onTimer_();
    } catch (const std::exception& e) {
      logError_(t->name_ + ": " + e.what());
    } catch (...) {
      logError_(t->name_ + ": unknown error");
    }
    t->dueMs_.store(clockMs() + t->interval_.count());
  }
  return ran + RunPendingSignals();
}

int EventLoop::RunPendingSignals() {
  if (signals_.empty()) return 0;
  int ran = 0;
  const timespec zero{0, 0};
  for (;;) {
    siginfo_t info;
    const int sig = sigtimedwait(&signalSet_, &info, &zero);
    if (sig <= 0) break;
    ++ran;
    try {
      signals_[sig]();
    } catch (const std::exception& e) {
      logError_(std::string("signal ") + std::to_string(sig) + ": " + e.what());
    }
  }
  return ran;
}

std::int64_t EventLoop::NextDueMs() {
  std::lock_guard lock(mutex_);
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  for (TTimer* t : timers_)
    if (t->Enabled()) next = std::min(next, t->dueMs_.load());
  return next;
}

void EventLoop::Run() {
  while (!quit_.load()) {
    RunDue();
    if (quit_.load()) break;
    const std::int64_t wait = std::clamp<std::int64_t>(NextDueMs() - clockMs(), 0, kMaxWaitMs);
    const timespec ts{static_cast<time_t>(wait / 1000), static_cast<long>((wait % 1000) * 1000000)};
    siginfo_t info;
    const int sig = signals_.empty() ? -1 : sigtimedwait(&signalSet_, &info, &ts);
    if (sig > 0) {
      try {
        signals_[sig]();
      } catch (const std::exception& e) {
        logError_(std::string("signal ") + std::to_string(sig) + ": " + e.what());
      }
    } else if (signals_.empty()) {
      SystemClock().sleepFor(std::chrono::milliseconds(wait));
    }
  }
}

void EventLoop::Quit() { quit_.store(true); }

bool EventLoop::StopPending() const {
  if (quit_.load()) return true;
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const auto& [sig, handler] : signals_)
    if (sigismember(&stopSet_, sig) == 1 && sigismember(&pending, sig) == 1) return true;
  return false;
}

}  // namespace orv

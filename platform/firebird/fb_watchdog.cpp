#include "fb_watchdog.h"

#include <ibase.h>

#include "fb_client.h"

using namespace Firebird;

namespace orv::fb {
namespace {

// Best effort: a call that ended on its own just before gets "nothing to cancel".
void cancelQuietly(IAttachment* attachment, int option) noexcept {
  IStatus* status = client::master()->getStatus();
  CheckStatusWrapper st(status);
  attachment->cancelOperation(&st, option);
  status->dispose();
}

}  // namespace

StatementWatchdog& StatementWatchdog::instance() {
  static StatementWatchdog watchdog;
  return watchdog;
}

StatementWatchdog::~StatementWatchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

StatementWatchdog::Guard::Guard(IAttachment* attachment, std::chrono::milliseconds limit) : attachment_(attachment) {
  if (limit.count() <= 0 || !attachment) return;
  watchdog_ = &instance();
  watchdog_->watch(*this, Clock::now() + limit);
}

StatementWatchdog::Guard::~Guard() {
  if (!watchdog_) return;
  watchdog_->unwatch(*this);
  // A cancel that came as the call was ending may still be pending on the
  // attachment; switching cancelling off and on again drops it, so the next
  // call does not fail for this one.
  if (fired_) {
    cancelQuietly(attachment_, fb_cancel_disable);
    cancelQuietly(attachment_, fb_cancel_enable);
  }
}

bool StatementWatchdog::Guard::fired() const {
  if (!watchdog_) return false;
  std::lock_guard lock(watchdog_->mutex_);
  return fired_;
}

void StatementWatchdog::watch(Guard& guard, Clock::time_point deadline) {
  bool earliest;
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    guard.at_ = deadlines_.emplace(deadline, &guard);
    guard.watched_ = true;
    // calls with one limit end in the order they began: most need no wake-up
    earliest = deadline < sleepsUntil_;
  }
  if (earliest) wake_.notify_one();
}

void StatementWatchdog::unwatch(Guard& guard) {
  std::unique_lock lock(mutex_);
  if (guard.watched_) {
    deadlines_.erase(guard.at_);
    guard.watched_ = false;
  }
  cancelled_.wait(lock, [&] { return !guard.cancelling_; });
}

void StatementWatchdog::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (deadlines_.empty()) {
      sleepsUntil_ = Clock::time_point::max();
      wake_.wait(lock);
      sleepsUntil_ = Clock::time_point::min();
      continue;
    }
    const auto first = deadlines_.begin();
    if (Clock::now() < first->first) {
      // a copy: the entry may be erased while the lock is released
      const Clock::time_point deadline = first->first;
      sleepsUntil_ = deadline;
      wake_.wait_until(lock, deadline);
      sleepsUntil_ = Clock::time_point::min();
      continue;
    }
    Guard* due = first->second;
    deadlines_.erase(first);
    due->watched_ = false;
    due->fired_ = true;
    due->cancelling_ = true;
    lock.unlock();
    cancelQuietly(due->attachment_, fb_cancel_raise);
    lock.lock();
    due->cancelling_ = false;
    cancelled_.notify_all();
  }
}

}  // namespace orv::fb

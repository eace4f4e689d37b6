#include "fb_pool.h"

#include <algorithm>
#include <optional>

#include "fb_client.h"

using namespace Firebird;

namespace orv::fb {
namespace {

bool reused(const ConnectionParams& p) { return p.poolIdleTimeout.count() > 0 && p.poolMaxIdle > 0; }

// An attachment that lost its server or was shut down fails the ping.
bool answers(IAttachment* attachment) noexcept {
  IStatus* status = client::master()->getStatus();
  CheckStatusWrapper st(status);
  attachment->ping(&st);
  const bool ok = !(st.getState() & IStatus::STATE_ERRORS);
  status->dispose();
  return ok;
}

}  // namespace

AttachmentPool::AttachmentPool(Clock clock) : clock_(std::move(clock)) {}

AttachmentPool::~AttachmentPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (closer_.joinable()) closer_.join();
  closeAll();
}

const std::shared_ptr<AttachmentPool>& AttachmentPool::process() {
  static const std::shared_ptr<AttachmentPool> pool = [] {
    auto p = std::make_shared<AttachmentPool>([] { return std::chrono::steady_clock::now(); });
    p->closing_ = true;
    return p;
  }();
  return pool;
}

client::Handle<IAttachment> AttachmentPool::take(const ConnectionParams& params) {
  if (!reused(params)) return nullptr;
  for (;;) {
    Closing expired;
    client::Handle<IAttachment> candidate;
    bool check = false;
    {
      std::lock_guard lock(mutex_);
      const TimePoint now = clock_();
      collectExpired(now, expired);
      const auto e = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.params == params; });
      if (e != entries_.end()) {
        // the most recently used one: the likeliest to be warm
        candidate = std::move(e->idle.back().attachment);
        check = now - e->idle.back().since >= kLentUnchecked;
        e->idle.pop_back();
        if (e->idle.empty()) entries_.erase(e);
      }
    }
    expired.clear();
    if (!candidate || !check || answers(candidate.get())) return candidate;
    // broken while it waited: closed, and the next one tried
  }
}

void AttachmentPool::give(const ConnectionParams& params, client::Handle<IAttachment> attachment) {
  if (!attachment || !reused(params)) return;
  Closing closing;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    const TimePoint now = clock_();
    collectExpired(now, closing);
    auto e = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.params == params; });
    if (e == entries_.end()) e = entries_.insert(entries_.end(), Entry{params, {}});
    e->idle.push_back(Idle{std::move(attachment), now});
    while (e->idle.size() > static_cast<std::size_t>(params.poolMaxIdle)) {
      closing.push_back(std::move(e->idle.front().attachment));
      e->idle.pop_front();
    }
    if (closing_ && !stop_) {
      if (!closer_.joinable()) closer_ = std::thread([this] { runCloser(); });
      // only an expiry before the one the closer sleeps until needs it awake
      wake = now + params.poolIdleTimeout < closerUntil_;
    }
  }
  if (wake) wake_.notify_one();
}

void AttachmentPool::collectExpired(TimePoint now, Closing& out) {
  for (auto e = entries_.begin(); e != entries_.end();) {
    while (!e->idle.empty() && e->idle.front().since + e->params.poolIdleTimeout <= now) {
      out.push_back(std::move(e->idle.front().attachment));
      e->idle.pop_front();
    }
    e = e->idle.empty() ? entries_.erase(e) : std::next(e);
  }
}

void AttachmentPool::closeExpired() {
  Closing expired;
  {
    std::lock_guard lock(mutex_);
    collectExpired(clock_(), expired);
  }
}

void AttachmentPool::closeIdle(std::string_view database) {
  Closing closing;
  {
    std::lock_guard lock(mutex_);
    for (auto e = entries_.begin(); e != entries_.end();) {
      if (e->params.database != database) {
        ++e;
        continue;
      }
      for (auto& idle : e->idle) closing.push_back(std::move(idle.attachment));
      e = entries_.erase(e);
    }
  }
}

void AttachmentPool::closeAll() {
  std::list<Entry> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(entries_);
  }
}

std::size_t AttachmentPool::idleCount() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& e : entries_) n += e.idle.size();
  return n;
}

std::size_t AttachmentPool::idleCount(const ConnectionParams& params) const {
  std::lock_guard lock(mutex_);
  const auto e = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.params == params; });
  return e == entries_.end() ? 0 : e->idle.size();
}

void AttachmentPool::runCloser() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    Closing expired;
    collectExpired(clock_(), expired);
    if (!expired.empty()) {
      lock.unlock();
      expired.clear();  // detached outside the lock
      lock.lock();
      continue;
    }
    // the oldest of each list expires first
    std::optional<TimePoint> next;
    for (const auto& e : entries_) {
      const TimePoint at = e.idle.front().since + e.params.poolIdleTimeout;
      if (!next || at < *next) next = at;
    }
    closerUntil_ = next.value_or(TimePoint::max());
    if (next) wake_.wait_until(lock, *next);
    else wake_.wait(lock);
    closerUntil_ = TimePoint::min();  // awake: nothing to wake it for
  }
}

}  // namespace orv::fb

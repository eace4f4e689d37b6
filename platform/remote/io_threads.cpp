#include "io_threads.h"

#include <boost/asio/post.hpp>

#include <cstdio>
#include <exception>
#include <utility>

namespace orv::remote {
namespace {

// Set by the watch's look, which is no request: it must not set the lane's
// thread polling.
thread_local bool t_looked = false;

}  // namespace

thread_local IoThreads::Lane* IoThreads::current_ = nullptr;

// Runs a lane's context until it is stopped. After a handler the thread polls
// for a while before it sleeps: a caller's next request usually comes within
// tens of microseconds, and a thread that slept answers it later (woken
// through the scheduler, often on another processor). Connection code catches
// its own errors; this is the last guard of the thread.
void IoThreads::RunLane(Lane& lane) {
  using Clock = std::chrono::steady_clock;
  current_ = &lane;
  auto& context = *lane.context;
  for (;;) {
    try {
      auto busy = Clock::now();
      while (!context.stopped()) {
        const bool ran = context.poll_one() > 0 || (Clock::now() - busy >= kPoll && context.run_one() > 0);
        if (ran && !std::exchange(t_looked, false)) busy = Clock::now();
      }
      return;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "remote server thread: %s\n", e.what());
    }
  }
}

IoThreads::Lane::Lane(IoThreads& o)
    : owner(o), context(std::make_unique<boost::asio::io_context>()), work(boost::asio::make_work_guard(*context)) {}

IoThreads::CallScope::CallScope() : lane_(current_) {
  if (!lane_) return;
  lane_->calls.fetch_add(1);
  auto& owner = lane_->owner;
  if (owner.calls_.fetch_add(1) == 0) {
    std::lock_guard lock(owner.mutex_);
    if (owner.watchAsleep_) owner.wake_.notify_all();
  }
}

IoThreads::CallScope::~CallScope() {
  if (!lane_) return;
  lane_->calls.fetch_sub(1);
  lane_->owner.calls_.fetch_sub(1);
}

boost::asio::io_context& IoThreads::Make() {
  Clear();
  stopping_ = false;
  lanes_.push_back(std::make_unique<Lane>(*this));
  return *lanes_.front()->context;
}

void IoThreads::Run(unsigned threads) {
  // Half the threads are the lanes' own; the others are lent to lanes held
  // up by long calls, so that as many calls as threads can run at once.
  const unsigned total = threads == 0 ? 1 : threads;
  const unsigned lanes = total < 2 ? 1 : total / 2;
  maxHelpers_ = total - lanes;
  while (lanes_.size() < lanes) lanes_.push_back(std::make_unique<Lane>(*this));
  for (auto& lane : lanes_) threads_.emplace_back([this, l = lane.get()] { RunLane(*l); });
  watch_ = std::thread([this] { Watch(); });
}

boost::asio::io_context& IoThreads::Next() { return *lanes_[next_++ % lanes_.size()]->context; }

void IoThreads::Watch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Only a running call can hold a lane up: with none, the watch sleeps.
    watchAsleep_ = true;
    wake_.wait(lock, [this] { return stopping_ || calls_ > 0; });
    watchAsleep_ = false;
    if (wake_.wait_for(lock, kWatchPeriod, [this] { return stopping_; })) return;
    for (auto it = helpers_.begin(); it != helpers_.end();) {
      if (!it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = helpers_.erase(it);
    }
    for (auto& lane : lanes_) {
      if (lane->calls == 0) continue;
      if (lane->looked) {
        // the last look still waits: every thread of the lane is busy
        if (helpers_.size() < maxHelpers_) Lend(*lane);
      } else {
        lane->looked = true;
        boost::asio::post(*lane->context, [l = lane.get()] {
          l->looked = false;
          t_looked = true;
        });
      }
    }
  }
}

void IoThreads::Lend(Lane& lane) {
  auto& helper = helpers_.emplace_back();
  helper.thread = std::thread([&lane, &helper] {
    current_ = &lane;
    try {
      while (lane.context->run_one_for(kHelperIdle) > 0) {
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "remote server helper thread: %s\n", e.what());
    }
    helper.done = true;
  });
}

void IoThreads::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (watch_.joinable()) watch_.join();
  for (auto& lane : lanes_) lane->context->stop();
  for (auto& t : threads_) t.join();
  threads_.clear();
  for (auto& h : helpers_) h.thread.join();
  helpers_.clear();
}

void IoThreads::Clear() {
  Stop();
  lanes_.clear();
}

}  // namespace orv::remote

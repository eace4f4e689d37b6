#include "background_runner.h"

#include <system_error>

namespace orv {

BackgroundRunner::BackgroundRunner(std::size_t workers, std::size_t capacity)
    : workers_(workers == 0 ? 1 : workers), capacity_(capacity == 0 ? 1 : capacity) {}

BackgroundRunner::~BackgroundRunner() { Shutdown(kShutdownLimit); }

BackgroundRunner& BackgroundRunner::Instance() {
  static BackgroundRunner runner;
  return runner;
}

bool BackgroundRunner::Post(std::function<void()> task) {
  if (!task) return false;
  std::function<void()> refused;  // declared first: dies after the lock is released
  std::lock_guard lock(mutex_);
  if (closing_ || queue_.size() >= capacity_) return false;
  queue_.push_back(std::move(task));
  // workers start with the first task, so loading the code starts no thread
  if (threads_.size() < workers_ && threads_.size() < queue_.size() + running_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // the workers there are take it; with none, it would wait forever
      if (threads_.empty()) {
        refused = std::move(queue_.back());
        queue_.pop_back();
        return false;
      }
    }
  }
  wake_.notify_one();
  return true;
}

void BackgroundRunner::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping
    auto task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // nothing may leave a background thread
    }
    task = nullptr;  // captured values die outside the lock, before counting down
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

bool BackgroundRunner::Drain(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return queue_.empty() && running_ == 0; });
}

bool BackgroundRunner::Shutdown(std::chrono::milliseconds limit) {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  bool complete;
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    complete = idle_.wait_for(lock, limit, [this] { return queue_.empty() && running_ == 0; });
    dropped.swap(queue_);
    stop_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
  std::lock_guard lock(mutex_);
  stop_ = false;
  closing_ = false;
  return complete;
}

std::size_t BackgroundRunner::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + running_;
}

}  // namespace orv

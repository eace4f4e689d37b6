#include "background_runner.h"

#include <condition_variable>
#include <deque>
#include <system_error>

namespace orv {

struct BackgroundRunner::State {
  std::mutex mutex;
  std::condition_variable wake;    // workers: a task, or their generation ended
  std::condition_variable idle;    // Drain and Shutdown: nothing queued or running
  std::condition_variable exited;  // Shutdown: a worker left
  std::deque<std::function<void()>> queue;
  std::vector<std::thread> threads;  // of the current generation
  std::size_t generation = 0;
  std::size_t running = 0;
  std::size_t alive = 0;  // worker threads of any generation not yet ended
  bool closing = false;   // a shutdown is in progress: Post refuses

  bool isIdle() const { return queue.empty() && running == 0; }
};

BackgroundRunner::BackgroundRunner(std::size_t workers, std::size_t capacity, std::chrono::milliseconds shutdownLimit)
    : workers_(workers == 0 ? 1 : workers),
      capacity_(capacity == 0 ? 1 : capacity),
      shutdownLimit_(shutdownLimit),
      state_(std::make_shared<State>()) {}

BackgroundRunner::~BackgroundRunner() { Shutdown(); }

BackgroundRunner& BackgroundRunner::Instance() {
  static BackgroundRunner runner;
  return runner;
}

bool BackgroundRunner::Post(std::function<void()> task) {
  if (!task) return false;
  State& s = *state_;
  std::function<void()> refused;  // declared first: dies after the lock is released
  std::lock_guard lock(s.mutex);
  if (s.closing || s.queue.size() >= capacity_) return false;
  s.queue.push_back(std::move(task));
  // workers start with the first task, so loading the code starts no thread
  if (s.threads.size() < workers_ && s.threads.size() < s.queue.size() + s.running) {
    try {
      s.threads.emplace_back([state = state_, generation = s.generation] { work(state, generation); });
      ++s.alive;
    } catch (const std::system_error&) {
      // the workers there are take it; with none, it would wait forever
      if (s.threads.empty()) {
        refused = std::move(s.queue.back());
        s.queue.pop_back();
        return false;
      }
    }
  }
  s.wake.notify_one();
  return true;
}

void BackgroundRunner::work(const std::shared_ptr<State>& state, std::size_t generation) {
  State& s = *state;
  std::unique_lock lock(s.mutex);
  for (;;) {
    s.wake.wait(lock, [&] { return s.generation != generation || !s.queue.empty(); });
    if (s.generation != generation) break;
    auto task = std::move(s.queue.front());
    s.queue.pop_front();
    ++s.running;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // nothing may leave a background thread
    }
    task = nullptr;  // captured values die outside the lock, before counting down
    lock.lock();
    --s.running;
    if (s.isIdle()) s.idle.notify_all();
  }
  --s.alive;
  s.exited.notify_all();
}

bool BackgroundRunner::Drain(std::chrono::milliseconds limit) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  return s.idle.wait_for(lock, limit, [&] { return s.isIdle(); });
}

bool BackgroundRunner::Shutdown(std::chrono::milliseconds limit) {
  std::lock_guard turn(shutdownMutex_);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  State& s = *state_;
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;  // destroyed outside the lock
  bool complete;
  {
    std::unique_lock lock(s.mutex);
    s.closing = true;
    complete = s.idle.wait_until(lock, deadline, [&] { return s.isIdle(); });
    dropped.swap(s.queue);
    ++s.generation;  // the current workers leave once their task is done
    threads.swap(s.threads);
  }
  s.wake.notify_all();
  bool ended;
  {
    std::unique_lock lock(s.mutex);
    ended = s.exited.wait_until(lock, deadline, [&] { return s.alive == 0; });
  }
  for (auto& t : threads) {
    // a worker still busy at the deadline ends on its own; it holds the state
    if (ended) t.join();
    else t.detach();
  }
  dropped.clear();
  std::lock_guard lock(s.mutex);
  s.closing = false;
  return complete && ended;
}

std::size_t BackgroundRunner::Pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->queue.size() + state_->running;
}

}  // namespace orv

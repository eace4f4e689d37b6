#pragma once
// Fire-and-forget work of the domain layer (untranslated database messages,
// audit rows, e-mails, integration log rows). Callers never wait: Post hands the
// task to a few worker threads and returns at once. The runner is bounded (a
// fixed number of workers and of queued tasks; a task beyond that is refused),
// keeps count of what is queued or running, and is drained with a time limit
// before the connection manager goes away, so no task outlives it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class BackgroundRunner {
 public:
  static constexpr std::size_t kDefaultWorkers = 4;
  static constexpr std::size_t kDefaultCapacity = 512;

  explicit BackgroundRunner(std::size_t workers = kDefaultWorkers, std::size_t capacity = kDefaultCapacity);
  // Shuts down with kShutdownLimit.
  ~BackgroundRunner();
  BackgroundRunner(const BackgroundRunner&) = delete;
  BackgroundRunner& operator=(const BackgroundRunner&) = delete;

  // The process-wide runner.
  static BackgroundRunner& Instance();

  // Queues a task; false (and the task is dropped) when the queue is full, the
  // runner is shutting down or no worker thread can be started. Never throws
  // for want of threads. Whatever a task throws is swallowed.
  bool Post(std::function<void()> task);

  // Waits until nothing is queued or running, at most `limit`; true when idle.
  bool Drain(std::chrono::milliseconds limit);

  // Takes no new task, waits at most `limit` for the queue to empty, drops what
  // has not started by then and waits for the running tasks (each bounded by
  // its own connection time-outs). Afterwards the runner takes tasks again,
  // starting its workers anew. True when nothing was dropped. Not for use
  // from inside a task.
  bool Shutdown(std::chrono::milliseconds limit);

  // Tasks queued or running.
  std::size_t Pending() const;

  static constexpr std::chrono::milliseconds kShutdownLimit{10000};

 private:
  void work();

  const std::size_t workers_;
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // workers: a task or the stop flag
  std::condition_variable idle_;  // Drain: pending reached zero
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t running_ = 0;
  bool closing_ = false;  // Shutdown in progress: Post refuses
  bool stop_ = false;     // workers leave when the queue is empty
};

}  // namespace orv

#pragma once
// Fire-and-forget work of the domain layer (untranslated database messages,
// audit rows, e-mails, integration log rows). Callers never wait: Post hands the
// task to a few worker threads and returns at once. The runner is bounded (a
// fixed number of workers and of queued tasks; a task beyond that is refused),
// keeps count of what is queued or running, and is shut down with a time limit
// before the connection manager goes away.
//
// Lock discipline: one mutex guards the queue and the counters; tasks run
// outside it. The queue and the counters live in a state object the workers
// share, so a worker left running past a shutdown's limit never touches a
// runner that is gone. Each start of workers is a generation: a shutdown ends
// its generation, and a worker leaves when its own has ended, so nothing a
// later caller does can call a stopping worker back.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class BackgroundRunner {
 public:
  static constexpr std::size_t kDefaultWorkers = 4;
  static constexpr std::size_t kDefaultCapacity = 512;
  static constexpr std::chrono::milliseconds kShutdownLimit{10000};

  explicit BackgroundRunner(std::size_t workers = kDefaultWorkers, std::size_t capacity = kDefaultCapacity,
                            std::chrono::milliseconds shutdownLimit = kShutdownLimit);
  // Shuts down with its shutdown limit.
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

  // Takes no new task, waits for the queue to empty and the workers to end,
  // all within `limit`: what has not started by then is dropped, and a worker
  // still busy then is left to end on its own. Afterwards the runner takes
  // tasks again, starting its workers anew. True when nothing was dropped or
  // left running. Any number of threads may call it at once; they take turns.
  // Not for use from inside a task.
  bool Shutdown(std::chrono::milliseconds limit);
  // With the runner's own shutdown limit.
  bool Shutdown() { return Shutdown(shutdownLimit_); }

  // Tasks queued or running.
  std::size_t Pending() const;

 private:
  struct State;
  static void work(const std::shared_ptr<State>& state, std::size_t generation);

  const std::size_t workers_;
  const std::size_t capacity_;
  const std::chrono::milliseconds shutdownLimit_;
  const std::shared_ptr<State> state_;
  std::mutex shutdownMutex_;  // one shutdown at a time
};

}  // namespace orv

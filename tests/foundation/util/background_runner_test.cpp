#include "background_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orv {
namespace {

using namespace std::chrono_literals;

// A task that holds its worker until the test lets it go.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::atomic<bool> running{false};
  std::function<void()> task() {
    auto f = opened;
    return [this, f] {
      running = true;
      f.wait();
    };
  }
};

TEST(BackgroundRunner, DrainWaitsForEveryTaskAndSurvivesThrowingOnes) {
  BackgroundRunner runner(3, 100);
  std::atomic<int> done{0};
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(runner.Post([&done, i] {
      if (i % 10 == 0) throw std::runtime_error("task failure");
      ++done;
    }));
  }
  ASSERT_TRUE(runner.Drain(60s));
  EXPECT_EQ(done.load(), 45);
  EXPECT_EQ(runner.Pending(), 0u);
}

TEST(BackgroundRunner, RefusesTasksBeyondItsBoundAndDrainHonoursTheLimit) {
  BackgroundRunner runner(1, 2);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(runner.Post(gate.task()));
  while (!gate.running) std::this_thread::yield();
  // the worker is held: two tasks fit in the queue, the third is refused
  int accepted = 0;
  while (accepted < 10 && runner.Post([&done] { ++done; })) ++accepted;
  EXPECT_EQ(accepted, 2);
  EXPECT_FALSE(runner.Drain(20ms));  // the gate holds the worker
  gate.open.set_value();
  ASSERT_TRUE(runner.Drain(60s));
  EXPECT_EQ(done.load(), accepted);
}

// A deadlocked shutdown must fail the test, not hang it: it runs on a thread
// of its own, and a runner left stuck is leaked on purpose.
class ShutdownCall {
 public:
  ShutdownCall(BackgroundRunner& runner, std::chrono::milliseconds limit)
      : thread_([this, &runner, limit] { result_.set_value(runner.Shutdown(limit)); }) {}
  ~ShutdownCall() {
    if (thread_.joinable()) thread_.detach();
  }
  // The result, or nothing when the call has not returned after a minute.
  std::optional<bool> get() {
    if (future_.wait_for(60s) != std::future_status::ready) return std::nullopt;
    thread_.join();
    return future_.get();
  }

 private:
  std::promise<bool> result_;
  std::future<bool> future_ = result_.get_future();
  std::thread thread_;
};

TEST(BackgroundRunner, ShutdownDropsWhatDidNotStartAndKeepsItsTimeLimitWhileATaskHangs) {
  auto runner = std::make_unique<BackgroundRunner>(1, 10);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(runner->Post(gate.task()));
  ASSERT_TRUE(runner->Post([&done] { ++done; }));
  while (!gate.running) std::this_thread::yield();
  // the gate stays shut: the task hangs past the limit, and shutdown returns anyway
  ShutdownCall shutdown(*runner, 1ms);
  const auto result = shutdown.get();
  gate.open.set_value();
  if (!result) {
    (void)runner.release();
    FAIL() << "Shutdown did not return while a task hung";
  }
  EXPECT_FALSE(*result);
  // the busy worker ends on its own once its task does
  ASSERT_TRUE(runner->Drain(60s));
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(runner->Pending(), 0u);

  ASSERT_TRUE(runner->Post([&done] { ++done; }));
  ASSERT_TRUE(runner->Drain(60s));
  EXPECT_EQ(done.load(), 1);
  EXPECT_TRUE(runner->Shutdown(60s));
}

TEST(BackgroundRunner, ASecondShutdownWhileTheFirstWaitsForItsWorkerCallsNothingBack) {
  // The first call has stopped the worker held by the gate and dropped the
  // queue; the second comes before that worker wakes. Neither may undo the
  // other's stop, or the first waits for a worker that never leaves.
  auto runner = std::make_unique<BackgroundRunner>(1, 10);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(runner->Post(gate.task()));
  ASSERT_TRUE(runner->Post([&done] { ++done; }));
  while (!gate.running) std::this_thread::yield();
  ShutdownCall first(*runner, 1ms);
  // once the queued task is dropped only the held one is pending
  while (runner->Pending() != 1) std::this_thread::yield();
  ShutdownCall second(*runner, 1ms);
  const auto secondResult = second.get();
  gate.open.set_value();
  const auto firstResult = first.get();
  if (!firstResult || !secondResult) {
    (void)runner.release();
    FAIL() << "a shutdown deadlocked";
  }
  ASSERT_TRUE(runner->Drain(60s));
  EXPECT_EQ(done.load(), 0);
  ASSERT_TRUE(runner->Post([&done] { ++done; }));
  ASSERT_TRUE(runner->Drain(60s));
  EXPECT_EQ(done.load(), 1);
  EXPECT_TRUE(runner->Shutdown(60s));
}

TEST(BackgroundRunner, ManyShutdownsAtOnceAllReturnAndTheRunnerWorksAfter) {
  auto runner = std::make_unique<BackgroundRunner>(3, 100);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(runner->Post(gate.task()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(runner->Post([&done] { ++done; }));
  while (!gate.running) std::this_thread::yield();
  std::vector<std::unique_ptr<ShutdownCall>> calls;
  for (int i = 0; i < 8; ++i) calls.push_back(std::make_unique<ShutdownCall>(*runner, 60s));
  gate.open.set_value();
  bool allReturned = true;
  for (auto& c : calls) allReturned = c->get().has_value() && allReturned;
  if (!allReturned) {
    (void)runner.release();
    FAIL() << "a shutdown deadlocked";
  }
  // with a minute each, everything queued ran before the workers stopped
  EXPECT_EQ(done.load(), 20);
  ASSERT_TRUE(runner->Post([&done] { ++done; }));
  ASSERT_TRUE(runner->Drain(60s));
  EXPECT_EQ(done.load(), 21);
}

TEST(BackgroundRunner, ARunnerDestroyedWhileATaskHangsLeavesItsWorkerToEndOnItsOwn) {
  Gate gate;
  std::promise<void> finished;
  auto held = gate.task();
  {
    BackgroundRunner runner(1, 10, 1ms);
    ASSERT_TRUE(runner.Post([&] {
      held();
      finished.set_value();
    }));
    while (!gate.running) std::this_thread::yield();
  }
  // the worker outlived its runner; it ends without touching it
  gate.open.set_value();
  finished.get_future().wait();
}

}  // namespace
}  // namespace orv

#include "background_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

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

TEST(BackgroundRunner, ShutdownDropsWhatDidNotStartWaitsForTheRestAndRunsAgainAfter) {
  BackgroundRunner runner(1, 10);
  Gate gate;
  std::atomic<int> done{0};
  ASSERT_TRUE(runner.Post(gate.task()));
  ASSERT_TRUE(runner.Post([&done] { ++done; }));
  while (!gate.running) std::this_thread::yield();
  auto shutdown = std::async(std::launch::async, [&] { return runner.Shutdown(1ms); });
  // once the queued task is dropped only the held one is pending
  while (runner.Pending() != 1) std::this_thread::yield();
  gate.open.set_value();
  EXPECT_FALSE(shutdown.get());
  EXPECT_EQ(done.load(), 0);
  EXPECT_EQ(runner.Pending(), 0u);

  ASSERT_TRUE(runner.Post([&done] { ++done; }));
  ASSERT_TRUE(runner.Drain(60s));
  EXPECT_EQ(done.load(), 1);
}

}  // namespace
}  // namespace orv

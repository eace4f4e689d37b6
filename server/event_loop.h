#pragma once
// The service's main loop: the timers of the process (integration pass, daily
// update, synchronisation passes) all fire on the thread that runs the loop,
// one pass at a time, and the process's control signals are taken there too.
// A pass that throws is logged and its timer keeps running.
//
// Time comes from the process clock (date_time.h), so tests drive the loop
// with a clock of their own and RunDue instead of waiting.
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class EventLoop;

// A timer of the loop. Enabled may be switched from any thread; the pass
// itself always runs on the loop's thread.
class TTimer {
 public:
  TTimer(EventLoop& loop, std::string name, std::chrono::milliseconds interval, std::function<void()> onTimer);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  const std::string& Name() const { return name_; }
  std::chrono::milliseconds Interval() const { return interval_; }
  bool Enabled() const { return enabled_.load(); }
  // Switching on starts a new interval from now.
  void SetEnabled(bool value);

 private:
  friend class EventLoop;
  EventLoop& loop_;
  std::string name_;
  std::chrono::milliseconds interval_;
  std::function<void()> onTimer_;
  std::atomic<bool> enabled_{false};
  std::atomic<std::int64_t> dueMs_{0};  // clock milliseconds of the next tick
};

class EventLoop {
 public:
  // `logError` receives the text of an exception that escaped a pass.
  explicit EventLoop(std::function<void(const std::string&)> logError);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Takes the signal on the loop's thread: its handler runs between passes.
  // The signal is blocked in the calling thread (and the threads it starts
  // afterwards), so call this before any other thread exists. A signal
  // marked `stopsPasses` (once marked, it stays so) also makes StopPending
  // true while it waits.
  void OnSignal(int signal, std::function<void()> handler, bool stopsPasses = false);
  // True after Quit, or while a stopping signal waits to be taken: a long
  // pass asks it between its steps and while it waits on the network, and
  // ends early so the signal's handler runs at once. Loop thread only.
  bool StopPending() const;

  // Runs the timers that are due, each at most once, in the order they were
  // made; then the signals that are pending. Returns how many passes ran.
  int RunDue();
  // Loops until Quit: waits for the next due timer or a signal.
  void Run();
  // Ends Run after the pass in progress; callable from any thread and from a
  // signal handler of the loop.
  void Quit();
  bool Quitting() const { return quit_.load(); }

 private:
  friend class TTimer;
  void Add(TTimer* timer);
  void Remove(TTimer* timer);
  int RunPendingSignals();
  std::int64_t NextDueMs();

  std::function<void(const std::string&)> logError_;
  std::mutex mutex_;  // guards timers_
  std::vector<TTimer*> timers_;
  std::map<int, std::function<void()>> signals_;
  sigset_t signalSet_;
  sigset_t stopSet_;
  std::atomic<bool> quit_{false};
};

}  // namespace orv

#pragma once
// Cancels a database call that runs past its time limit. Firebird 3 has no
// statement time-out of its own; the client's cancel call (fb_cancel_raise)
// made from another thread ends the call in progress on an attachment with
// "operation was cancelled", and the attachment stays usable.
//
// One thread serves the process. It starts with the first watched call, sleeps
// until the earliest deadline and is joined when the process ends.
//
// Lock discipline: one mutex guards the deadlines. The cancel call itself runs
// outside it, so a slow cancel never holds up other calls; a Guard that ends
// while its cancel is under way waits for it, so the attachment is never
// cancelled after its owner moved on.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace Firebird {
class IAttachment;
}

namespace orv::fb {

class StatementWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  static StatementWatchdog& instance();

  // Watches one call on an attachment for as long as it lives; a limit of
  // zero or less watches nothing.
  class Guard {
   public:
    Guard(Firebird::IAttachment* attachment, std::chrono::milliseconds limit);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // True when the limit was reached and the call was cancelled.
    bool fired() const;

   private:
    friend class StatementWatchdog;
    Firebird::IAttachment* attachment_;
    StatementWatchdog* watchdog_ = nullptr;
    std::multimap<Clock::time_point, Guard*>::iterator at_;
    bool watched_ = false;     // still in the deadlines
    bool cancelling_ = false;  // the watchdog is in the cancel call
    bool fired_ = false;
  };

  StatementWatchdog() = default;
  ~StatementWatchdog();
  StatementWatchdog(const StatementWatchdog&) = delete;
  StatementWatchdog& operator=(const StatementWatchdog&) = delete;

 private:
  void watch(Guard& guard, Clock::time_point deadline);
  void unwatch(Guard& guard);
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;       // a new earliest deadline, or stop
  std::condition_variable cancelled_;  // a cancel call ended
  std::multimap<Clock::time_point, Guard*> deadlines_;
  // When the sleeping thread wakes on its own; a new deadline before it wakes it.
  Clock::time_point sleepsUntil_ = Clock::time_point::min();
  std::thread thread_;
  bool stop_ = false;
};

}  // namespace orv::fb

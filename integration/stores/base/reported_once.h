#pragma once
// What has been reported in this run of the service, so that a failure that
// comes back every pass (an order refused for the same reason) writes one row
// per run instead of one a pass. The owner lives as long as the run (the pass
// object) and lends it to the short-lived objects that report. Safe to share
// between threads. The memory is bounded: past the limit it starts again, so
// a failure may then be reported once more.
#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace orv {

class ReportedOnce {
 public:
  explicit ReportedOnce(std::size_t limit = 100000) : limit_(limit) {}

  // True the first time a key is given (report it), false afterwards.
  bool First(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (keys_.contains(key)) return false;
    if (keys_.size() >= limit_) keys_.clear();
    keys_.insert(key);
    return true;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
  std::size_t limit_;
};

}  // namespace orv

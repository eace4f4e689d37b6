#pragma once
// One process-wide object the service installs at start (the integration's
// records, its quote saving): any thread may read it, and a reader keeps the
// object it got alive for as long as it uses it.
#include <memory>
#include <mutex>

namespace orv {

template <class T>
class TProcessSlot {
 public:
  void Set(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::shared_ptr<T> Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

}  // namespace orv

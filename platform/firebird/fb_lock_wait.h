#pragma once
// Whether the transactions a thread begins wait for a row another holds.

namespace orv::fb {

// While it lives, the transactions this thread begins (Connection::begin)
// wait for a row another transaction holds, up to their lock time-out, or,
// with `wait` false, do not wait and meet the lock conflict at once: a caller
// that may not keep its worker while a row stays held tries first this way.
// Scopes nest.
class LockWaitScope {
 public:
  explicit LockWaitScope(bool wait);
  ~LockWaitScope();
  LockWaitScope(const LockWaitScope&) = delete;
  LockWaitScope& operator=(const LockWaitScope&) = delete;

 private:
  bool previous_;
};

}  // namespace orv::fb

#pragma once
// Whether the transactions a thread begins wait for a row another holds, and
// until when the calls a thread makes may run.
#include <chrono>
#include <optional>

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

// While it lives, every call this thread makes on a connection (a statement,
// a fetch, the start of a transaction, a row lock waited for inside them) is
// cancelled at `deadline` when that comes before the connection's statement
// time-out: one deadline for a caller's whole operation. A commit or a
// rollback is never cut. The call fails with the database's "operation was
// cancelled", told as past the deadline of its operation. Scopes nest; the
// earlier deadline holds.
class CallDeadlineScope {
 public:
  explicit CallDeadlineScope(std::chrono::steady_clock::time_point deadline);
  ~CallDeadlineScope();
  CallDeadlineScope(const CallDeadlineScope&) = delete;
  CallDeadlineScope& operator=(const CallDeadlineScope&) = delete;

 private:
  std::optional<std::chrono::steady_clock::time_point> previous_;
};

}  // namespace orv::fb

#pragma once
// Row locks held by another transaction: what a writer that met one does.
#include <exception>

namespace orv {

// A transaction that met another's row lock (or ran into the lock time-out
// waiting for it) is tried this often in all.
inline constexpr int kLockAttempts = 3;

// Whether the failure is the database's lock conflict, deadlock, update
// conflict or lock time-out.
bool IsLockConflict(std::exception_ptr failure);

// Runs `body` again while it fails with a lock conflict, kLockAttempts times
// in all; each run must begin its own transaction. The last failure goes on
// to the caller.
template <class Body>
auto RunWithLockRetries(Body&& body) -> decltype(body()) {
  for (int attempt = 1;; ++attempt) {
    try {
      return body();
    } catch (...) {
      if (attempt >= kLockAttempts || !IsLockConflict(std::current_exception())) throw;
    }
  }
}

}  // namespace orv

#pragma once
// Row locks held by another transaction: what a writer that met one does.
#include <exception>

namespace orv {

// A transaction that met another's row lock and gave up waiting (the lock
// time-out, or a no-wait transaction) is tried this often in all.
inline constexpr int kLockAttempts = 3;

// A transaction that waited for another writer of its row until that one
// ended meets an update conflict: the other writer got through, so the next
// attempt usually does too. Many writers of one row at once get through one
// at a time: such conflicts are counted apart, up to this bound.
inline constexpr int kConflictAttempts = 32;

// Whether the failure is the database's lock conflict, deadlock, update
// conflict or lock time-out.
bool IsLockConflict(std::exception_ptr failure);

// The attempts of one write that may meet other writers' rows.
class TLockAttempts {
 public:
  // Whether the write that just failed with `failure` runs again (in a new
  // transaction): a lock conflict, while its kind's attempts last.
  bool Again(std::exception_ptr failure);

  // The runs that failed on a lock conflict so far.
  int Runs() const { return FHeld + FEnded; }

 private:
  int FHeld = 0;   // runs that ended on a row still held
  int FEnded = 0;  // runs that ended on a writer that got through first
};

// Runs `body` again while it fails with a lock conflict, as TLockAttempts
// allows; each run must begin its own transaction. The last failure goes on
// to the caller.
template <class Body>
auto RunWithLockRetries(Body&& body) -> decltype(body()) {
  TLockAttempts attempts;
  for (;;) {
    try {
      return body();
    } catch (...) {
      if (!attempts.Again(std::current_exception())) throw;
    }
  }
}

}  // namespace orv

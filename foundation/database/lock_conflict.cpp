#include "lock_conflict.h"

#include <ibase.h>

#include "fb_error.h"

namespace orv {

bool IsLockConflict(std::exception_ptr failure) {
  if (!failure) return false;
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const fb::FbError& error) {
    return error.kind() == fb::ErrorKind::LockConflict;
  } catch (...) {
    return false;
  }
}

bool TLockAttempts::Again(std::exception_ptr failure) {
  if (!IsLockConflict(failure)) return false;
  bool held = false;
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const fb::FbError& error) {
    held = error.hasCode(isc_lock_timeout) || error.hasCode(isc_lock_conflict);
  } catch (...) {
  }
  if (held) return ++FHeld < kLockAttempts;
  return ++FEnded < kConflictAttempts;
}

}  // namespace orv

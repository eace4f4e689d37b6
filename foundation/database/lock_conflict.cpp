#include "lock_conflict.h"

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

}  // namespace orv

/*
 * Puts a user model back to an unsaved, active account.
 */
#include "model_user.h"

namespace orv {

void TOrvModelUser::Clear() {
  TOrvModelBaseObject::Clear();
  ResetOwnFields();
  Id = -1;
  Active = true;
}

}  // namespace orv

/*
 * One Clear serves branches and salesmen, clearing the person in place.
 */
#include "model_person_roles.h"

namespace orv {

void TOrvModelPersonRole::Clear() {
  TOrvBaseObjectIntegration::Clear();
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv

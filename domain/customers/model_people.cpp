/*
 * Resets a person and the short person entries used in lists.
 */
#include "model_people.h"

namespace orv {

void TOrvModelBasicPerson::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

void TOrvModelPeople::Clear() {
  TOrvModelBaseObject::Clear();
  // A reused person keeps the previous flag until it is set again.
  ClearOwnFieldsExcept(OptanteSimplesNacional);
  Id = -1;
  KindPerson = 1;
  Nationality = 1;
  Active = true;
}

}  // namespace orv

/*
 * Resets a city with its state and country; ClearOwnFields passes the call one level up each time.
 */
#include "model_city.h"

namespace orv {

void TOrvModelCountry::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
  Ddi = 55;
}

void TOrvModelState::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

void TOrvModelCity::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
  Code = -1;
}

}  // namespace orv

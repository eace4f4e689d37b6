/*
 * Resets the user document and its settings, and copies settings between objects.
 */
#include "model_user_current.h"

namespace orv {

void TOrvModelUserSettings::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  // Must follow the general reset, so that the "not set" mark is the value that remains; 0 would
  // read as a real number of days.
  DaysOfDeliveryDate = -1;
}

void TOrvModelUserSettings::Copy(TOrvModelUserSettings* Dest) const {
  if (!Dest) return;
  Dest->ManagerDeliveryDate = ManagerDeliveryDate;
  Dest->DaysOfDeliveryDate = DaysOfDeliveryDate;
  Dest->InitialDiscount = InitialDiscount;
  Dest->FinalDiscount = FinalDiscount;
  Dest->ManagerUpdateCustomer = ManagerUpdateCustomer;
  Dest->ChangeUnitValue = ChangeUnitValue;
}

void TOrvModelUserCurrent::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  // A cleared document holds -1, while a newly built one starts with 0.
  UserID = -1;
}

}  // namespace orv

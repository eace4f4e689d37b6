/*
 * Resets a person's details level by level: the parent's Clear runs first, then the class wipes
 * its own fields. Setting a street number also normalises it.
 */
#include "model_people_details.h"

#include "text_utils.h"

namespace orv {

void TOrvModelPeopleBase::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  PeopleID = -1;
}

void TOrvModelPeopleOrderBy::Clear() {
  TOrvModelPeopleBase::Clear();
  // Covers OrderBy only, so the parent's PeopleID of -1 stands.
  ClearOwnFields();
  OrderBy = 1;
}

void TOrvModelPeopleWeb::Clear() {
  TOrvModelPeopleOrderBy::Clear();
  ClearOwnFields();
}

void TOrvModelPeoplePhone::Clear() {
  TOrvModelPeopleOrderBy::Clear();
  ClearOwnFields();
}

void TOrvModelPeopleEmail::Clear() {
  TOrvModelPeopleOrderBy::Clear();
  ClearOwnFields();
}

void TOrvModelPeopleContact::Clear() {
  TOrvModelPeopleOrderBy::Clear();
  ClearOwnFields();
}

void TOrvModelPeopleNote::Clear() {
  TOrvModelPeopleOrderBy::Clear();
  ClearOwnFields();
}

void TOrvModelPeopleAddress::SetStreetNumber(std::string_view value) {
  const std::string_view number = Trim(value);
  // " 12 " is stored as "12", and "  " as "S/N".
  StreetNumber = number.empty() ? "S/N" : std::string(number);
}

void TOrvModelPeopleAddress::Clear() {
  TOrvModelPeopleBase::Clear();
  // Bypasses the setter, leaving StreetNumber empty, not "S/N".
  ClearOwnFields();
}

}  // namespace orv

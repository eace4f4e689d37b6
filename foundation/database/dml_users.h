#pragma once
// Table-write class of USERS (key USR_ID, given by the database when an insert
// supplies none) and its value holder.
#include <cstdint>
#include <string>

#include "dml_base.h"

namespace orv {

class TOrvDMLUsersValues : public TOrvDMLValuesBase {
 public:
  std::int64_t USR_ID() const { return FUSR_ID; }
  const std::string& USR_NAME() const { return FUSR_NAME; }
  const std::string& USR_LOGIN() const { return FUSR_LOGIN; }
  const std::string& USR_PWS() const { return FUSR_PWS; }
  bool USR_ACTIVE() const { return FUSR_ACTIVE; }

  void SetUSR_ID(std::int64_t value) { FUSR_ID = value; }
  void SetUSR_NAME(std::string_view value) { FUSR_NAME = TruncateText(value, 60); }
  void SetUSR_LOGIN(std::string_view value) { FUSR_LOGIN = TruncateText(value, 140); }
  void SetUSR_PWS(std::string_view value) { FUSR_PWS = TruncateText(value, 140); }
  void SetUSR_ACTIVE(bool value) { FUSR_ACTIVE = value; }

 private:
  std::int64_t FUSR_ID = 0;
  std::string FUSR_NAME;
  std::string FUSR_LOGIN;
  std::string FUSR_PWS;
  bool FUSR_ACTIVE = false;
};

class TOrvDMLUsers : public TOrvDMLBase {
 public:
  using TOrvDMLBase::TOrvDMLBase;

  // A negative key leaves it to the database; the key written comes back into
  // the holder (-1 when the insert failed).
  bool Insert(TOrvDMLUsersValues& values, bool isUpdateOrInsert);
  bool Update(const TOrvDMLUsersValues& values);
  bool Delete(const TOrvDMLUsersValues& values);
  // Copies name, login, password hash and active flag of the row into values.
  bool Select(TOrvDMLUsersValues& values);
};

}  // namespace orv

#pragma once
// The login's look-ups of USUARIOS_TOKEN and USUARIOS. The token, the login
// name and the device texts reach the statements only through the literal
// helpers; none of them is ever logged.
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

// The sales-app user (ORVREP 1), not blocked (BLOQUEADO other than "S",
// null included), owning an access token; 0 when none.
class TOrvQryUserToken : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetACCESS_TOKEN(std::string_view value);  // trimmed
  // Builds the statement and runs it: True when it gave a row; a failure is
  // thrown, never read as "no row".
  bool OpenOrThrow();

  std::int32_t GetUSUARIO() const { return FieldAsIntegerOrZero(Fields(0)); }

 protected:
  void BuildSQL() override;

 private:
  std::string FACCESS_TOKEN;
};

namespace user_token {

// The user of a login name who is not blocked (BLOQUEADO other than "S",
// null included), with the digest of his stored password.
// (The domain's TOrvQryUserLogin compares the password in the statement; this
// one hands the digest back for the login to compare.)
class TOrvQryUserLogin : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetUSER_NAME(std::string_view value);  // upper-cased, then trimmed
  // Builds the statement and runs it: True when it gave a row; a failure is
  // thrown, never read as "no row".
  bool OpenOrThrow();

  std::int32_t GetUSUARIO() const { return FieldAsIntegerOrZero(Fields(0)); }
  // Lower-case hex SHA-256 of SENHA trimmed and upper-cased (that of an empty
  // text without a row).
  std::string GetPWS() const;
  // A row with a stored password that is not blank.
  bool HasPassword() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FUSER_NAME;
};

}  // namespace user_token
}  // namespace orv

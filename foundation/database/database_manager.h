#pragma once
// The single source of the domain layer's database connections. Each request
// builds a new connection from "ConfigDB/OrvMainDB.cfg", read again every
// time, and the caller owns it alone; underneath, an attachment let go is kept
// for the next connection with exactly the same parameters (see
// fb::AttachmentPool and the file's Pool settings), so an edit of the file
// takes effect at the next connection. "ConfigDB/OrvUsersDB.cfg",
// when present at start, switches the translation of database messages on and
// receives the records of untranslated ones; "ConfigDB/OrvDriversDB.cfg" may
// name the client library. The program never writes these files.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orv_connection.h"
#include "orv_query.h"

namespace orv {

class TDmdManagerConn {
 public:
  static constexpr const char* ConnDefMainName = "CnxDB_Main";
  static constexpr const char* ConnDefUsersName = "CnxDB_Users";

  // Creates the process's module (start-up, after the working folders). A main
  // file that cannot be read is kept in LoadError, for the program to tell;
  // every request for a connection then fails with the file error.
  static void CreateInstance();
  // Drains the background runner (with its time limit), frees the module and
  // closes the attachments kept for reuse.
  static void ReleaseInstance();
  // The module, or nullptr before CreateInstance.
  static std::shared_ptr<const TDmdManagerConn> Instance();

  // New connections, not attached yet, both built from OrvMainDB.cfg; throw
  // std::runtime_error when the file cannot be read.
  std::unique_ptr<TOrvConnection> AcquireConnMain() const;
  std::unique_ptr<TOrvConnection> AcquireConnUsers() const;
  static void ReleaseConnection(std::unique_ptr<TOrvConnection>& connection) { connection.reset(); }

  // The lines of OrvUsersDB.cfg as read at start; nothing when it was missing.
  const std::optional<std::vector<std::string>>& ParamsUsers() const { return FParamsUsers; }
  bool IsActiveConnectionUsers() const { return FIsActiveConnectionUsers; }
  const std::string& LoadError() const { return FLoadError; }

  // The first password of the default administrator: DefaultAdminPassword in
  // OrvMainDB.cfg as read at start, kDefaultAdminPassword when the file has
  // none (TOrvDAOUsers::SetUserDefault creates the account with it).
  std::string DefaultAdminPassword() const;
  static constexpr const char* kDefaultAdminPassword = "QORTH";

  static std::string GetConfigDBMain();
  static std::string GetConfigDBUsers();
  static std::string GetConfigDBDrivers();

 private:
  struct Key {};  // only CreateInstance makes the module

 public:
  explicit TDmdManagerConn(Key);

 private:
  void LoadConnectionDefs();
  void LoadDriverConfig();
  std::unique_ptr<TOrvConnection> CreateConnection(const std::string& defName) const;

  std::optional<std::vector<std::string>> FParamsUsers;
  std::vector<std::string> FParamsMain;
  bool FIsActiveConnectionUsers = false;
  std::string FClientLibrary;
  std::string FLoadError;
};

// The facade every caller uses.
class TOrvDatabaseManager {
 public:
  // A new connection; the caller owns it. Throws std::runtime_error without the
  // module or when OrvMainDB.cfg cannot be read.
  static std::unique_ptr<TOrvConnection> NewConnectionMain();
  // A new connection lent to proc and freed afterwards, also when proc throws.
  static void NewConnectionMain(const std::function<void(TOrvConnection&)>& proc);
  // One transaction on a new connection lent to body: committed when body
  // returns; rolled back, and the failure going on to the caller, when it
  // throws.
  static void InNewTransaction(const std::function<void(TOrvConnection&)>& body);
  // Built from OrvMainDB.cfg too: it reaches the main database.
  static std::unique_ptr<TOrvConnection> NewConnectionUsers();
  static void ReleaseConnection(std::unique_ptr<TOrvConnection>& connection) { connection.reset(); }
  // A copy of the users parameter lines; nothing when the file was missing.
  static std::optional<std::vector<std::string>> ParamsUsers();
  static bool IsActiveConnectionUsers();
};

// One statement on a connection of its own. A blank text does nothing and
// gives the empty result; a file error reaches the caller.

// True when the statement ran and committed; False (after a rollback) when it
// failed. Failing to attach or to begin the transaction reaches the caller.
bool ExecuteSQL(const std::string& sql);
// First column of the first row; 0 for no row, null or any failure.
std::int32_t SelectInteger(const std::string& sql);
// First column of the first row, trimmed; empty for no row or any failure.
std::string SelectString(const std::string& sql);
// The same reads for a caller that must tell a failure from a zero or an
// empty text: nothing when the statement failed (or was blank).
std::optional<std::int32_t> TrySelectInteger(const std::string& sql);
std::optional<std::string> TrySelectString(const std::string& sql);
// Opens the select and calls proc once with it; False on any failure, one
// raised by proc included.
bool SelectDataSet(const std::string& sql, const std::function<void(TOrvQuery&)>& proc);

// First column of the first row as an integer (0 for none); errors reach the
// caller. The application server's order import uses it.
std::int32_t QueryInteger(const std::string& sql);

}  // namespace orv

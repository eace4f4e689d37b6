#pragma once
// A domain-layer world for one test: a temporary program folder (AppFolder),
// a main and (optionally) a users database, the parameter files in ConfigDB,
// and the connection manager created over them. Everything goes away with
// the object, background work drained first.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "test_database.h"

namespace orv::test {

class DomainTestEnv {
 public:
  // The main database from mainScript; a users database from usersScript
  // unless withUsers is false (then there is no OrvUsersDB.cfg).
  explicit DomainTestEnv(std::string_view mainScript, bool withUsers = true, std::string_view usersScript = {});
  // The main database on a Firebird server ("host/port" in server.database,
  // see serverParams()), for tests of concurrent connections; no users database.
  DomainTestEnv(const fb::ConnectionParams& server, std::string_view mainScript);
  ~DomainTestEnv();
  DomainTestEnv(const DomainTestEnv&) = delete;
  DomainTestEnv& operator=(const DomainTestEnv&) = delete;

  const TestDatabase& main() const { return *main_; }
  const TestDatabase* users() const { return users_.get(); }
  // The program folder, ending in '/'.
  std::string appFolder() const;

  // A parameter file in the documented form (DriverID, Database, User_Name,
  // Password, CharacterSet, SQLDialect).
  static void writeParamFile(const std::string& path, const fb::ConnectionParams& params);
  std::string configFile(std::string_view name) const;

  // Creates the connection manager again (after files changed at "start").
  void restartManager();

  // Waits for the background runner; fails the test when it does not drain.
  static void drainBackground();

  // Names of the "LogDB_" files in Logs, sorted.
  std::vector<std::string> logFiles() const;
  std::string readLog(const std::string& name) const;

  // One integer or text of the first row of a select on a database.
  static long long queryInt(const TestDatabase& db, std::string_view sql);
  static std::string queryText(const TestDatabase& db, std::string_view sql);

 private:
  DomainTestEnv(std::unique_ptr<TestDatabase> main, std::unique_ptr<TestDatabase> users);

  std::unique_ptr<TempDir> app_;
  std::unique_ptr<TestDatabase> main_;
  std::unique_ptr<TestDatabase> users_;
};

}  // namespace orv::test

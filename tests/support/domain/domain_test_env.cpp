/*
 * Sets up and takes down the surroundings a domain test runs in, and reads back what the tested
 * code left in the databases and logs. The program folder and the connection manager are shared by
 * the whole process, so only one of these objects should live at a time. The manager is created
 * after the parameter files are written and released before the databases go.
 */
#include "domain_test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_paths.h"
#include "background_runner.h"
#include "database_manager.h"
#include "lib_directories.h"

namespace orv::test {
namespace fs = std::filesystem;

DomainTestEnv::DomainTestEnv(std::string_view mainScript, bool withUsers, std::string_view usersScript)
    : DomainTestEnv(std::make_unique<TestDatabase>(mainScript),
                    withUsers ? std::make_unique<TestDatabase>(usersScript) : nullptr) {}

DomainTestEnv::DomainTestEnv(const fb::ConnectionParams& server, std::string_view mainScript)
    : DomainTestEnv(std::make_unique<TestDatabase>(server, mainScript), nullptr) {}

// The order matters: the folder is set before the directories are initialised and paths used, and
// a file stream creates no missing folder, so ConfigDB must exist before the files are written.
DomainTestEnv::DomainTestEnv(std::unique_ptr<TestDatabase> main, std::unique_ptr<TestDatabase> users)
    : app_(std::make_unique<TempDir>("orvapp")), main_(std::move(main)), users_(std::move(users)) {
  SetAppFolder(app_->path());
  TORVLibDirectories::Init();
  writeParamFile(configFile("OrvMainDB.cfg"), main_->params());
  if (users_) writeParamFile(configFile("OrvUsersDB.cfg"), users_->params());
  TDmdManagerConn::CreateInstance();
}

// The members are destroyed after this body, in reverse order: databases first, the temporary
// folder last.
DomainTestEnv::~DomainTestEnv() {
  TDmdManagerConn::ReleaseInstance();
  SetAppFolder("");
}

std::string DomainTestEnv::appFolder() const { return app_->path() + "/"; }

std::string DomainTestEnv::configFile(std::string_view name) const { return appFolder() + "ConfigDB/" + std::string(name); }

void DomainTestEnv::writeParamFile(const std::string& path, const fb::ConnectionParams& p) {
  std::ofstream out(path, std::ios::trunc);
  out << "DriverID=FB\n"
      << "Database=" << p.database << "\n"
      << "User_Name=" << p.user << "\n"
      << "Password=" << p.password << "\n"
      << "CharacterSet=" << p.charset << "\n"
      << "SQLDialect=" << p.dialect << "\n";
}

void DomainTestEnv::restartManager() {
  TDmdManagerConn::ReleaseInstance();
  TDmdManagerConn::CreateInstance();
}

// ASSERT_TRUE returns from this function only, so the calling test carries on after a failure
// unless it checks for one.
void DomainTestEnv::drainBackground() {
  ASSERT_TRUE(BackgroundRunner::Instance().Drain(std::chrono::seconds(60))) << "background work did not drain";
}

std::vector<std::string> DomainTestEnv::logFiles() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a missing Logs folder gives an empty list instead of an exception.
  for (const auto& e : fs::directory_iterator(appFolder() + "Logs", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("LogDB_", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as empty text.
std::string DomainTestEnv::readLog(const std::string& name) const {
  std::ifstream in(appFolder() + "Logs/" + name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens its own connection, so it sees only committed work. No row gives -1, which a stored -1
// would look the same as.
long long DomainTestEnv::queryInt(const TestDatabase& db, std::string_view sql) {
  auto conn = db.connect();
  auto tx = conn->begin();
  fb::Statement st(*tx, sql);
  auto rs = st.open();
  return rs->next() ? rs->getInt64(0) : -1;
}

std::string DomainTestEnv::queryText(const TestDatabase& db, std::string_view sql) {
  auto conn = db.connect();
  auto tx = conn->begin();
  fb::Statement st(*tx, sql);
  auto rs = st.open();
  return rs->next() ? rs->getString(0) : std::string();
}

}  // namespace orv::test

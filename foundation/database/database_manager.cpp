/*
 * Reads the connection files under ConfigDB into one shared, constant module and builds
 * connections from it. A request made through TOrvDatabaseManager takes the module by shared
 * pointer, has it parse the main file anew and hands the caller a TOrvConnection to own. The
 * statement helpers further down use that same route for a connection of their own, run one
 * statement and let the connection go as they return. CreateInstance has to come first: without
 * the module a request for a connection throws.
 */
#include "database_manager.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "app_paths.h"
#include "background_runner.h"
#include "fb_pool.h"
#include "orv_command.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

// Guards the pointer g_instance alone. The module is const once published, so whoever holds a copy
// of the pointer reads it without the lock.
std::mutex g_mutex;
std::shared_ptr<const TDmdManagerConn> g_instance;

std::string configDbFolder() { return AppFolder() + "ConfigDB"; }

// Tells whether the file can be opened for reading: one that exists but cannot be read counts as
// missing, and the optional files are then passed over without a load error.
bool fileExists(const std::string& path) {
  std::ifstream in(path);
  return in.good();
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Cannot open file \"" + path + "\": " + std::strerror(errno));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // A file saved with CRLF line ends leaves the '\r' on each line getline gives.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}


// The caller's copy of the pointer keeps the module alive until its connection is built, even when
// ReleaseInstance drops g_instance meanwhile.
std::shared_ptr<const TDmdManagerConn> requireInstance() {
  auto m = TDmdManagerConn::Instance();
  if (!m) throw std::runtime_error("the connection manager has not been created");
  return m;
}

}  // namespace

// ---------------------------------------------------------------------------
// TDmdManagerConn

TDmdManagerConn::TDmdManagerConn(Key) {
  FIsActiveConnectionUsers = false;
  LoadConnectionDefs();
}

void TDmdManagerConn::CreateInstance() {
  // a load error is kept (LoadError) for the program to tell in its own words
  auto created = std::make_shared<const TDmdManagerConn>(Key{});
  // The files were read before the lock is taken, so Instance() never waits on the disk. A second
  // call replaces the module, and holders of the former one keep it until they let go.
  std::lock_guard lock(g_mutex);
  g_instance = std::move(created);
}

void TDmdManagerConn::ReleaseInstance() {
  // background tasks connect through the module: they end first
  BackgroundRunner::Instance().Shutdown();
  {
    std::lock_guard lock(g_mutex);
    g_instance.reset();
  }
  // attachments kept for reuse end with the module, while the client library is still there
  fb::AttachmentPool::process()->closeAll();
}

std::shared_ptr<const TDmdManagerConn> TDmdManagerConn::Instance() {
  std::lock_guard lock(g_mutex);
  return g_instance;
}

std::string TDmdManagerConn::GetConfigDBMain() { return configDbFolder() + "/OrvMainDB.cfg"; }
std::string TDmdManagerConn::GetConfigDBUsers() { return configDbFolder() + "/OrvUsersDB.cfg"; }
std::string TDmdManagerConn::GetConfigDBDrivers() { return configDbFolder() + "/OrvDriversDB.cfg"; }

// Joins the two values into the client library's path: VendorHome=/opt/fb with
// VendorLib=libfbclient.so gives /opt/fb/libfbclient.so. A VendorLib alone is used as written, and
// a VendorHome alone gives nothing.
void TDmdManagerConn::LoadDriverConfig() {
  const std::string path = GetConfigDBDrivers();
  if (!fileExists(path)) return;
  // [FB] VendorHome and VendorLib
  std::string home, lib;
  bool inFb = false;
  for (const auto& raw : readLines(path)) {
    const std::string line = TrimText(raw);
    if (!line.empty() && line.front() == '[' && line.back() == ']') {
      // Every section header sets the flag again, so keys of the same name under another section
      // are not taken.
      inFb = SameText(TrimText(line.substr(1, line.size() - 2)), "FB");
      continue;
    }
    const auto eq = line.find('=');
    if (!inFb || eq == std::string::npos) continue;
    const std::string key = TrimText(line.substr(0, eq));
    if (SameText(key, "VendorHome")) home = TrimText(line.substr(eq + 1));
    else if (SameText(key, "VendorLib")) lib = TrimText(line.substr(eq + 1));
  }
  if (!home.empty() && !lib.empty() && home.back() != '/') home += '/';
  FClientLibrary = lib.empty() ? std::string() : home + lib;
}

// The main file comes last, so when it cannot be read the client library and the users lines are
// already in place. A failure on an earlier file skips those after it and leaves FParamsMain
// empty.
void TDmdManagerConn::LoadConnectionDefs() {
  try {
    LoadDriverConfig();
    const std::string users = GetConfigDBUsers();
    if (fileExists(users)) {
      FParamsUsers = readLines(users);
      FIsActiveConnectionUsers = true;
    }
    FParamsMain = readLines(GetConfigDBMain());
  } catch (const std::exception& e) {
    FLoadError = e.what();
  }
}

std::unique_ptr<TOrvConnection> TDmdManagerConn::CreateConnection(const std::string& /*defName*/) const {
  // every connection, users ones included, from the main file as it is now
  fb::ConnectionParams params = fb::ConnectionParams::fromLines(readLines(GetConfigDBMain()));
  // A client library named in the main file wins; the one from the drivers file only fills the
  // gap, and is as read at start.
  if (params.clientLibrary.empty()) params.clientLibrary = FClientLibrary;
  return std::make_unique<TOrvConnection>(params);
}

// The line is split at its first '=', so a value may itself hold one. A blank value is passed
// over, and of several filled ones the last counts.
std::string TDmdManagerConn::DefaultAdminPassword() const {
  std::string password = kDefaultAdminPassword;
  for (const auto& line : FParamsMain) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || !SameText(TrimText(line.substr(0, eq)), "DefaultAdminPassword")) continue;
    const std::string value = TrimText(line.substr(eq + 1));
    if (!value.empty()) password = value;
  }
  return password;
}

std::unique_ptr<TOrvConnection> TDmdManagerConn::AcquireConnMain() const { return CreateConnection(ConnDefMainName); }
std::unique_ptr<TOrvConnection> TDmdManagerConn::AcquireConnUsers() const { return CreateConnection(ConnDefUsersName); }

// ---------------------------------------------------------------------------
// TOrvDatabaseManager

std::unique_ptr<TOrvConnection> TOrvDatabaseManager::NewConnectionMain() { return requireInstance()->AcquireConnMain(); }

void TOrvDatabaseManager::NewConnectionMain(const std::function<void(TOrvConnection&)>& proc) {
  auto conn = NewConnectionMain();
  proc(*conn);
}

std::unique_ptr<TOrvConnection> TOrvDatabaseManager::NewConnectionUsers() { return requireInstance()->AcquireConnUsers(); }

// Asking before the module exists gives nothing here, where a request for a connection would
// throw.
std::optional<std::vector<std::string>> TOrvDatabaseManager::ParamsUsers() {
  auto m = TDmdManagerConn::Instance();
  if (!m) return std::nullopt;
  return m->ParamsUsers();
}

bool TOrvDatabaseManager::IsActiveConnectionUsers() {
  auto m = TDmdManagerConn::Instance();
  return m && m->IsActiveConnectionUsers();
}

// ---------------------------------------------------------------------------
// Unit functions

void TOrvDatabaseManager::InNewTransaction(const std::function<void(TOrvConnection&)>& body) {
  // Connecting and starting the transaction stay outside the try: when either fails there is
  // nothing to roll back, and the error goes straight to the caller.
  auto conn = NewConnectionMain();
  conn->StartTransaction();
  try {
    body(*conn);
    conn->Commit();
  } catch (...) {
    // Runs for a failed Commit as well as for a failing body. An error of the rollback itself is
    // swallowed so that the rethrow below carries the first failure, the one that tells the cause.
    try {
      conn->Rollback();
    } catch (...) {
      // nothing was committed; the attachment is not reused after a failed call
    }
    throw;
  }
}

bool ExecuteSQL(const std::string& sql) {
  const std::string text = TrimText(sql);
  if (text.empty()) return false;
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  conn->StartTransaction();
  try {
    TOrvCommand cmd(*conn);
    cmd.CommandText() = {text};
    cmd.Execute();
    conn->Commit();
    // Rows affected are not looked at: an update that matches no row still gives true.
    return true;
  } catch (...) {
    try {
      conn->Rollback();
    } catch (...) {
    }
    return false;
  }
}

namespace {

// Opens the select on a new connection and hands it to read; false on any
// failure after the connection was made.
template <class F>
bool withSelect(const std::string& sql, F&& read) {
  const std::string text = TrimText(sql);
  if (text.empty()) return false;
  // Made before the try, so a missing module or an unreadable main file throws even out of the Try
  // functions.
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  try {
    TOrvQuery query(*conn);
    query.Open(text);
    // The query and its connection live only until this call returns, so read must copy out
    // whatever it wants to keep.
    read(query);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::optional<std::int32_t> TrySelectInteger(const std::string& sql) {
  std::int32_t result = 0;
  if (!withSelect(sql, [&](TOrvQuery& q) { result = q.Fields(0).AsInteger(); })) return std::nullopt;
  return result;
}

std::optional<std::string> TrySelectString(const std::string& sql) {
  std::string result;
  if (!withSelect(sql, [&](TOrvQuery& q) { result = TrimText(q.Fields(0).AsString()); })) return std::nullopt;
  return result;
}

std::int32_t SelectInteger(const std::string& sql) { return TrySelectInteger(sql).value_or(0); }

std::string SelectString(const std::string& sql) { return TrySelectString(sql).value_or(std::string()); }

bool SelectDataSet(const std::string& sql, const std::function<void(TOrvQuery&)>& proc) {
  return withSelect(sql, [&](TOrvQuery& q) { proc(q); });
}

// Does not go through withSelect, which would turn an error into false. The text is opened as
// given, with no check for a blank one.
std::int32_t QueryInteger(const std::string& sql) {
  auto conn = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery query(*conn);
  query.Open(sql);
  return query.Fields(0).AsInteger();
}

}  // namespace orv

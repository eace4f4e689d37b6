#include "mariadb_server.h"

#include <mariadb/mysql.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kServer = "/usr/sbin/mariadbd";
constexpr const char* kInstaller = "/usr/bin/mariadb-install-db";

// In memory when the machine has it: the server's writes wait on no disk.
fs::path MakeFolder() {
  const fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string tmpl = (base / "orv_mariadb_XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("no temporary folder");
  return tmpl;
}

// Small buffers and logs: the server holds a few rows only.
std::vector<std::string> CommonOptions(const fs::path& folder) {
  std::vector<std::string> o = {
      "--no-defaults",       "--datadir=" + (folder / "data").string(), "--tmpdir=" + folder.string(),
      "--skip-name-resolve", "--innodb-buffer-pool-size=16M",           "--innodb-log-file-size=8M"};
  // The server refuses to run as root unless told to.
  if (::geteuid() == 0) o.emplace_back("--user=root");
  return o;
}

// A session as root over the socket; null when the server does not answer yet.
MYSQL* ConnectRoot(const fs::path& socket, std::string* error) {
  MYSQL* h = mysql_init(nullptr);
  if (!h) throw std::runtime_error("MariaDB: no memory");
  const unsigned timeout = 5;
  mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &timeout);
  if (mysql_real_connect(h, nullptr, "root", nullptr, nullptr, 0, socket.c_str(), CLIENT_MULTI_STATEMENTS)) return h;
  if (error) *error = mysql_error(h);
  mysql_close(h);
  return nullptr;
}

}  // namespace

bool MariaDbServer::Installed() { return ::access(kServer, X_OK) == 0 && ::access(kInstaller, X_OK) == 0; }

MariaDbServer::MariaDbServer() : folder_(MakeFolder()) {
  try {
    std::vector<std::string> install = {kInstaller};
    for (auto& o : CommonOptions(folder_)) install.push_back(o);
    install.insert(install.end(), {"--auth-root-authentication-method=normal", "--skip-test-db"});
    // In a group of its own: the script's bootstrap server goes with it.
    const int installer = SpawnProcess(install, CurrentEnvironment(), folder_ / "install.log", true);
    const int status = WaitForExit(installer, 120s);
    if (status != 0) {
      if (status < 0) StopProcess(installer, 1s);
      throw std::runtime_error("mariadb-install-db failed: " + ReadTextFile(folder_ / "install.log"));
    }

    // a port another process took between its pick and the bind: another one
    for (int tries = 1; !Start(); ++tries) {
      if (tries == kPortTries) throw std::runtime_error("mariadbd found every port it tried taken: " + ErrorLog());
    }
  } catch (...) {
    Stop();
    throw;
  }
}

bool MariaDbServer::Start() {
  port_ = FreeLoopbackPort();
  std::error_code ignored;
  fs::remove(folder_ / "error.log", ignored);
  std::vector<std::string> args = {kServer};
  for (auto& o : CommonOptions(folder_)) args.push_back(o);
  args.insert(args.end(),
              {"--port=" + std::to_string(port_), "--bind-address=127.0.0.1",
               "--socket=" + (folder_ / "mysqld.sock").string(), "--pid-file=" + (folder_ / "mysqld.pid").string(),
               "--log-error=" + (folder_ / "error.log").string(),
               // its data is thrown away: no flush at the stop
               "--innodb-fast-shutdown=2"});
  pid_ = SpawnProcess(args, CurrentEnvironment(), folder_ / "stdout.log", true);

  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::string error;
  for (;;) {
    if (fs::exists(folder_ / "mysqld.sock")) {
      if (MYSQL* h = ConnectRoot(folder_ / "mysqld.sock", &error)) {
        mysql_close(h);
        break;
      }
    }
    if (WaitForExit(pid_, 0ms) >= 0) {
      pid_ = -1;
      if (PortTaken(ErrorLog())) return false;
      throw std::runtime_error("mariadbd ended at start: " + ErrorLog());
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("mariadbd did not answer: " + error + "\n" + ErrorLog());
    std::this_thread::sleep_for(10ms);  // polling interval, bounded by the deadline
  }
  return true;
}

MariaDbServer::~MariaDbServer() { Stop(); }

void MariaDbServer::Stop() {
  if (pid_ > 0) StopProcess(pid_, 30s);
  pid_ = -1;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::string MariaDbServer::ErrorLog() const {
  return ReadTextFile(folder_ / "error.log") + ReadTextFile(folder_ / "stdout.log");
}

namespace {

// Runs statements on a session, every result read so the next one may run.
void RunOn(MYSQL* h, const std::string& sql) {
  std::string failure;
  if (mysql_real_query(h, sql.data(), sql.size()) != 0) failure = mysql_error(h);
  while (failure.empty()) {
    if (MYSQL_RES* r = mysql_store_result(h)) mysql_free_result(r);
    const int next = mysql_next_result(h);
    if (next > 0) failure = mysql_error(h);
    if (next != 0) break;
  }
  if (!failure.empty()) throw std::runtime_error("MariaDB: " + failure + "\nin: " + sql);
}

}  // namespace

void MariaDbServer::Execute(const std::string& sql) const {
  Session session = Open();
  session.Execute(sql);
}

MariaDbServer::Session MariaDbServer::Open() const {
  std::string error;
  MYSQL* h = ConnectRoot(folder_ / "mysqld.sock", &error);
  if (!h) throw std::runtime_error("MariaDB: " + error);
  return Session(h);
}

MariaDbServer::Session::~Session() {
  if (handle_) mysql_close(handle_);
}

MariaDbServer::Session::Session(Session&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

void MariaDbServer::Session::Execute(const std::string& sql) const { RunOn(handle_, sql); }

long long MariaDbServer::Session::Number(const std::string& sql) const {
  if (mysql_real_query(handle_, sql.data(), sql.size()) != 0)
    throw std::runtime_error("MariaDB: " + std::string(mysql_error(handle_)) + "\nin: " + sql);
  MYSQL_RES* r = mysql_store_result(handle_);
  if (!r) throw std::runtime_error("MariaDB: no rows from " + sql);
  MYSQL_ROW row = mysql_fetch_row(r);
  const long long value = row && row[0] ? std::stoll(row[0]) : 0;
  mysql_free_result(r);
  return value;
}

}  // namespace orv::test

#include "test_database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>

namespace orv::test {
namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  const auto base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(prefix) + "-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter++) + "-" + std::to_string(rd() % 1000000);
    const auto p = base / name;
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      // the Firebird server runs as another user and must create files here
      ::chmod(path_.c_str(), 0777);
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

std::vector<std::string> splitScript(std::string_view script) {
  std::vector<std::string> out;
  std::string term = ";";
  std::string cur;
  std::size_t i = 0;
  auto flush = [&] {
    auto b = cur.find_first_not_of(" \t\r\n");
    if (b != std::string::npos) {
      auto e = cur.find_last_not_of(" \t\r\n");
      std::string stmt = cur.substr(b, e - b + 1);
      // SET TERM changes the terminator and is no statement of its own
      std::string upper;
      for (char c : stmt.substr(0, 9)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper.rfind("SET TERM ", 0) == 0) {
        std::string t = stmt.substr(9);
        auto tb = t.find_first_not_of(" \t");
        t = t.substr(tb);
        term = t.substr(0, t.find_first_of(" \t\r\n"));
      } else {
        out.push_back(stmt);
      }
    }
    cur.clear();
  };
  bool inString = false;
  while (i < script.size()) {
    const char c = script[i];
    if (!inString && c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
      while (i < script.size() && script[i] != '\n') ++i;
      continue;
    }
    if (!inString && c == '/' && i + 1 < script.size() && script[i + 1] == '*') {
      auto e = script.find("*/", i + 2);
      i = e == std::string_view::npos ? script.size() : e + 2;
      continue;
    }
    if (c == '\'') inString = !inString;
    if (!inString && script.substr(i, term.size()) == term) {
      flush();
      i += term.size();
      continue;
    }
    // "SET TERM x ;" ends with the old terminator only when it is ';'
    cur += c;
    ++i;
  }
  flush();
  return out;
}

namespace {

void runStatements(fb::Connection& conn, const std::vector<std::string>& statements) {
  for (const auto& s : statements) {
    // DDL runs in a transaction of its own so later statements see it
    auto tx = conn.begin();
    tx->execute(s);
    tx->commit();
  }
}

// On an attachment of its own, detached at the end: the template's file is
// copied next.
void runScript(const fb::ConnectionParams& params, std::string_view script) {
  const auto statements = splitScript(script);
  if (statements.empty()) return;
  fb::Connection conn(params);
  runStatements(conn, statements);
}

}  // namespace

namespace {

// The page cache of a test database: its tables hold a few rows, and the
// server's 2,048 pages (16 MB) are mapped and cleared again for every database
// a test opens, which costs more than the test's own statements.
constexpr int kPageBuffers = 256;

// Creating a database costs far more than copying one: each distinct script is
// built once into a template file, and tests get copies of it.
std::string templateFor(std::string_view script, const fb::ConnectionParams& base) {
  const auto dir = fs::temp_directory_path() / "orv-test-templates";
  fs::create_directories(dir);
  const std::size_t h = std::hash<std::string_view>{}(script);
  const auto path = dir / ("t" + std::to_string(h) + "-" + std::to_string(script.size()) + "-b" +
                           std::to_string(kPageBuffers) + ".fdb");
  if (fs::exists(path)) return path.string();
  // build under a private name, then publish atomically
  TempDir work("orvtpl");
  fb::ConnectionParams p = base;
  p.database = work.file("tpl.fdb");
  fb::Connection::createDatabase(p, /*forcedWrites=*/false, kPageBuffers);
  // Keep the database open for a while after the last connection closes: the
  // code under test opens a connection per statement, and opening the file
  // anew each time costs more than the statement.
  runScript(p, "alter database set linger to 60;");
  runScript(p, script);
  const auto staged = dir / (path.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  fs::copy_file(p.database, staged, fs::copy_options::overwrite_existing);
  fs::rename(staged, path);
  return path.string();
}

}  // namespace

TestDatabase::TestDatabase(std::string_view script) : dir_(std::make_unique<TempDir>("orvdb")) {
  file_ = dir_->file("test.fdb");
  params_.database = file_;
  params_.user = "SYSDBA";
  params_.charset = "WIN1252";
  params_.dialect = 1;
  fs::copy_file(templateFor(script, params_), file_);
  ::chmod(file_.c_str(), 0666);
}

TestDatabase::TestDatabase(const fb::ConnectionParams& server, std::string_view script)
    : dir_(std::make_unique<TempDir>("orvsrv")) {
  file_ = dir_->file("test.fdb");
  // A copy of the embedded template: made through the server, statement by
  // statement over the wire, a schema costs both processes many times more.
  fb::ConnectionParams local;
  local.user = "SYSDBA";
  local.charset = server.charset;
  local.dialect = server.dialect;
  fs::copy_file(templateFor(script, local), file_);
  // the server runs as another user
  ::chmod(file_.c_str(), 0666);
  params_ = server;
  params_.database = server.database + ":" + file_;
}

TestDatabase::~TestDatabase() {
  try {
    fb::Connection::dropDatabase(params_);
  } catch (...) {
    // the folder goes anyway
  }
}

// On an attachment of the process's pool, as the code under test takes them:
// a new attachment reads the tables' and triggers' definitions again, which
// costs more than most scripts.
void TestDatabase::run(std::string_view script) const {
  const auto statements = splitScript(script);
  if (statements.empty()) return;
  runStatements(*connect(), statements);
}

std::unique_ptr<fb::Connection> TestDatabase::connect() const { return fb::ConnectionFactory::open(params_); }

std::optional<fb::ConnectionParams> serverParams() {
  const char* server = std::getenv("ORV_TEST_FB_SERVER");
  const char* password = std::getenv("ORV_TEST_FB_PASSWORD");
  if (!server || !*server) return std::nullopt;
  fb::ConnectionParams p;
  p.database = server;
  p.user = "SYSDBA";
  p.password = password ? password : "";
  p.charset = "WIN1252";
  p.dialect = 1;
  return p;
}

std::string OrdinaryUserGrants(const std::string& AUser) {
  return "execute block as\n"
         "  declare n varchar(63);\n"
         "begin\n"
         "  for select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0"
         " into :n do\n"
         "    execute statement 'grant select, insert, update, delete on ' || n || ' to " + AUser + "';\n"
         "  for select trim(rdb$procedure_name) from rdb$procedures where coalesce(rdb$system_flag, 0) = 0"
         " into :n do\n"
         "    execute statement 'grant execute on procedure ' || n || ' to " + AUser + "';\n"
         "  for select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0"
         " into :n do\n"
         "    execute statement 'grant usage on generator ' || n || ' to " + AUser + "';\n"
         "end";
}

}  // namespace orv::test

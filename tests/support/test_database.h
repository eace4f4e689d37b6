#pragma once
// Throw-away Firebird databases for tests: each one a fresh file (dialect 1,
// WIN1252) in a folder of its own, created through the embedded engine and
// dropped when the object goes away. Hermetic and safe to run in parallel.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fb_connection.h"

namespace orv::test {

// A new empty folder under the system's temporary folder, removed by the caller
// (or by TempDir's destructor).
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orvtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

class TestDatabase {
 public:
  // An embedded database file, created and filled with the given script.
  explicit TestDatabase(std::string_view script = {});
  // A database on a server ("host/port"), when one is given.
  TestDatabase(const fb::ConnectionParams& server, std::string_view script);
  ~TestDatabase();

  const fb::ConnectionParams& params() const { return params_; }
  const std::string& file() const { return file_; }
  const std::string& folder() const { return dir_->path(); }

  // Runs a script: statements end with ';' (or the terminator SET TERM sets).
  void run(std::string_view script) const;
  // A new connection, attached.
  std::unique_ptr<fb::Connection> connect() const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::string file_;
  fb::ConnectionParams params_;
};

// Splits a script into statements, honouring SET TERM and skipping comments.
std::vector<std::string> splitScript(std::string_view script);

// The real Firebird server the test command started (ORV_TEST_FB_SERVER and
// ORV_TEST_FB_PASSWORD), or nothing when there is none.
std::optional<fb::ConnectionParams> serverParams();

// The grants the README gives the service's own database user (neither
// SYSDBA nor the database's owner), as one execute block.
std::string OrdinaryUserGrants(const std::string& AUser);

}  // namespace orv::test

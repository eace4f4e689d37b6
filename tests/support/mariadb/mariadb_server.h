#pragma once
// A private MariaDB server for tests (Debian's mariadb-server): a data folder
// made by mariadb-install-db in a folder of its own (in memory under /dev/shm
// when there is one, else in the temporary folder), the server run
// as a child process on a free loopback port and a socket in that folder,
// never the system's configuration or data. The destructor stops it (SIGTERM,
// then SIGKILL if it does not end in time) and removes the folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include <mariadb/mysql.h>

namespace orv::test {

class MariaDbServer {
 public:
  // True when the server and its installer are on this machine.
  static bool Installed();

  // Throws std::runtime_error, with the server's log, when it does not come up.
  MariaDbServer();
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  std::uint16_t Port() const { return port_; }
  const std::filesystem::path& Folder() const { return folder_; }
  std::string ErrorLog() const;

  // Runs statements (several, each ended by ";") as the server's root user
  // over its socket; throws std::runtime_error with the server's message.
  void Execute(const std::string& sql) const;

  // A root session that stays open while it lives: what it holds (a table
  // locked, a transaction) holds while the test goes on.
  class Session {
   public:
    ~Session();
    Session(Session&& other) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session& operator=(Session&&) = delete;
    // As MariaDbServer::Execute, in this session.
    void Execute(const std::string& sql) const;
    // The first column of a statement's first row as a number.
    long long Number(const std::string& sql) const;

   private:
    friend class MariaDbServer;
    explicit Session(MYSQL* handle) : handle_(handle) {}
    MYSQL* handle_;
  };
  Session Open() const;

 private:
  // Starts the server on a free port; false when it ended because the port was taken.
  bool Start();
  void Stop();

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

}  // namespace orv::test

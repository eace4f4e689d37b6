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

 private:
  void Stop();

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  int pid_ = -1;
};

}  // namespace orv::test

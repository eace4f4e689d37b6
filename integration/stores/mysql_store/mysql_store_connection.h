#pragma once
// A read-only session on a store's MySQL database through the system MariaDB
// client library, with connect, read and write time-outs. Rows come back as
// texts by column name (NULL as an empty text).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orv {

struct TMySQLStoreSettings {
  std::string Host;
  unsigned Port = 0;  // 0: the library's default
  std::string Database;
  std::string User;
  std::string Password;
  std::chrono::seconds ConnectTimeout{10};
  std::chrono::seconds ReadTimeout{60};
};

using TMySQLRow = std::map<std::string, std::string>;

class TMySQLStoreConnection {
 public:
  TMySQLStoreConnection();
  ~TMySQLStoreConnection();
  TMySQLStoreConnection(const TMySQLStoreConnection&) = delete;
  TMySQLStoreConnection& operator=(const TMySQLStoreConnection&) = delete;

  // Connects (the database name must be an identifier); throws
  // std::runtime_error with the library's message, never the password.
  void Open(const TMySQLStoreSettings& ASettings);
  bool Connected() const;
  void Close();
  // Every row of a statement; throws std::runtime_error on failure. A
  // statement the client stopped waiting for (the read time-out) or lost the
  // session in is ended on the server too (KILL QUERY from a session of its
  // own), so that it does not run on there; the message says whether it was.
  // The session is closed after any failure.
  std::vector<TMySQLRow> Select(const std::string& ASQL);

 private:
  // Throws the last statement's failure, ending it on the server first when
  // the client lost it; closes the session.
  [[noreturn]] void Failed();

  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace orv

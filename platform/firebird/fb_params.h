#pragma once
// How to reach a database: the parameter lines both data stacks write
// ("Database=...", "User_Name=...", ...), read into one value.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orv::fb {

struct ConnectionParams {
  // Either "host/port:file" (a server over TCP) or a local file path (embedded engine).
  std::string database;
  std::string user = "SYSDBA";
  std::string password;
  std::string charset = "WIN1252";
  int dialect = 1;
  // Optional client library named by the driver settings; informational here,
  // as the client library is linked.
  std::string clientLibrary;
  // Seconds to wait for a server to answer, and for a row lock held by another
  // transaction; a hung peer gives an error, never a hang.
  int connectTimeoutSeconds = 15;
  int lockTimeoutSeconds = 10;
  // Longest a call on the connection (a statement, a fetch, a commit) may run
  // before it is cancelled with "operation was cancelled". Line
  // StatementTimeout, in seconds; never unlimited.
  std::chrono::milliseconds statementTimeout = std::chrono::minutes(5);
  // Reuse of attachments (see AttachmentPool): how long one let go waits for
  // the next connection with these parameters before it is closed (line
  // PoolIdleTimeout, seconds), and how many wait at most (line PoolMaxIdle).
  // Either at zero turns reuse off.
  std::chrono::seconds poolIdleTimeout{60};
  int poolMaxIdle = 8;

  bool operator==(const ConnectionParams&) const = default;

  // Reads "Name=Value" lines. Names are case-insensitive: Database, Server, Port,
  // User_Name, Password, ServerCharSet / CharacterSet / lc_ctype, SQLDialect,
  // StatementTimeout, PoolIdleTimeout, PoolMaxIdle; DriverID and unknown names
  // are ignored, and so is a setting that is not a whole number (above zero
  // for StatementTimeout). Server and Port, when given, are put in front of a
  // Database that has no server part. Values are trimmed, except the password,
  // which is kept exactly as written.
  static ConnectionParams fromLines(const std::vector<std::string>& lines);

  // "Database=...", "User_Name=...", ... in the order the table layer uses,
  // then the time-out and pool settings.
  std::vector<std::string> toLines() const;

  // True when the database names a server ("host:file" or "host/port:file").
  bool isRemote() const;
};

// The parameter list with the password replaced by "*****", for messages.
std::string describeForLog(const ConnectionParams& params);

}  // namespace orv::fb

#include "fb_params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "plain_text.h"

namespace orv::fb {
namespace {

std::string trim(std::string_view s) { return std::string(text::TrimBlanks(s)); }

// A whole number from 0 to max, or nothing.
std::optional<int> whole(const std::string& s, int max) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > max) return std::nullopt;
  return v;
}

constexpr int kDay = 24 * 3600;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

ConnectionParams ConnectionParams::fromLines(const std::vector<std::string>& lines) {
  ConnectionParams p;
  std::string server, port;
  for (const auto& raw : lines) {
    const auto eq = raw.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = lower(trim(std::string_view(raw).substr(0, eq)));
    const std::string value = trim(std::string_view(raw).substr(eq + 1));
    if (name == "database") p.database = value;
    else if (name == "server" || name == "hostname") server = value;
    else if (name == "port") port = value;
    else if (name == "user_name" || name == "username" || name == "user") p.user = value;
    else if (name == "password") p.password = raw.substr(eq + 1);  // blanks may be part of a password
    else if (name == "servercharset" || name == "characterset" || name == "charset" || name == "lc_ctype") {
      if (!value.empty()) p.charset = value;
    } else if (name == "sqldialect") {
      try { p.dialect = std::stoi(value); } catch (...) { p.dialect = 1; }
    } else if (name == "statementtimeout") {
      if (const auto v = whole(value, kDay); v && *v > 0) p.statementTimeout = std::chrono::seconds(*v);
    } else if (name == "locktimeout") {
      if (const auto v = whole(value, 3600); v && *v > 0) p.lockTimeoutSeconds = *v;
    } else if (name == "poolidletimeout") {
      if (const auto v = whole(value, kDay)) p.poolIdleTimeout = std::chrono::seconds(*v);
    } else if (name == "poolmaxidle") {
      if (const auto v = whole(value, 1000)) p.poolMaxIdle = *v;
    } else if (name == "vendorlib" || name == "clientlibrary") {
      p.clientLibrary = value;
    }
  }
  if (!server.empty() && !p.isRemote()) {
    p.database = server + (port.empty() ? "" : "/" + port) + ":" + p.database;
  }
  return p;
}

std::vector<std::string> ConnectionParams::toLines() const {
  const auto seconds = [](auto d) { return std::to_string(std::chrono::ceil<std::chrono::seconds>(d).count()); };
  return {"Database=" + database,
          "User_Name=" + user,
          "Password=" + password,
          "ServerCharSet=" + charset,
          "SQLDialect=" + std::to_string(dialect),
          "StatementTimeout=" + seconds(statementTimeout),
          "PoolIdleTimeout=" + seconds(poolIdleTimeout),
          "PoolMaxIdle=" + std::to_string(poolMaxIdle),
          "LockTimeout=" + std::to_string(lockTimeoutSeconds)};
}

bool ConnectionParams::isRemote() const {
  // "C:\..." style drive letters do not occur on this platform; any ':' before
  // the first '/' of an absolute path means a server part.
  const auto colon = database.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const auto slash = database.find('/');
  return database[0] != '/' || (slash != std::string::npos && slash > colon);
}

std::string describeForLog(const ConnectionParams& params) {
  return "Database=" + params.database + " User_Name=" + params.user + " Password=***** ServerCharSet=" +
         params.charset + " SQLDialect=" + std::to_string(params.dialect);
}

}  // namespace orv::fb

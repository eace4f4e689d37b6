#include "fb_params.h"

#include <algorithm>
#include <cctype>

namespace orv::fb {
namespace {

std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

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
    else if (name == "password") p.password = value;
    else if (name == "servercharset" || name == "characterset" || name == "charset" || name == "lc_ctype") {
      if (!value.empty()) p.charset = value;
    } else if (name == "sqldialect") {
      try { p.dialect = std::stoi(value); } catch (...) { p.dialect = 1; }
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
  return {"Database=" + database, "User_Name=" + user, "Password=" + password, "ServerCharSet=" + charset,
          "SQLDialect=" + std::to_string(dialect)};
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

/*
 * Reads connection settings from "Name=value" lines, writes them back as such lines and renders
 * them for a log. Names are matched trimmed and in lower case, and a line without '=' is skipped.
 * fromLines and RefusedSettings both judge LockTimeout through readLockTimeout, so a note names
 * the same value that the line gives the connection.
 */
#include "fb_params.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <optional>

#include "fb_params_notes.h"
#include "plain_text.h"

namespace orv::fb {
namespace {

std::string trim(std::string_view s) { return std::string(text::TrimBlanks(s)); }

// A whole number from 0 to max, or nothing.
std::optional<int> whole(const std::string& s, int max) {
  int v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character it cannot use, so the end check refuses "30s"; an
  // empty string and a leading plus are refused as well.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0 || v > max) return std::nullopt;
  return v;
}

constexpr int kDay = 24 * 3600;

std::string lower(std::string s) {
  // The unsigned char parameter keeps bytes above 127 inside the range std::tolower accepts.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// LockTimeout: whole seconds from 1 to the ceiling; one above is the ceiling,
// any other value the default. What was refused goes to `note`.
int readLockTimeout(const std::string& value, std::string* note) {
  const int kDefault = ConnectionParams{}.lockTimeoutSeconds;
  constexpr int kCeiling = kMaxLockTimeoutSeconds;
  long long v = 0;
  // On overflow from_chars leaves v at 0 and sets result_out_of_range, so a very long row of
  // digits fails `number` and is recognised below as above the ceiling. 0, -5 and "30s" end with
  // the default.
  const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
  const bool number = r.ec == std::errc() && r.ptr == value.data() + value.size() && v > 0;
  if (number && v <= kCeiling) return static_cast<int>(v);
  // a number too large for the type is above the ceiling too
  const bool above = (number && v > kCeiling) ||
                     (r.ec == std::errc::result_out_of_range && r.ptr == value.data() + value.size() &&
                      !value.empty() && value.front() != '-');
  const int used = above ? kCeiling : kDefault;
  if (note)
    *note = "LockTimeout=" + value + " recusado: " +
            (above ? "acima do teto de " + std::to_string(kCeiling) + " s"
                   : "deve ser um inteiro de 1 a " + std::to_string(kCeiling) + " s") +
            "; usado " + std::to_string(used);
  return used;
}

}  // namespace

std::vector<std::string> RefusedSettings(const std::vector<std::string>& lines) {
  std::vector<std::string> notes;
  for (const auto& raw : lines) {
    const auto eq = raw.find('=');
    if (eq == std::string::npos || lower(trim(std::string_view(raw).substr(0, eq))) != "locktimeout") continue;
    std::string note;
    readLockTimeout(trim(std::string_view(raw).substr(eq + 1)), &note);
    // readLockTimeout leaves the note empty when it accepts the value.
    if (!note.empty()) notes.push_back(std::move(note));
  }
  return notes;
}

std::vector<std::string> RefusedSettingsOfFile(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  // A file that cannot be opened gives no lines and so no notes.
  for (std::string line; in && std::getline(in, line);) lines.push_back(line);
  auto notes = RefusedSettings(lines);
  for (auto& note : notes) note = path + ": " + note;
  return notes;
}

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
      // Zero is ignored here, as is anything above 86400, and the value held so far stays; the two
      // pool settings do accept zero.
      if (const auto v = whole(value, kDay); v && *v > 0) p.statementTimeout = std::chrono::seconds(*v);
    } else if (name == "locktimeout") {
      p.lockTimeoutSeconds = readLockTimeout(value, nullptr);
    } else if (name == "poolidletimeout") {
      if (const auto v = whole(value, kDay)) p.poolIdleTimeout = std::chrono::seconds(*v);
    } else if (name == "poolmaxidle") {
      if (const auto v = whole(value, 1000)) p.poolMaxIdle = *v;
    } else if (name == "vendorlib" || name == "clientlibrary") {
      p.clientLibrary = value;
    }
  }
  // Done after the loop so that the order of the lines does not matter. Server=db1, Port=3050 and
  // Database=/data/a.fdb give db1/3050:/data/a.fdb; a database that already names a server keeps
  // its own.
  if (!server.empty() && !p.isRemote()) {
    p.database = server + (port.empty() ? "" : "/" + port) + ":" + p.database;
  }
  return p;
}

std::vector<std::string> ConnectionParams::toLines() const {
  // Rounded up so that a part of a second does not become 0: 500 ms is written as 1, where a
  // StatementTimeout of 0 would be ignored by fromLines.
  const auto seconds = [](auto d) { return std::to_string(std::chrono::ceil<std::chrono::seconds>(d).count()); };
  // Server and port have no lines of their own because fromLines has joined them to the database.
  // The password is written in full, unlike in describeForLog.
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
  // A leading colon names no server. Of the rest, "db1:/data/a.fdb" is remote and "/data/a:b.fdb"
  // is local.
  if (colon == std::string::npos || colon == 0) return false;
  const auto slash = database.find('/');
  return database[0] != '/' || (slash != std::string::npos && slash > colon);
}

// The mask has a fixed width, so it shows neither the password's length nor whether it is empty.
std::string describeForLog(const ConnectionParams& params) {
  return "Database=" + params.database + " User_Name=" + params.user + " Password=***** ServerCharSet=" +
         params.charset + " SQLDialect=" + std::to_string(params.dialect);
}

}  // namespace orv::fb

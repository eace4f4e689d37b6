#include "mysql_store/mysql_store_connection.h"

#include <mariadb/errmsg.h>
#include <mariadb/mysqld_error.h>
#include <mariadb/mysql.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "mysql_store/mysql_store_queries.h"

namespace orv {

struct TMySQLStoreConnection::Impl {
  MYSQL* Handle = nullptr;
  TMySQLStoreSettings Settings;
  unsigned long Thread = 0;  // the session's id on the server
};

namespace {

// A session of its own with the settings' login, connect and read time-outs.
MYSQL* Connect(const TMySQLStoreSettings& ASettings, std::string& AWhy) {
  MYSQL* h = mysql_init(nullptr);
  if (!h) {
    AWhy = "sem memória para a conexão";
    return nullptr;
  }
  const unsigned connect = static_cast<unsigned>(ASettings.ConnectTimeout.count());
  const unsigned read = static_cast<unsigned>(ASettings.ReadTimeout.count());
  mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
  mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &read);
  mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &read);
  mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(h, ASettings.Host.c_str(), ASettings.User.c_str(), ASettings.Password.c_str(),
                          ASettings.Database.c_str(), ASettings.Port, nullptr, 0)) {
    AWhy = mysql_error(h);
    mysql_close(h);
    return nullptr;
  }
  return h;
}

// The statement of session AThread ended on the server from a session of
// its own (a user may end its own sessions' statements): what the row says
// of it.
std::string EndOnServer(const TMySQLStoreSettings& ASettings, unsigned long AThread) {
  // a short session: the pass has waited its whole read time-out already
  constexpr std::chrono::seconds kEndLimit{5};
  TMySQLStoreSettings brief = ASettings;
  brief.ConnectTimeout = std::min<decltype(brief.ConnectTimeout)>(brief.ConnectTimeout, kEndLimit);
  brief.ReadTimeout = std::min<decltype(brief.ReadTimeout)>(brief.ReadTimeout, kEndLimit);
  std::string why;
  if (MYSQL* h = Connect(brief, why)) {
    const std::string kill = "KILL QUERY " + std::to_string(AThread);
    if (mysql_query(h, kill.c_str()) == 0) {
      mysql_close(h);
      return "a consulta foi encerrada no servidor (KILL QUERY " + std::to_string(AThread) + ")";
    }
    // (the server ended it itself, seeing the client gone)
    const bool gone = mysql_errno(h) == ER_NO_SUCH_THREAD;
    why = mysql_error(h);
    mysql_close(h);
    if (gone) return "a consulta já não roda no servidor";
  }
  return "a consulta não pôde ser encerrada no servidor e pode seguir lá (KILL QUERY " + std::to_string(AThread) +
         ": " + why + ")";
}

}  // namespace

TMySQLStoreConnection::TMySQLStoreConnection() : FImpl(std::make_unique<Impl>()) {}

TMySQLStoreConnection::~TMySQLStoreConnection() { Close(); }

bool TMySQLStoreConnection::Connected() const { return FImpl->Handle != nullptr; }

void TMySQLStoreConnection::Close() {
  if (FImpl->Handle) mysql_close(FImpl->Handle);
  FImpl->Handle = nullptr;
}

void TMySQLStoreConnection::Open(const TMySQLStoreSettings& ASettings) {
  Close();
  if (!TOrvMySQLStoreQueries::IsValidIdentifier(ASettings.Database))
    throw std::invalid_argument("nome de banco de dados inválido: só letras, dígitos e \"_\" são aceitos");
  std::string why;
  MYSQL* h = Connect(ASettings, why);
  if (!h) throw std::runtime_error("MySQL: " + why);
  FImpl->Handle = h;
  FImpl->Settings = ASettings;
  FImpl->Thread = mysql_thread_id(h);
  // The store is only read.
  if (mysql_query(h, "SET SESSION TRANSACTION READ ONLY") != 0) {
    const std::string message = mysql_error(h);
    Close();
    throw std::runtime_error("MySQL: " + message);
  }
}

void TMySQLStoreConnection::Failed() {
  MYSQL* h = FImpl->Handle;
  std::string message = "MySQL: " + std::string(mysql_error(h));
  // The client gave up waiting (its read time-out) or lost the session while
  // the statement ran: the server may go on running it, and each pass would
  // add one. It is ended there.
  if (mysql_errno(h) == CR_SERVER_LOST) message += "; " + EndOnServer(FImpl->Settings, FImpl->Thread);
  Close();
  throw std::runtime_error(message);
}

std::vector<TMySQLRow> TMySQLStoreConnection::Select(const std::string& ASQL) {
  if (!FImpl->Handle) throw std::runtime_error("MySQL: sem conexão");
  MYSQL* h = FImpl->Handle;
  if (mysql_real_query(h, ASQL.data(), ASQL.size()) != 0) Failed();
  MYSQL_RES* result = mysql_store_result(h);
  if (!result) {
    if (mysql_field_count(h) == 0) return {};
    Failed();
  }
  std::vector<TMySQLRow> rows;
  const unsigned columns = mysql_num_fields(result);
  MYSQL_FIELD* fields = mysql_fetch_fields(result);
  while (MYSQL_ROW row = mysql_fetch_row(result)) {
    unsigned long* lengths = mysql_fetch_lengths(result);
    TMySQLRow out;
    for (unsigned n = 0; n < columns; ++n)
      out[fields[n].name] = row[n] ? std::string(row[n], lengths[n]) : std::string();
    rows.push_back(std::move(out));
  }
  mysql_free_result(result);
  return rows;
}

}  // namespace orv

#include "mysql_store/mysql_store_connection.h"

#include <mariadb/mysql.h>

#include <stdexcept>

#include "mysql_store/mysql_store_queries.h"

namespace orv {

struct TMySQLStoreConnection::Impl {
  MYSQL* Handle = nullptr;
};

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
  MYSQL* h = mysql_init(nullptr);
  if (!h) throw std::runtime_error("MySQL: sem memória para a conexão");
  const unsigned connect = static_cast<unsigned>(ASettings.ConnectTimeout.count());
  const unsigned read = static_cast<unsigned>(ASettings.ReadTimeout.count());
  mysql_options(h, MYSQL_OPT_CONNECT_TIMEOUT, &connect);
  mysql_options(h, MYSQL_OPT_READ_TIMEOUT, &read);
  mysql_options(h, MYSQL_OPT_WRITE_TIMEOUT, &read);
  mysql_options(h, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(h, ASettings.Host.c_str(), ASettings.User.c_str(), ASettings.Password.c_str(),
                          ASettings.Database.c_str(), ASettings.Port, nullptr, 0)) {
    const std::string message = mysql_error(h);
    mysql_close(h);
    throw std::runtime_error("MySQL: " + message);
  }
  FImpl->Handle = h;
  // The store is only read.
  if (mysql_query(h, "SET SESSION TRANSACTION READ ONLY") != 0) {
    const std::string message = mysql_error(h);
    Close();
    throw std::runtime_error("MySQL: " + message);
  }
}

std::vector<TMySQLRow> TMySQLStoreConnection::Select(const std::string& ASQL) {
  if (!FImpl->Handle) throw std::runtime_error("MySQL: sem conexão");
  MYSQL* h = FImpl->Handle;
  if (mysql_real_query(h, ASQL.data(), ASQL.size()) != 0) throw std::runtime_error("MySQL: " + std::string(mysql_error(h)));
  MYSQL_RES* result = mysql_store_result(h);
  if (!result) {
    if (mysql_field_count(h) == 0) return {};
    throw std::runtime_error("MySQL: " + std::string(mysql_error(h)));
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

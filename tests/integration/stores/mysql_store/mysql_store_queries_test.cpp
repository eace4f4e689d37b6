// The MySQL store's statements: the database name is checked and quoted
// before it reaches a statement.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mysql_store/mysql_store_connection.h"
#include "mysql_store/mysql_store_queries.h"
#include "tcp_test_listener.h"

namespace orv {
namespace {

TEST(MySQLStoreQueries, OnlyIdentifiersAreTakenAsTheDatabase) {
  for (const char* good : {"shop", "Loja_2", "x"}) EXPECT_TRUE(TOrvMySQLStoreQueries::IsValidIdentifier(good)) << good;
  for (const char* bad : {"", "x; drop table", "shop.x", "a`b", "a b", "l\xC3\xB3ja", "a-b"}) {
    EXPECT_FALSE(TOrvMySQLStoreQueries::IsValidIdentifier(bad)) << bad;
    EXPECT_THROW(TOrvMySQLStoreQueries::OrderSQL(bad, 0, 0, 10), std::invalid_argument) << bad;
  }
  EXPECT_FALSE(TOrvMySQLStoreQueries::IsValidIdentifier(std::string(65, 'a')));
}

// One window start, then a page of rows after the last order of the page
// before (a keyset on the order's id).
TEST(MySQLStoreQueries, OrderStatementUsesTheQuotedDatabaseOneWindowStartAndAPage) {
  const std::string sql = TOrvMySQLStoreQueries::OrderSQL("shop", EncodeDateTime(2024, 3, 10, 8, 5, 59), 1234, 100);
  EXPECT_NE(sql.find("\nfrom `shop`.`order` ord\n"), std::string::npos);
  EXPECT_NE(sql.find("inner join `shop`.`order_auction` oauc on (oauc.order_id = ord.id and oauc.status = 'accepted')"),
            std::string::npos);
  EXPECT_NE(sql.find("\nwhere ( ( ord.creationDate >= '2024-03-10 08:05' )\nor     ( ord.lastChange >= '2024-03-10 "
                     "08:05' )\nor     ( oauc.firstBidEnd >= '2024-03-10 08:05' ) )\nand ord.id > 1234\n"
                     "order by ord.id, ord.creationDate, ord.lastChange, oauc.firstBidEnd, optp.id\nlimit 100"),
            std::string::npos)
      << sql;
  EXPECT_EQ(TOrvMySQLStoreQueries::ItemSQL(42).substr(TOrvMySQLStoreQueries::ItemSQL(42).rfind("where")),
            "where itm.order_id = 42\norder by itm.order_id, itm.id");
}

// No server listens on port 1 of the loopback: the refusal comes back as an
// error at once, and a bad database name is refused before any connection.
TEST(MySQLStoreConnection, FailuresAreErrorsNotHangs) {
  TMySQLStoreConnection connection;
  TMySQLStoreSettings settings;
  settings.Host = "127.0.0.1";
  settings.Port = 1;
  settings.Database = "shop";
  settings.User = "u";
  settings.Password = "pw-s3cr3t";
  try {
    connection.Open(settings);
    FAIL() << "connected to nothing";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("pw-s3cr3t"), std::string::npos);
  }
  EXPECT_FALSE(connection.Connected());
  settings.Database = "x; drop table";
  EXPECT_THROW(connection.Open(settings), std::invalid_argument);
  EXPECT_THROW(connection.Select("select 1"), std::runtime_error);
}

// A server that takes the connection and never greets: the connect time-out
// ends the wait with an error.
TEST(MySQLStoreConnection, ASilentServerIsAnErrorNotAHang) {
  test::TcpTestListener silent(test::TcpTestListener::Mode::HoldSilent);
  TMySQLStoreConnection connection;
  TMySQLStoreSettings settings;
  settings.Host = "127.0.0.1";
  settings.Port = silent.port();
  settings.Database = "shop";
  settings.User = "u";
  settings.ConnectTimeout = std::chrono::seconds(1);
  settings.ReadTimeout = std::chrono::seconds(1);
  EXPECT_THROW(connection.Open(settings), std::runtime_error);
  EXPECT_FALSE(connection.Connected());
  EXPECT_EQ(silent.accepted(), 1);
}

}  // namespace
}  // namespace orv

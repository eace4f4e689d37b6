// The MySQL store's order pass over 1,000 orders already imported and
// unchanged, against reading the same order list's pages alone (the order
// statement, 100 rows a page, nothing else): what decides that an order is
// unchanged should cost little beside the list. The store is a private
// MariaDB server; the quotes were written once by the real quote writer on
// an embedded database.
//   mysql_store_pass_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "background_runner.h"
#include "base/quote_saving.h"
#include "db/integration_lookups_db.h"
#include "db/quote_saving_db.h"
#include "domain_test_env.h"
#include "format_settings.h"
#include "integration_fixtures.h"
#include "mariadb_server.h"
#include "mysql_store/mysql_store_client.h"
#include "mysql_store/mysql_store_connection.h"
#include "mysql_store/mysql_store_queries.h"
#include "mysql_store/store_schema.h"
#include "no_integration_records.h"

namespace {

using namespace orv;

constexpr int kOrders = 1000;


// The store: kOrders accepted auctions of one buyer registered an hour ago,
// two items each.
std::string StoreRows(TDateTime ANow) {
  const std::string at = "'" + FormatDateTime("yyyy-mm-dd hh:nn:ss", ANow - 1.0 / 24) + "'";
  std::string sql = R"(
create database shop character set utf8mb4;
use shop;
)" + test::MySqlStoreTables() + R"(
create index order_sku_order on order_sku (order_id);
create index order_auction_order on order_auction (order_id);
create user 'bench_reader'@'127.0.0.1' identified by 'bench';
grant select on shop.* to 'bench_reader'@'127.0.0.1';
insert into user values (51, '123.456.789-09');
insert into customer values (1, 'maria', 'silva', 'CPF', '123.456.789-09', '11987654321');
)";
  for (int n = 1; n <= kOrders; ++n) {
    const std::string id = std::to_string(10000 + n);
    sql += "insert into `order` values (" + id + ", 9, 'PD-" + id + "', " + at + ", null, 1, 'new', 'novo', " +
           std::to_string(n) + ", 'S-" + id + "', 'web', 45.00, 0, 1);\n";
    sql += "insert into order_auction (order_id, priority_user_id, winner_user_id, firstBidEnd, status) values (" +
           id + ", 51, 51, " + at + ", 'accepted');\n";
    sql += "insert into order_sku (order_id, refid, quantity, skuName, price) values (" + id + ", 'XYZ9', 1, 'bone', " +
           "20.00), (" + id + ", 'XYZ9', 1, 'bone', 25.00);\n";
  }
  return sql;
}

struct World {
  World() : env(test::StoreQuotesFixtureScript() + kErp, false) {
    SetIntegrationRecords(std::make_shared<test::NoIntegrationRecords>());
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());
    const TDateTime now = Now();
    store.Execute(StoreRows(now));
    TOrvIntegrationAuth& a = client.Auth();
    a.CompanyID = 1;
    a.EnviromentID = 6;
    a.BaseUrl = "127.0.0.1:" + std::to_string(store.Port());
    a.ResourceURI = "shop";
    a.ConsumerKey = "bench_reader";
    a.ConsumerSecret = "bench";
    a.DataUpdate = now;
    a.DefaultPriceList = 1;
    client.PrepareToken();
    client.SyncSalesOrder();  // every order imported
    client.SyncSalesOrder();  // and met once more: the passes measured meet them unchanged
    BackgroundRunner::Instance().Drain(std::chrono::seconds(30));
    imported = CountLinks();
  }
  long long CountLinks() { return test::DomainTestEnv::queryInt(env.main(), "select count(*) from INTEGRACAO_PEDIDOS"); }
  static constexpr const char* kErp = R"(
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, GRADE) values ('XYZ9', 'BONE', 'PC', 'S', 0);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('XYZ9', 'S');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'XYZ9', 1, 24.9);
insert into VENDEDOR (CODIGO, CPF, COMIS_SOBRE) values (7, '123.456.789-09', 'L');
)";
  test::DomainTestEnv env;
  test::MariaDbServer store;
  TOrvPellowDigitalMySQLV1 client;
  long long imported = 0;
};

World& TheWorld() {
  static World* world = new World;
  return *world;
}

bool Ready(benchmark::State& state) {
  if (!test::MariaDbServer::Installed()) {
    state.SkipWithError("mariadb-server is not installed");
    return false;
  }
  if (TheWorld().imported != kOrders) {
    state.SkipWithError(("the orders were not imported first: " + std::to_string(TheWorld().imported)).c_str());
    return false;
  }
  return true;
}

// The order list's pages alone, as the pass reads them.
void BM_ListPagesAlone(benchmark::State& state) {
  if (!Ready(state)) return;
  World& world = TheWorld();
  TMySQLStoreConnection connection;
  connection.Open(world.client.ConnectionSettings());
  const TDateTime from = world.client.Auth().DataUpdate.value - 6.0 / 24;  // the pass's window
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (std::string after = "0";;) {
      const auto page = connection.Select(TOrvMySQLStoreQueries::OrderSQL(
          "shop", from, std::stoll(after), TOrvPellowDigitalMySQLV1::kRowsPerPage));
      rows += page.size();
      if (page.size() < TOrvPellowDigitalMySQLV1::kRowsPerPage) break;
      after = page.back().at("order_id");
    }
  }
  state.counters["orders"] = static_cast<double>(rows);
}

// The whole pass over the same orders, every one unchanged.
void BM_PassOverUnchanged(benchmark::State& state) {
  if (!Ready(state)) return;
  World& world = TheWorld();
  for (auto _ : state) world.client.SyncSalesOrder();
  state.counters["links"] = static_cast<double>(world.CountLinks());
}

BENCHMARK(BM_ListPagesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassOverUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The order list of the REST API: one page of 30 orders out of 100,000 in
// the list view (with their shipping and reservation statuses), read by
// SalesOrders and built into JSON, against the same two statements (the
// user's salesman restriction, then the page) run bare on a connection of
// the same pool with every column fetched and nothing built. Pages 1 and
// 3,333 (the last full page) of both. Embedded database. The goals: the
// JSON page costs at most 1.3 times the bare statements, and the last page
// costs what the first does. Compare medians of interleaved runs:
//   sales_order_list_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                          --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dao_adm_sales_order.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "json_text.h"
#include "order_fixtures.h"
#include "qry_sales_order_list.h"
#include "qry_user.h"
#include "sql_text.h"

namespace {

using namespace orv;

constexpr int kOrders = 100000;
constexpr int kLastFullPage = kOrders / 30;

const char* const kUser = R"(
insert into FILIAL (CODIGO, FANTASIA) values (1, 'MATRIZ');
insert into USUARIOS (CODIGO, NOME, VENDEDOR, VISUALIZAR_OUTROS) values (1, 'GERENTE', 12, 'S');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (1, 1);
)";

json::Object PageFilter(int page) {
  json::Object filter;
  filter.Add("page", page);
  filter.Add("pedidoInicial", 1);
  filter.Add("pedidoFinal", kOrders);
  filter.Add("filialInicial", 1);
  filter.Add("filialFinal", 1);
  return filter;
}

void BM_SalesOrdersPage(benchmark::State& state) {
  const json::Object filter = PageFilter(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TOrvDAOAdmSalesOrder dao;
    dao.SetUserCurrentID(1);
    const json::Array page = dao.SalesOrders(filter);
    if (page.size() != 30) state.SkipWithError("not a full page");
    benchmark::DoNotOptimize(json::Write(json::Value(page)).size());
  }
}

// The two statements as SalesOrders writes them, run on a bare query.
void BM_SameStatementsBare(benchmark::State& state) {
  std::string userSql;
  std::string pageSql;
  {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    auto user = TOrvDBQueryBase::Create<TOrvQryUser>(*conn);
    user->SetUSR_ID(1);
    user->Open();
    userSql = JoinSqlLines(user->SQL());
    auto list = TOrvDBQueryBase::Create<TOrvQrySalesOrderList>(*conn);
    list->SetRecsPage(static_cast<std::int32_t>(state.range(0)), 30);
    list->SetCODIGO_USUARIO(1);
    list->SetPEDIDO_INICIAL(1);
    list->SetPEDIDO_FINAL(kOrders);
    list->SetFILIAL_INICIAL(1);
    list->SetFILIAL_FINAL(1);
    list->Open();
    pageSql = JoinSqlLines(list->SQL());
  }
  for (auto _ : state) {
    auto conn = TOrvDatabaseManager::NewConnectionMain();
    TOrvQuery user(*conn);
    user.Open(userSql);
    for (int i = 0; i < 39; ++i) benchmark::DoNotOptimize(user.Fields(i).AsString());
    user.Close();
    TOrvQuery page(*conn);
    page.Open(pageSql);
    int rows = 0;
    for (; !page.Eof(); page.Next(), ++rows)
      for (int i = 0; i < 26; ++i) benchmark::DoNotOptimize(page.Fields(i).AsString());
    if (rows != 30) state.SkipWithError("not a full page");
  }
}

BENCHMARK(BM_SalesOrdersPage)->Arg(1)->Arg(kLastFullPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SameStatementsBare)->Arg(1)->Arg(kLastFullPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // the database for every run, gone before the process's own objects
  auto env = std::make_unique<test::DomainTestEnv>(test::OrderFixtureScript() + kUser, false);
  test::GenerateListOrders(env->main(), 1, kOrders);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The read each store pass makes of the statuses owed to its quotes
// (ORV_PEDIDOS_GRAVADOS), over 100,000 records of one platform of which 20
// owe a refused status due now: as the pass read them before (every record
// of the platform looked at, no index on STATUS_DEVIDO) and as it reads them
// now (by the index ORV_PEDIDOS_GRAVADOS_DEVIDO); and the slower look, on a
// run's first pass and every 10 minutes, for the statuses a row now maps
// and those an older release lost. Against one database each of the
// Firebird server the tests use (ORV_TEST_FB_SERVER). Run:
//   owed_status_pass_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "fixture_tables.h"
#include "raw_query.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr int kRecords = 100000;
constexpr int kOwed = 20;
const std::string kIndex = "create index ORV_PEDIDOS_GRAVADOS_DEVIDO";

// The ERP's tables the read joins, with the keys an ERP's database has.
const std::string kErpTables = R"(
create table ORCAMENTO (CODIGO integer not null primary key, FILIAL integer, DT_CANCELAR timestamp);
create table INTEGRACAO_PEDIDOS (LANCAMENTO integer not null, MOVIMENTO varchar(3) not null, ID integer,
  ENVIRONMENT integer, primary key (LANCAMENTO, MOVIMENTO));
create table PEDIDO (CODIGO integer not null primary key, NUM_OC integer, DT_CANCELAR timestamp);
create index PEDIDO_NUM_OC on PEDIDO (NUM_OC);
create table ORCAMENTO_STATUS (CODIGO_ORCAMENTO integer not null primary key, STATUS_ORCAMENTO integer);
create table INTEGRACAO_ORCAMENTO_STATUS (FILIAL integer not null, ENVIRONMENT integer not null,
  STATUS_ID varchar(60) not null, STATUS_ORCAMENTO integer, primary key (FILIAL, ENVIRONMENT, STATUS_ID));
insert into INTEGRACAO_ORCAMENTO_STATUS values (1, 7, 'processing', 3);
)";

// 100,000 quotes of platform 7, each linked, recorded and with its status;
// the last 20 owe theirs since an hour ago.
const std::string kRecordsScript = R"(
set term ^ ;
execute block as
  declare i integer = 1;
begin
  while (i <= )" + std::to_string(kRecords) + R"() do
  begin
    insert into ORCAMENTO (CODIGO, FILIAL) values (:i, 1);
    insert into INTEGRACAO_PEDIDOS values (:i, 'ORC', :i, 7);
    insert into ORCAMENTO_STATUS values (:i, 3);
    insert into ORV_PEDIDOS_GRAVADOS (ORCAMENTO, ENVIRONMENT, DIGEST, PEDIDO_ID, ADOTADO, STATUS_ID,
      STATUS_DEVIDO, STATUS_PROXIMA)
    values (:i, 7, 'x', :i, 0, 'processing', iif(:i > )" + std::to_string(kRecords - kOwed) + R"(, 1, 0),
      iif(:i > )" + std::to_string(kRecords - kOwed) + R"(, dateadd(-1 hour to current_timestamp), null));
    i = i + 1;
  end
end^
set term ; ^
)";

const std::string kJoins =
    " from ORV_PEDIDOS_GRAVADOS R"
    " join ORCAMENTO OC on (OC.CODIGO = R.ORCAMENTO and OC.FILIAL = 1 and OC.DT_CANCELAR is null)"
    " join INTEGRACAO_PEDIDOS IP on (IP.LANCAMENTO = R.ORCAMENTO and IP.MOVIMENTO = 'ORC'"
    "  and IP.ID = R.PEDIDO_ID and IP.ENVIRONMENT = R.ENVIRONMENT)"
    " where R.ENVIRONMENT = 7 and coalesce(R.ADOTADO, 0) <> 2";
const std::string kNoOrder =
    " and not exists (select 1 from PEDIDO PE where PE.NUM_OC = R.ORCAMENTO and PE.DT_CANCELAR is null)";
const std::string kNone = "not exists (select 1 from ORCAMENTO_STATUS S where S.CODIGO_ORCAMENTO = R.ORCAMENTO)";
const std::string kMapped =
    "exists (select 1 from INTEGRACAO_ORCAMENTO_STATUS M where M.FILIAL = 1 and M.ENVIRONMENT = R.ENVIRONMENT and "
    "M.STATUS_ID = R.STATUS_ID and M.STATUS_ORCAMENTO > 0)";
const std::string kDue = "(R.STATUS_PROXIMA is null or R.STATUS_PROXIMA <= current_timestamp)";
const std::string kHead = "select first 20 R.ORCAMENTO, R.PEDIDO_ID, R.STATUS_ID, R.STATUS_DESCRICAO, R.STATUS_DEVIDO";
const std::string kTail = " order by R.STATUS_PROXIMA nulls first, R.ORCAMENTO";

// The statement as the pass built it before, and as it builds it now; with
// AFound, the look on a run's first pass and every 10 minutes.
std::string Before(bool AFound) {
  std::string any = "(R.STATUS_DEVIDO = 1)";
  if (AFound) any += " or (R.STATUS_DEVIDO = 0 and " + kNone + " and " + kMapped + ")";
  return kHead + kJoins + " and " + kDue + kNoOrder + " and (" + any + ")" + kTail;
}
std::string After(bool AFound) {
  std::string any = "(R.STATUS_DEVIDO = 1 and " + kDue + ")";
  if (AFound)
    any += " or (R.STATUS_DEVIDO = 2 and " + kMapped + ") or (R.STATUS_DEVIDO = 0 and R.ADOTADO = 1 and " + kNone +
           " and " + kMapped + ")";
  return kHead + kJoins + kNoOrder + " and (" + any + ")" + kTail;
}

std::unique_ptr<test::TestDatabase>& Records(bool AIndexed) {
  static std::unique_ptr<test::TestDatabase> dbs[2];
  auto& db = dbs[AIndexed ? 1 : 0];
  if (db) return db;
  const auto server = test::serverParams();
  if (!server) return db;
  std::string tables(test::ddl::kServiceTables);
  if (!AIndexed) {
    const auto at = tables.find(kIndex);
    tables.erase(at, tables.find(';', at) + 1 - at);
  }
  db = std::make_unique<test::TestDatabase>(*server, kErpTables + tables + kRecordsScript);
  return db;
}

void Pass(benchmark::State& state, bool AIndexed, const std::string& ASql, int AExpected) {
  auto& db = Records(AIndexed);
  if (!db) {
    state.SkipWithError("no Firebird server (source scripts/fbserver.sh && fbserver_start)");
    return;
  }
  for (auto _ : state) {
    test::RawQuery q(*db, ASql);
    int rows = 0;
    while (q.next()) ++rows;
    if (rows != AExpected) state.SkipWithError("the read found another number of owed statuses");
  }
}

void BM_OwedStatusesBefore(benchmark::State& s) { Pass(s, false, Before(false), kOwed); }
void BM_OwedStatusesNow(benchmark::State& s) { Pass(s, true, After(false), kOwed); }
void BM_OwedAndLostBefore(benchmark::State& s) { Pass(s, false, Before(true), kOwed); }
void BM_OwedAndLostNow(benchmark::State& s) { Pass(s, true, After(true), kOwed); }
// (what opening the read costs alone: a connection and a transaction)
void BM_OpeningAlone(benchmark::State& s) { Pass(s, true, "select 1 from RDB$DATABASE", 1); }

BENCHMARK(BM_OwedStatusesBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwedStatusesNow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwedAndLostBefore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwedAndLostNow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpeningAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

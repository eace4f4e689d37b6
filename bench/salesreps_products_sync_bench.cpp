// The sales representatives' incremental sync of products: GetProdutos from
// a date ten minutes ago over 20,000 products, 20 of them changed since and
// 180 more within the day before, read in-process against one database of
// the Firebird server the tests use (ORV_TEST_FB_SERVER).
//
// Two cases: no moment noted at or before the date (the read reaches back by
// [Integracao] TransacaoMaisLonga, a day: 200 rows), and a moment noted at
// the date with nothing open then (20 rows). Built from main too, where both
// read from the date itself (20 rows), it gives the baseline; goal: at most
// 1.5 times it. Compare medians of interleaved runs:
//   salesreps_products_sync_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                                 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "catalogue_fixtures.h"
#include "default_params.h"
#include "fixture_tables.h"
#include "raw_query.h"
#include "remote_value.h"
#include "srv_orvrep_sync.h"
#include "test_database.h"

namespace {

using namespace orv;

const char* const kProducts = R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP) values (1, 'VERAO', 1);
set term ^ ;
execute block as
  declare i integer = 0;
begin
  while (i < 20000) do
  begin
    insert into FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, UNIDADE, COLECAO, DATA_UPDATE, MARCA, DESCRICAO_COLECAO, TIPO,
                                    REFERENCIA, ATIVO, SINCRONIZAR, DESCRICAO_COR)
    values ('P' || :i, 'PRODUTO DE TESTE NUMERO ' || :i, 'UN', 1,
            case when :i < 20 then current_timestamp - 5.0 / 1440 when :i < 200 then current_timestamp - 0.5
                 else current_timestamp - 30 end,
            'MARCA', 'VERAO', 'PA', 'REF' || :i, 'S', 'S', 'AZUL');
    i = i + 1;
  end
end^
set term ; ^
)";

struct World {
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<test::DefaultParamsScope> params;
  double since = 0;  // ten minutes ago by the database's clock

  World() {
    const auto server = test::serverParams();
    if (!server) return;
    db = std::make_unique<test::TestDatabase>(
        *server, test::CatalogueFixtureScript() + test::ddl::Script({test::ddl::kOrvRepCatalogo}) +
                     std::string(test::ddl::kServiceTables) + kProducts);
    params = std::make_unique<test::DefaultParamsScope>(db->params());
    test::RawQuery q(*db, "select current_timestamp - cast('30.12.1899' as timestamp) - 10.0 / 1440 from RDB$DATABASE");
    q.next();
    since = q.row().getDouble(0);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void Incremental(benchmark::State& state, bool noted) {
  World& w = TheWorld();
  if (!w.db) {
    state.SkipWithError("no Firebird server (source scripts/fbserver.sh && fbserver_start)");
    return;
  }
  try {
    // a moment at the date with nothing open (a release without the table reads from the date anyway)
    w.db->run(noted ? "update or insert into ORV_SINCRONIA_HORIZONTE (MOMENTO, DESDE) values (cast('30.12.1899' as "
                      "timestamp) + " + std::to_string(w.since - 1.0 / 86400) + ", cast('30.12.1899' as timestamp) + " +
                          std::to_string(w.since - 1.0 / 86400) + ") matching (MOMENTO);"
                    : "delete from ORV_SINCRONIA_HORIZONTE where MOMENTO <= cast('30.12.1899' as timestamp) + " +
                          std::to_string(w.since + 1.0 / 86400) + ";");
  } catch (const std::exception&) {
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    TOrvSrvDbaOrvAdmProdutos products;
    rows = remote::ReadWhole(products.GetProdutos(remote::DateTime{w.since})).rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_IncrementalProductsReachingBack(benchmark::State& state) { Incremental(state, false); }
void BM_IncrementalProductsFromANotedMoment(benchmark::State& state) { Incremental(state, true); }

BENCHMARK(BM_IncrementalProductsReachingBack)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_IncrementalProductsFromANotedMoment)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();

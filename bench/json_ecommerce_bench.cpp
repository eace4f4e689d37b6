// The JSON interface's customer read: Clientes of a document that 20,000
// customers share, the rows read and written as the JSON document through the
// key map, against the same read into rows alone (the sales reps' reader).
// Embedded database, in process. The goal: the JSON answer at most 3 times the
// bare read (1,000,000 values written as 21 MB of JSON text). Compare medians
// of interleaved runs:
//   json_ecommerce_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                        --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "customer_fixtures.h"
#include "default_params.h"
#include "fixture_tables.h"
#include "srv_json_ecommerce.h"
#include "srv_orvrep_sync.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr std::int32_t kJsonUser = 17;
constexpr const char* kCnpj = "11.222.333/0001-81";

const char* const kRows = R"(
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (17, 'LOJA', 'S');
)";

struct World {
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<test::DefaultParamsScope> params;

  World() {
    db = std::make_unique<test::TestDatabase>(test::CustomerFixtureScript() +
                                              std::string(test::FindTableSchema("DICIONARIO_ERROS")->ddl) + kRows +
                                              test::ManyOrvRepCustomersScript(20000));
    params = std::make_unique<test::DefaultParamsScope>(db->params());
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_ClientesJson(benchmark::State& state) {
  TheWorld();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = TJsonECommerce(kJsonUser).Clientes(kCnpj).size();
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_ClientesRows(benchmark::State& state) {
  TheWorld();
  std::size_t rows = 0;
  for (auto _ : state) {
    TOrvSrvDbaOrvAdmClientes reader;
    rows = remote::ReadWhole(reader.GetClientesCpfCnpj(kCnpj)).rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_ClientesJson)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClientesRows)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

// The sales representatives' customer synchronisation: GetClientes of 20,000
// customers over a real TCP session (login, then the call: the rows read,
// turned into the answer's JSON, framed, sent and parsed by the client)
// against the same read in-process (the rows read into the same table).
// Embedded database. The goal: TCP at most 1.5 times in-process, and the
// service's peak memory for the call at most 3 times the answer's size (the
// "peak/answer" counter: the rise of the process's peak resident size during
// one call over the answer's bytes). Compare medians of interleaved runs:
//   salesreps_customers_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                             --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>

#include <fstream>
#include <memory>
#include <string>

#include "connection_auth.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "fixture_tables.h"
#include "remote_client.h"
#include "remote_session.h"
#include "srv_container.h"
#include "srv_orvrep_sync.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr std::string_view kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

const char* const kRows = R"(
insert into FX_ORVREP_USUARIOS (CODIGO_USUARIO, CODIGO_REPRESENTANTE, LOGIN_USUARIO, SENHA_USUARIO,
  HABILITA_PERMISSAO, CODIGO_PERMISSAO) values (17, 9, 'CARLA', 'carla', 1, '100201');
insert into USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) values (17, 'CARLA', 'S');
)";

struct World {
  test::TempDir dir{"orvrepbench"};
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<test::DefaultParamsScope> params;
  std::unique_ptr<TSrvContainer> server;

  World() {
    db = std::make_unique<test::TestDatabase>(test::CustomerFixtureScript() +
                                              std::string(test::FindTableSchema("AUDITORIA")->ddl) +
                                              test::ddl::Script({test::ddl::kOrvRepUsuarios}) + kRows +
                                              test::ManyOrvRepCustomersScript(20000));
    params = std::make_unique<test::DefaultParamsScope>(db->params());
    const std::string folder = dir.path() + "/";
    const auto keyPath = folder + std::string(kArquivoChaveConexao);
    std::ofstream(keyPath) << kKey << "\n";
    ::chmod(keyPath.c_str(), 0600);
    TCfgArqIni cfg;
    cfg.BancoDados.Porta = 0;
    cfg.HttpJson.Porta = 0x10000;
    TSrvContainerOptions options;
    options.address = "127.0.0.1";
    server = std::make_unique<TSrvContainer>(cfg, folder, options);
    server->Start();
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// The process's peak resident size in bytes, and its reset to the current size.
long PeakRss() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return 0;
}
void ResetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_CustomersOverTcp(benchmark::State& state) {
  World& w = TheWorld();
  test::RemoteTcpClient c(w.server->TcpPort());
  const std::string user = Sha256HexUpper(kKey);
  c.Login(user, Sha256HexUpper(user));
  c.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"CARLA"});
  c.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("carla")});
  if (!c.Call("TOrvSrvDbaLoginUsuario", "IsLogin").at("result").as_array().at(0).as_bool()) {
    state.SkipWithError("login refused");
    return;
  }
  double ratio = 0;
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakRss();
    const long before = PeakRss();
    state.ResumeTiming();
    const auto answer = c.Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {"1899-12-30", 0});
    state.PauseTiming();
    const long peak = PeakRss();
    bytes = boost::json::serialize(answer).size();
    rows = answer.at("result").as_array().at(0).at("rows").as_array().size();
    ratio = static_cast<double>(peak - before) / static_cast<double>(bytes);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  // Counts the client's parse too (same process), and misses memory the
  // allocator kept resident from an earlier call: an estimate.
  state.counters["peak/answer"] = ratio;
}

void BM_CustomersInProcess(benchmark::State& state) {
  TheWorld();
  std::size_t rows = 0;
  for (auto _ : state) {
    TOrvSrvDbaOrvAdmClientes customers;
    rows = customers.GetClientes({}, 0).rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_CustomersOverTcp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CustomersInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

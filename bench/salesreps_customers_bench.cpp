// The sales representatives' customer synchronisation: GetClientes of 20,000
// customers over a real TCP session against the same read in-process (the
// rows read into a table), on one database of the Firebird server the tests
// use (ORV_TEST_FB_SERVER), so both read it the same way.
//
// The service runs alone in a process of its own: this program started again
// with --serve <database> <port>, which serves on that loopback port until
// SIGTERM. Around each call this process resets the service's peak
// resident size (/proc/<pid>/clear_refs) and reads it back (VmHWM):
// "peak/answer" is the largest rise during a call over the answer's bytes
// (goal: at most 3). The service runs with a fixed mmap threshold, so memory
// one call frees goes back to the system and the next call is measured alike.
// The time of a TCP call counts the client's parse of the answer too; goal:
// at most 1.5 times the in-process read. Compare medians of interleaved runs:
//   salesreps_customers_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
//                             --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_process.h"
#include "connection_auth.h"
#include "customer_fixtures.h"
#include "default_params.h"
#include "fixture_tables.h"
#include "remote_client.h"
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

// ---------------------------------------------------------------- the service's process

int Serve(const std::string& database, std::uint16_t port) {
  auto params = test::serverParams();
  if (!params) return 2;
  params->database = database;
  test::DefaultParamsScope scope(*params);
  test::TempDir dir{"orvrepserve"};
  const std::string folder = dir.path() + "/";
  const auto keyPath = folder + std::string(kArquivoChaveConexao);
  std::ofstream(keyPath) << kKey << "\n";
  ::chmod(keyPath.c_str(), 0600);
  // Blocked before the server's threads start, so that only sigwait takes it.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  TCfgArqIni cfg;
  cfg.BancoDados.Porta = port;
  cfg.HttpJson.Porta = 0x10000;
  TSrvContainerOptions options;
  options.address = "127.0.0.1";
  TSrvContainer server(cfg, folder, options);
  server.Start();
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}

// ---------------------------------------------------------------- this process

// The service started as a child process, ended when this goes.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::string& database) : port_(test::FreeLoopbackPort()) {
    auto environment = test::CurrentEnvironment();
    environment.emplace_back("MALLOC_MMAP_THRESHOLD_=131072");
    pid_ = test::SpawnProcess({"/proc/self/exe", "--serve", database, std::to_string(port_)}, environment,
                              dir_.path() + "/serve.txt", false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!test::AcceptsOnLoopback(port_)) {
      if (test::WaitForExit(pid_, std::chrono::milliseconds(20)) >= 0 ||
          std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the service process did not start: " +
                                 test::ReadTextFile(dir_.path() + "/serve.txt"));
    }
  }
  ~ServiceProcess() { test::StopProcess(pid_, std::chrono::seconds(10)); }

  std::uint16_t Port() const { return port_; }
  // The peak resident size in bytes, and its reset to the current size.
  long PeakRss() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return 0;
  }
  void ResetPeakRss() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

 private:
  test::TempDir dir_{"orvrepbench"};
  std::uint16_t port_ = 0;
  int pid_ = 0;
};

struct World {
  std::unique_ptr<test::TestDatabase> db;
  std::unique_ptr<test::DefaultParamsScope> params;
  std::unique_ptr<ServiceProcess> service;

  World() {
    const auto server = test::serverParams();
    if (!server) return;
    db = std::make_unique<test::TestDatabase>(*server, test::CustomerFixtureScript() +
                                                           std::string(test::FindTableSchema("AUDITORIA")->ddl) +
                                                           test::ddl::Script({test::ddl::kOrvRepUsuarios}) + kRows +
                                                           test::ManyOrvRepCustomersScript(20000));
    params = std::make_unique<test::DefaultParamsScope>(db->params());
    service = std::make_unique<ServiceProcess>(db->params().database);
  }
};

World& TheWorld() {
  static World world;
  return world;
}

void BM_CustomersOverTcp(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.service) {
    state.SkipWithError("no Firebird server (source scripts/fbserver.sh && fbserver_start)");
    return;
  }
  test::RemoteTcpClient c(w.service->Port());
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
    w.service->ResetPeakRss();
    const long before = w.service->PeakRss();
    state.ResumeTiming();
    const auto answer = c.Call("TOrvSrvDbaOrvAdmClientes", "GetClientes", {"1899-12-30", 0});
    state.PauseTiming();
    const long peak = w.service->PeakRss();
    bytes = boost::json::serialize(answer).size();
    rows = answer.at("result").as_array().at(0).at("rows").as_array().size();
    ratio = std::max(ratio, static_cast<double>(peak - before) / static_cast<double>(bytes));
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.counters["peak/answer"] = ratio;
}

void BM_CustomersInProcess(benchmark::State& state) {
  if (!TheWorld().service) {
    state.SkipWithError("no Firebird server (source scripts/fbserver.sh && fbserver_start)");
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    TOrvSrvDbaOrvAdmClientes customers;
    rows = remote::ReadWhole(customers.GetClientes({}, 0)).rows.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_CustomersOverTcp)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CustomersInProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--serve") == 0)
    return Serve(argv[2], static_cast<std::uint16_t>(std::stoi(argv[3])));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// A burst of legitimate orders (order_burst_fixtures.h: 100 orders of one rep,
// 40 of them for new customers, all for one product, nothing held by anyone
// else) through the service's XML order import over its TCP transport, in
// process with the service's eight call slots: the 100 sent at the same
// moment, each on a session of its own, against the same 100 sent one after
// another on one session. Each iteration is a new burst (new order numbers
// and new customers); the time is from the first send to the last answer, the
// sessions logged in beforehand. Counted: the orders refused (0 expected).
// On the Firebird server of the tests when ORV_TEST_FB_SERVER names one (as
// the apps' orders meet there), else on an embedded database:
//   order_burst_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection_auth.h"
#include "default_params.h"
#include "domain_test_env.h"
#include "order_burst_fixtures.h"
#include "remote_client.h"
#include "srv_container.h"
#include "test_database.h"

namespace {

using namespace orv;

constexpr std::string_view kKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

struct World {
  std::unique_ptr<test::DomainTestEnv> env;
  std::unique_ptr<test::DefaultParamsScope> params;
  test::TempDir dir{"orvburst"};
  std::unique_ptr<TSrvContainer> server;
  int nextBurst = 30001;

  World() {
    const auto onServer = test::serverParams();
    env = onServer ? std::make_unique<test::DomainTestEnv>(*onServer, test::OrderBurstScript())
                   : std::make_unique<test::DomainTestEnv>(test::OrderBurstScript(), false);
    params = std::make_unique<test::DefaultParamsScope>(env->main().params());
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

  // A session of ANA's on the service.
  std::unique_ptr<test::RemoteTcpClient> Session() {
    auto client = std::make_unique<test::RemoteTcpClient>(server->TcpPort());
    const std::string user = Sha256HexUpper(kKey);
    client->Login(user, Sha256HexUpper(user));
    client->Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    client->Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
    client->Call("TOrvSrvDbaLoginUsuario", "IsLogin");
    return client;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

bool Taken(test::RemoteTcpClient& session, const std::string& xml) {
  try {
    const auto answer = session.Call("TOrvSrvXmlOrcamentos", "SetXml", {xml});
    const bool taken = answer.as_object().contains("result") &&
           test::TOrderBurst::XmlTaken(std::string(answer.at("result").as_array().at(0).as_string()));
    return taken;
  } catch (const std::exception&) {
    return false;  // no answer
  }
}

void BM_OrderBurst(benchmark::State& state) {
  World& world = TheWorld();
  const bool atOnce = state.range(0) != 0;
  constexpr int kOrders = test::TOrderBurst::kOrders;
  long refused = 0;
  for (auto _ : state) {
    const test::TOrderBurst burst(world.nextBurst);
    world.nextBurst += kOrders;
    std::vector<std::unique_ptr<test::RemoteTcpClient>> sessions(atOnce ? kOrders : 1);
    {
      std::vector<std::thread> logins;
      for (auto& session : sessions) logins.emplace_back([&] { session = world.Session(); });
      for (auto& t : logins) t.join();
    }
    std::atomic<int> taken = 0;
    std::chrono::steady_clock::time_point started;
    if (atOnce) {
      std::atomic<int> ready = 0;
      std::vector<std::thread> senders;
      for (int i = 0; i < kOrders; ++i)
        senders.emplace_back([&, i] {
          if (++ready == kOrders) started = std::chrono::steady_clock::now();
          while (ready < kOrders) std::this_thread::yield();
          taken += Taken(*sessions[i], burst.AppXml(i));
        });
      for (auto& t : senders) t.join();
    } else {
      started = std::chrono::steady_clock::now();
      for (int i = 0; i < kOrders; ++i) taken += Taken(*sessions[0], burst.AppXml(i));
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    refused += kOrders - taken;
  }
  state.counters["refused"] = benchmark::Counter(static_cast<double>(refused), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_OrderBurst)
    ->ArgName("at_once")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

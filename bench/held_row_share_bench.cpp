// Logins and reads beside 50 calls that meet a row another transaction holds
// (an ERP screen left open on it), over the service's TCP transport with its
// eight call slots: with the share of the slots for such calls (two of the
// eight; the rest refused at once) against none (every slot held by a call
// waiting its three lock waits). Embedded database, in process, lock time-out
// 2 s. The goal: a login and a read within 1 s with the share. Each iteration
// is one login and one read on a new connection while the 50 calls are under
// way, timed by hand:
//   held_row_share_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "held_row.h"
#include "held_row_share.h"
#include "lock_conflict.h"
#include "remote_client.h"
#include "remote_server.h"
#include "tcp_transport.h"
#include "test_database.h"

namespace {

using namespace orv;
using namespace orv::remote;

constexpr int kHeldCalls = 50;

const fb::ConnectionParams* g_params = nullptr;

// A write of the held row, as an order writes a row an ERP screen keeps, and
// a read that needs no held row.
class THeldRowCalls {
 public:
  std::int32_t Write() {
    const THeldRowWaits waits;
    return RunWithLockRetries(LockWaitOf(*g_params), [] {
      fb::Connection connection(*g_params);
      auto tx = connection.begin();
      tx->execute("update HELD set N = N + 1 where ID = 1");
      tx->commit();
      return 1;
    });
  }
  std::int32_t Read() {
    fb::Connection connection(*g_params);
    auto tx = connection.begin(fb::Access::ReadOnly);
    fb::Statement statement(*tx, "select count(*) from HELD");
    auto rows = statement.open();
    rows->next();
    return static_cast<std::int32_t>(rows->getInt64(0));
  }
};

struct World {
  test::TestDatabase db{"create table HELD (ID integer not null primary key, N integer); "
                        "insert into HELD (ID, N) values (1, 0);"};
  fb::ConnectionParams params = test::WithShortLockWait(db.params());
  THeldRowShare share{8, "chamadas TCP"};
};

World& TheWorld() {
  static World world;
  g_params = &world.params;
  return world;
}

void BM_LoginAndReadBesideHeldCalls(benchmark::State& state) {
  World& world = TheWorld();
  const bool withShare = state.range(0) != 0;
  RemoteServer server(ServerSettings{});
  server.Bind(ClassInfo::Of<THeldRowCalls>(
                  "THeldRowCalls", {Method("Write", &THeldRowCalls::Write), Method("Read", &THeldRowCalls::Read)}),
              LifeCycle::Invocation);
  server.SetAuthenticator([](const Credentials&) -> std::optional<std::string> { return std::nullopt; });
  TcpSettings tcp;
  tcp.address = "127.0.0.1";
  tcp.threads = 8;
  if (withShare) tcp.callScope = [&world] { return std::make_shared<THeldRowShareScope>(&world.share); };
  auto transport = std::make_unique<TcpTransport>(server, tcp);
  auto* port = transport.get();
  server.AddTransport(std::move(transport));
  server.Start();
  std::atomic<int> refused{0};
  int unanswered = 0;
  for (auto _ : state) {
    std::vector<std::future<void>> calls;
    {
      const test::HeldRow held(world.db, "update HELD set N = N where ID = 1");
      for (int i = 0; i < kHeldCalls; ++i)
        calls.push_back(std::async(std::launch::async, [&] {
          try {
            test::RemoteTcpClient client(port->Port());
            client.Login("rep", "x");
            if (client.Call("THeldRowCalls", "Write", {}).as_object().contains("error")) ++refused;
          } catch (const std::exception&) {
            ++refused;  // let go unanswered
          }
        }));
      // the calls take their slots first
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const auto started = std::chrono::steady_clock::now();
      try {
        test::RemoteTcpClient client(port->Port());
        client.Login("rep", "x");
        if (!client.Call("THeldRowCalls", "Read", {}).as_object().contains("result")) ++unanswered;
      } catch (const std::exception&) {
        ++unanswered;  // let go unanswered at the login's limit
      }
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    }
    for (auto& call : calls) call.get();
  }
  state.counters["login_or_read_unanswered"] =
      benchmark::Counter(static_cast<double>(unanswered), benchmark::Counter::kAvgIterations);
  state.counters["held_calls_refused"] =
      benchmark::Counter(static_cast<double>(refused.load()), benchmark::Counter::kAvgIterations);
  server.Stop();
}

BENCHMARK(BM_LoginAndReadBesideHeldCalls)
    ->ArgName("share")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

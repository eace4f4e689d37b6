// Many sessions at once (run by hand; needs wrk on the PATH):
//
// 1. TOrvSrvDbaClientes Select by key of a customer from N keep-alive HTTP
//    connections, each with a session of its own (wrk, a thread and a
//    connection per session), against the same Select in-process from N
//    threads, each with its own table object, and against the bare Firebird
//    client from N threads, each on its own open attachment, in a read-only
//    read-committed transaction (the same steps as the table class: begin,
//    prepare, bind, open, fetch, commit; and with the statement prepared once).
//    The ways run in turn for several rounds; medians.
// 2. Inserts of one more session (SetCodigo and Insert over HTTP, one
//    keep-alive connection) alone, and while the N connections of 1 select.
// 3. Memory and attachments of M idle sessions after a table call each, and
//    the time the server takes to stop with them.
//
//   session_load_bench [seconds per way and round, default 20] [N, default 100] [M, default 1000]
//   ORV_BENCH_THREADS=n   the HTTP transport's threads (default 8, as the service)
//   ORV_BENCH_TCP=1       the database on the Firebird server of ORV_TEST_FB_SERVER
//                         instead of the embedded engine
#include <firebird/Interface.h>
#include <ibase.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bare_client.h"
#include "default_params.h"
#include "http_transport.h"
#include "raw_query.h"
#include "remote_client.h"
#include "remote_server.h"
#include "rep_session.h"
#include "table_def.h"
#include "table_remote_class.h"
#include "tables/register_tables.h"
#include "tables/sales/clientes.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "wrk_run.h"

namespace {

using namespace orv;
using Steady = std::chrono::steady_clock;
using bench::Median;

constexpr int kRounds = 3;
const std::string kSelectPath = "/orvane/adm/TOrvSrvDbaClientes/Select/true";

// Calls per second of `threads` threads, each making its own state once
// (`make`) and then calling it back to back for `seconds`.
template <class Make>
double PerSecondFromThreads(int threads, int seconds, Make make) {
  std::atomic<std::size_t> total{0};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  Steady::time_point until;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) {
    pool.emplace_back([&] {
      auto call = make();
      ++ready;
      while (!go) std::this_thread::yield();
      std::size_t n = 0;
      while (Steady::now() < until) {
        call();
        ++n;
      }
      total += n;
    });
  }
  while (ready < threads) std::this_thread::yield();
  const auto start = Steady::now();
  until = start + std::chrono::seconds(seconds);
  go = true;
  for (auto& t : pool) t.join();
  return total / std::chrono::duration<double>(Steady::now() - start).count();
}

// The bare client's Select by key of customer 1 on its own attachment.
struct BareSelect : bench::BareAttachment {
  BareSelect(const fb::ConnectionParams& p, const std::string& sql, bool preparedOnce)
      : BareAttachment(p, /*readOnly=*/true), sql(sql) {
    if (!preparedOnce) return;
    Firebird::ITransaction* tra = begin();
    stmt = prepare(tra);
    tra->commit(&st);
  }
  ~BareSelect() {
    if (stmt) stmt->free(&st);
  }
  Firebird::IStatement* prepare(Firebird::ITransaction* tra) {
    return att->prepare(&st, tra, 0, sql.c_str(), 1, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  }
  void operator()() {
    using namespace Firebird;
    ITransaction* tra = begin();
    IStatement* s = stmt ? stmt : prepare(tra);
    IMessageMetadata* in = s->getInputMetadata(&st);
    IMessageMetadata* out = s->getOutputMetadata(&st);
    std::vector<unsigned char> inBuf(in->getMessageLength(&st)), outBuf(out->getMessageLength(&st));
    put<int>(in, inBuf, 0, 1);
    IResultSet* rs = s->openCursor(&st, tra, in, inBuf.data(), out, 0);
    int rows = 0;
    while (rs->fetchNext(&st, outBuf.data()) == IStatus::RESULT_OK) ++rows;
    rs->close(&st);
    in->release();
    out->release();
    if (!stmt) s->free(&st);
    tra->commit(&st);
    if (rows != 1) {
      std::fprintf(stderr, "bare Select found %d rows\n", rows);
      std::exit(1);
    }
  }
  std::string sql;
  Firebird::IStatement* stmt = nullptr;
};

std::string OpenTableSession(remote::RemoteServer& server, bool select) {
  const auto session = server.OpenSession({}).session;
  bench::ActAsRep(*session);
  server.Call(session, "TOrvSrvDbaClientes", "SetCodigo", {std::string("1")});
  server.Call(session, "TOrvSrvDbaClientes", "SetVendCod01", {std::string("1")});  // inserts are the rep's
  if (select) {
    const auto r = server.Call(session, "TOrvSrvDbaClientes", "Select", {std::string("true")});
    if (r.status != remote::CallStatus::Ok) {
      std::fprintf(stderr, "Select failed: %s\n", r.error.c_str());
      std::exit(1);
    }
  }
  return session->Id();
}

// Inserts per second over HTTP from one session of its own, until `until`.
double InsertsPerSecond(std::uint16_t port, const std::string& session, int& key, Steady::time_point until) {
  test::RemoteHttpClient http(port);
  const std::vector<std::pair<std::string, std::string>> pragma{{"Pragma", "dssession=" + session}};
  std::size_t n = 0;
  const auto start = Steady::now();
  while (Steady::now() < until) {
    http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetCodigo/" + std::to_string(++key), pragma);
    const auto answer = http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Insert", pragma);
    if (answer.body != R"({"result":[true]})") {
      std::fprintf(stderr, "Insert failed: %s\n", answer.body.c_str());
      std::exit(1);
    }
    ++n;
  }
  return n / std::chrono::duration<double>(Steady::now() - start).count();
}

double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1048576.0);
}

// The number the next attachment gets: the count of attachments made so far.
std::int64_t AttachmentsMade(const test::TestDatabase& db) {
  fb::Connection fresh(db.params());  // not from the pool: a new one
  auto tx = fresh.begin(fb::Access::ReadOnly);
  fb::Statement s(*tx, "select current_connection from rdb$database");
  auto rows = s.open();
  rows->next();
  return rows->getInt64(0);
}

std::int64_t Attachments(const test::TestDatabase& db) {
  return test::QueryInt(db, "select count(*) from mon$attachments "
                            "where mon$system_flag = 0 and mon$attachment_id <> current_connection");
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int callers = argc > 2 ? std::atoi(argv[2]) : 100;
  const int idleSessions = argc > 3 ? std::atoi(argv[3]) : 1000;
  const unsigned threads = std::getenv("ORV_BENCH_THREADS") ? std::atoi(std::getenv("ORV_BENCH_THREADS")) : 8;
  const bool tcp = std::getenv("ORV_BENCH_TCP") && std::string(std::getenv("ORV_BENCH_TCP")) == "1";

  const std::string script = bench::RepCustomerScript();
  std::unique_ptr<test::TestDatabase> database;
  if (tcp) {
    const auto server = test::serverParams();
    if (!server) {
      std::fprintf(stderr, "ORV_BENCH_TCP=1 needs ORV_TEST_FB_SERVER\n");
      return 1;
    }
    database = std::make_unique<test::TestDatabase>(*server, script);
  } else {
    database = std::make_unique<test::TestDatabase>(script);
  }
  const test::TestDatabase& db = *database;
  // as many attachments kept waiting as callers take turns with them
  // (MaxConexoesOciosas), so that the in-process callers do not attach anew
  fb::ConnectionParams tableParams = db.params();
  tableParams.poolMaxIdle = callers;
  test::DefaultParamsScope params(tableParams);
  RegisterTableClasses(TableClasses());
  const TableClassInfo& clientes = *TableClasses().Find("TOrvSrvDbaClientes");
  const std::string selectSql = SelectText(*clientes.definition);

  remote::ServerSettings settings;
  settings.maxSessions = static_cast<std::size_t>(callers + idleSessions + 10);
  remote::RemoteServer server(settings);
  server.Bind(TableRemoteClass(clientes), remote::LifeCycle::Session);
  remote::HttpSettings hs;
  hs.address = "127.0.0.1";
  hs.threads = threads;
  auto transport = std::make_unique<remote::HttpTransport>(server, hs);
  auto* http = transport.get();
  server.AddTransport(std::move(transport));
  server.Start();
  const std::uint16_t port = http->Port();

  std::printf("%s database, %u HTTP threads, %d callers, %d s per way and round, %d rounds\n\n",
              tcp ? "server" : "embedded", threads, callers, seconds, kRounds);

  // 1. Select by key from N callers at once.
  std::vector<std::string> sessions;
  for (int i = 0; i < callers; ++i) sessions.push_back(OpenTableSession(server, false));
  std::vector<double> https, inProcess, bareSame, bareOnce;
  std::int64_t httpAttached = 0, ownAttached = 0;
  for (int r = 0; r < kRounds; ++r) {
    auto made = AttachmentsMade(db);
    https.push_back(bench::RunWrkPerSession(port, kSelectPath, sessions, seconds));
    httpAttached += AttachmentsMade(db) - made - 1;
    made = AttachmentsMade(db);
    inProcess.push_back(PerSecondFromThreads(callers, seconds, [] {
      auto c = std::make_unique<TOrvSrvDbaClientes>();
      c->SetCodigo(1);
      return [c = std::shared_ptr<TOrvSrvDbaClientes>(std::move(c))] {
        if (!c->Select(true)) {
          std::fprintf(stderr, "Select failed: %s\n", c->GetMensagem().c_str());
          std::exit(1);
        }
      };
    }));
    ownAttached += AttachmentsMade(db) - made - 1;
    for (bool once : {false, true}) {
      (once ? bareOnce : bareSame).push_back(PerSecondFromThreads(callers, seconds, [&] {
        return [b = std::make_shared<BareSelect>(db.params(), selectSql, once)] { (*b)(); };
      }));
    }
    std::printf("   round %d: HTTP %.0f/s, in-process %.0f/s, bare %.0f/s, bare prepared once %.0f/s\n", r + 1,
                https.back(), inProcess.back(), bareSame.back(), bareOnce.back());
  }
  const double httpRate = Median(https), ownRate = Median(inProcess);
  const double bareRate = Median(bareSame), onceRate = Median(bareOnce);
  std::printf("1. Select by key of a customer, %d callers at once (medians)\n", callers);
  std::printf("   HTTP, a connection and session each   %9.0f/s  %.2fx in-process, %.2fx bare\n", httpRate,
              httpRate / ownRate, httpRate / bareRate);
  std::printf("   in-process, a table object each       %9.0f/s  %.2fx bare\n", ownRate, ownRate / bareRate);
  std::printf("   bare client, read-only, same steps    %9.0f/s\n", bareRate);
  std::printf("   bare client, read-only, prepared once %9.0f/s  (%.2fx bare)\n", onceRate, onceRate / bareRate);
  std::printf("   attachments made in all rounds: HTTP %lld, in-process %lld\n\n", static_cast<long long>(httpAttached),
              static_cast<long long>(ownAttached));

  // 2. An insert from another session, alone and under the load of 1.
  const std::string inserter = OpenTableSession(server, false);
  int key = 1000;
  const double alone = InsertsPerSecond(port, inserter, key, Steady::now() + std::chrono::seconds(seconds));
  double loaded = 0;
  {
    std::thread load([&] { bench::RunWrkPerSession(port, kSelectPath, sessions, seconds + 2); });
    std::this_thread::sleep_for(std::chrono::seconds(1));  // wrk connected and running
    loaded = InsertsPerSecond(port, inserter, key, Steady::now() + std::chrono::seconds(seconds));
    load.join();
  }
  std::printf("2. inserts of another session over HTTP\n");
  std::printf("   alone %.0f/s, under the load of 1 %.0f/s (%.2fx; goal at least 0.5x)\n\n", alone, loaded,
              alone > 0 ? loaded / alone : 0);

  // 3. Idle sessions after a table call each.
  const double before = ResidentMb();
  const auto attachedBefore = Attachments(db);
  const auto made = Steady::now();
  for (int i = 0; i < idleSessions; ++i) OpenTableSession(server, true);
  const double makeSeconds = std::chrono::duration<double>(Steady::now() - made).count();
  const double after = ResidentMb();
  const auto attachedAfter = Attachments(db);
  std::printf("3. %d idle sessions after a Select each (made in %.2f s)\n", idleSessions, makeSeconds);
  std::printf("   resident memory %.1f MB -> %.1f MB: %+.1f MB in all, %.1f KB a session\n", before, after,
              after - before, (after - before) * 1024 / idleSessions);
  std::printf("   attachments other than the counting one: %lld before, %lld after\n",
              static_cast<long long>(attachedBefore), static_cast<long long>(attachedAfter));
  const auto stopping = Steady::now();
  server.Stop();
  std::printf("   the server stopped in %.2f s with %zu sessions\n",
              std::chrono::duration<double>(Steady::now() - stopping).count(), sessions.size() + 1 + idleSessions);
  if (httpRate == 0) std::printf("\n(wrk did not run: is it installed?)\n");
  return 0;
}

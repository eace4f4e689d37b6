// The HTTP transport under load, measured with wrk over loopback with
// keep-alive (run by hand; needs wrk on the PATH):
//
// 1. a method that touches no database, against a bare Boost.Beast server
//    answering the same bytes on the same number of threads;
// 2. a table class's Select by key over HTTP (one connection, one session)
//    against the same Select called in-process on one instance, through the
//    core's Call without a socket, and by the bare Beast server (on its
//    threads, and on one thread as ours keeps a connection on one), in short
//    interleaved rounds; two in-process references show what waiting for the
//    next request costs a thread (an idle pause before each call; calls taken
//    in turn by a pool of threads); then in fine grain, batches of calls
//    in-process, to ours and to the bare one-thread server in turn;
// 3. the same with several callers at once, a session or an instance each.
//
//   remote_http_bench [seconds per run, default 10] [connections for 1, default 32] [1: only 1]
//   ORV_BENCH_THREADS=n   threads of each server (default 8, as the service)
#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "default_params.h"
#include "http_transport.h"
#include "remote_server.h"
#include "rep_session.h"
#include "tables/register_tables.h"
#include "tables/sales/clientes.h"
#include "table_remote_class.h"
#include "tables/test_schema.h"
#include "test_database.h"
#include "wrk_run.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace orv;
using orv::bench::Median;
using orv::bench::RunWrk;

const unsigned kThreads = std::getenv("ORV_BENCH_THREADS") ? std::atoi(std::getenv("ORV_BENCH_THREADS")) : 8;
constexpr const char* kBody = R"({"result":["pong"]})";
const std::string kSession = "0123456789ABCDEF0123456789ABCDEF";

class TBench {
 public:
  std::string Ping() { return "pong"; }
};

// The bare server's own customer object for its Select.
std::mutex g_bareMutex;
TOrvSrvDbaClientes* g_bareTable = nullptr;

// The bare server: read a request, answer the same bytes our server sends
// (for ".../Select/true", after the same Select on its own customer object).
asio::awaitable<void> BareSession(beast::tcp_stream stream) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(stream, buffer, req, asio::as_tuple(asio::use_awaitable));
    if (ec) break;
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json; charset=utf-8");
    res.set(http::field::pragma, "dssession=" + kSession);
    res.body() = kBody;
    if (req.target().ends_with("/Select/true")) {
      std::lock_guard lock(g_bareMutex);
      res.body() = g_bareTable->Select(true) ? R"({"result":[true]})" : R"({"result":[false]})";
    }
    res.keep_alive(req.keep_alive());
    res.prepare_payload();
    auto [wec, wn] = co_await http::async_write(stream, res, asio::as_tuple(asio::use_awaitable));
    if (wec || !res.keep_alive()) break;
  }
}

asio::awaitable<void> BareAccept(tcp::acceptor& acceptor) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                                                       asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    auto ex = socket.get_executor();
    asio::co_spawn(ex, BareSession(beast::tcp_stream(std::move(socket))), asio::detached);
  }
}

// Requests per second as wrk reports them; 0 when wrk did not run. One
// session for all connections, or one wrk thread and connection per session.
double Wrk(std::uint16_t port, const std::string& path, const std::vector<std::string>& sessions, int seconds,
           int connections) {
  if (sessions.size() != 1) return orv::bench::RunWrkPerSession(port, path, sessions, seconds);
  const std::string cmd = "wrk -t" + std::to_string(connections < 2 ? 1 : 2) + " -c" + std::to_string(connections) +
                          " -H 'Pragma: dssession=" + sessions[0] + "' -d" + std::to_string(seconds) +
                          "s http://127.0.0.1:" + std::to_string(port) + path;
  return RunWrk(cmd);
}

// Calls per second of `call` run back to back for `seconds`.
template <class Call>
double CallsPerSecond(int seconds, Call&& call) {
  std::size_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    call();
    ++calls;
  }
  return calls / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls per second of `call` made by `threads` threads in turn, each call on
// the next thread, as a pool of server threads takes one caller's requests.
template <class Call>
double CallsPerSecondInTurn(int seconds, unsigned threads, Call&& call) {
  std::mutex m;
  std::condition_variable cv;
  unsigned turn = 0;
  bool stop = false;
  std::size_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) {
    pool.emplace_back([&, i] {
      std::unique_lock lock(m);
      for (;;) {
        cv.wait(lock, [&] { return stop || turn == i; });
        if (stop) return;
        lock.unlock();
        call();
        lock.lock();
        ++calls;
        stop = std::chrono::steady_clock::now() >= until;
        turn = (i + 1) % threads;
        cv.notify_all();
      }
    });
  }
  for (auto& t : pool) t.join();
  return calls / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Selects per second, counting only the calls, when the thread sleeps for
// about a client's turn before each: a server thread's call after it waited
// for the request.
constexpr std::chrono::microseconds kIdle{100};
template <class Call>
double SelectsPerSecondAfterIdle(int seconds, Call&& call) {
  using Clock = std::chrono::steady_clock;
  Clock::duration busy{};
  std::size_t calls = 0;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  for (auto now = Clock::now(); now < until; ++calls) {
    std::this_thread::sleep_for(kIdle);
    const auto start = Clock::now();
    call();
    now = Clock::now();
    busy += now - start;
  }
  return calls / std::chrono::duration<double>(busy).count();
}

// One keep-alive connection asking for one path with blocking reads and writes.
class BlockingClient {
 public:
  BlockingClient(asio::io_context& io, std::uint16_t port, const std::string& path, const std::string& session)
      : socket_(io), request_(http::verb::get, path, 11) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket_.set_option(tcp::no_delay(true));
    request_.set(http::field::host, "127.0.0.1");
    request_.set(http::field::pragma, "dssession=" + session);
  }
  void Select() {
    http::write(socket_, request_);
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    if (res.body() != R"({"result":[true]})") {
      std::fprintf(stderr, "Select over HTTP failed: %s\n", res.body().c_str());
      std::exit(1);
    }
  }

 private:
  tcp::socket socket_;
  http::request<http::empty_body> request_;
  beast::flat_buffer buffer_;
};

std::string OpenSession(remote::RemoteServer& server, const std::vector<std::pair<std::string, std::string>>& calls) {
  const auto session = server.OpenSession({}).session;
  bench::ActAsRep(*session);
  for (const auto& [cls, method] : calls) {
    const auto sep = method.find('/');
    std::vector<remote::Argument> args;
    if (sep != std::string::npos) args.emplace_back(method.substr(sep + 1));
    server.Call(session, cls, method.substr(0, sep), std::move(args));
  }
  return session->Id();
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  const int connections = argc > 2 ? std::atoi(argv[2]) : 32;
  const bool firstOnly = argc > 3 && std::string_view(argv[3]) == "1";

  test::TestDatabase db(bench::RepCustomerScript());
  test::DefaultParamsScope params(db.params());
  RegisterTableClasses(TableClasses());

  remote::ServerSettings settings;
  remote::RemoteServer server(settings);
  server.Bind(remote::ClassInfo::Of<TBench>("TBench", {remote::Method("Ping", &TBench::Ping)}),
              remote::LifeCycle::Invocation);
  server.Bind(TableRemoteClass(*TableClasses().Find("TOrvSrvDbaClientes")), remote::LifeCycle::Session);
  remote::HttpSettings hs;
  hs.address = "127.0.0.1";
  hs.threads = kThreads;
  auto transport = std::make_unique<remote::HttpTransport>(server, hs);
  auto* ours = transport.get();
  server.AddTransport(std::move(transport));
  server.Start();

  TOrvSrvDbaClientes bareTable;
  bareTable.SetCodigo(1);
  g_bareTable = &bareTable;
  asio::io_context bareIo;
  tcp::acceptor bare(bareIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  asio::co_spawn(bareIo, BareAccept(bare), asio::detached);
  std::vector<std::thread> bareThreads;
  for (unsigned i = 0; i < kThreads; ++i) bareThreads.emplace_back([&] { bareIo.run(); });
  // The same bare server on one thread: a connection's requests never change threads.
  asio::io_context bareOneIo;
  tcp::acceptor bareOne(bareOneIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  asio::co_spawn(bareOneIo, BareAccept(bareOne), asio::detached);
  bareThreads.emplace_back([&] { bareOneIo.run(); });
  const auto stopServers = [&] {
    server.Stop();
    bareIo.stop();
    bareOneIo.stop();
    for (auto& t : bareThreads) t.join();
  };

  const auto ping = OpenSession(server, {});
  const auto table = OpenSession(server, {{"TOrvSrvDbaClientes", "SetCodigo/1"}});

  std::printf("threads per server: %u, %d s per run\n\n", kThreads, seconds);
  // Both servers in turn, a short slice each, for several rounds; medians.
  const int rounds = std::max(3, seconds);
  const int slice = 1;
  std::vector<double> bareRuns, ourRuns, pingRatio;
  for (int r = 0; r < rounds; ++r) {
    bareRuns.push_back(Wrk(bare.local_endpoint().port(), "/orvane/adm/TBench/Ping", {kSession}, slice, connections));
    ourRuns.push_back(Wrk(ours->Port(), "/orvane/adm/TBench/Ping", {ping}, slice, connections));
    if (bareRuns.back() > 0) pingRatio.push_back(ourRuns.back() / bareRuns.back());
  }
  const double bareRps = Median(bareRuns);
  const double oursRps = Median(ourRuns);
  std::printf("1. no database, %d connections (%d rounds of %d s, medians)\n", connections, rounds, slice);
  std::printf("   bare Beast handler   %10.0f requests/s\n", bareRps);
  std::printf("   remote-method server %10.0f requests/s  (%.2fx; rounds:", oursRps, Median(pingRatio));
  for (double x : pingRatio) std::printf(" %.2fx", x);
  std::printf(")\n\n");
  if (firstOnly) {
    stopServers();
    return 0;
  }

  // One caller: the ways run in turn, a short slice each, for several
  // rounds, so that a change of load on the machine touches them alike; each
  // round gives its ratios against in-process, and the medians are reported.
  TOrvSrvDbaClientes c;
  c.SetCodigo(1);
  const auto select = [&] {
    if (!c.Select(true)) {
      std::fprintf(stderr, "Select failed: %s\n", c.GetMensagem().c_str());
      std::exit(1);
    }
  };
  const auto session = server.FindSession(table);
  const std::string selectPath = "/orvane/adm/TOrvSrvDbaClientes/Select/true";
  std::vector<double> inProcess, http;
  std::vector<double> idleRatio, turnRatio, coreRatio, bareRatio, bareOneRatio, httpRatio, overBareOne;
  for (int r = 0; r < rounds; ++r) {
    const double own = CallsPerSecond(slice, select);
    // A server thread waits for its next request: the same calls, each after
    // the thread slept for about a client's turn (only the calls are timed),
    // and taken in turn by a pool of threads.
    const double afterIdle = SelectsPerSecondAfterIdle(slice, select);
    const double inTurn = CallsPerSecondInTurn(slice, kThreads, select);
    const double core = CallsPerSecond(
        slice, [&] { server.Call(session, "TOrvSrvDbaClientes", "Select", {std::string("true")}); });
    const double barePoolRps = Wrk(bare.local_endpoint().port(), selectPath, {kSession}, slice, 1);
    const double bareOneRps = Wrk(bareOne.local_endpoint().port(), selectPath, {kSession}, slice, 1);
    const double ourRps = Wrk(ours->Port(), selectPath, {table}, slice, 1);
    inProcess.push_back(own);
    http.push_back(ourRps);
    idleRatio.push_back(own / afterIdle);
    turnRatio.push_back(own / inTurn);
    coreRatio.push_back(own / core);
    if (barePoolRps > 0) bareRatio.push_back(own / barePoolRps);
    if (bareOneRps > 0) bareOneRatio.push_back(own / bareOneRps);
    if (ourRps > 0) httpRatio.push_back(own / ourRps);
    if (ourRps > 0 && bareOneRps > 0) overBareOne.push_back(bareOneRps / ourRps);
  }
  const double httpRps = Median(http);
  const auto percent = [](const std::vector<double>& ratios) { return (Median(ratios) - 1) * 100; };
  std::printf("2. TOrvSrvDbaClientes Select by key, one caller, wrk (%d rounds of %d s, medians)\n", rounds, slice);
  std::printf("   in-process                      %8.0f calls/s  (%.1f us each)\n", Median(inProcess),
              1e6 / Median(inProcess));
  std::printf("   in-process, after %3d us idle             (%+.0f%% per call)\n",
              static_cast<int>(kIdle.count()), percent(idleRatio));
  std::printf("   in-process, %u threads in turn            (%+.0f%% per call)\n", kThreads, percent(turnRatio));
  std::printf("   core Call, no socket                      (%+.0f%% per call)\n", percent(coreRatio));
  std::printf("   bare Beast handler, %u threads            (%+.0f%% per call)\n", kThreads, percent(bareRatio));
  std::printf("   bare Beast handler, one thread            (%+.0f%% per call)\n", percent(bareOneRatio));
  std::printf("   remote-method server            %8.0f requests/s  (%+.0f%% per call; rounds:", httpRps,
              percent(httpRatio));
  for (double x : httpRatio) std::printf(" %+.0f%%", (x - 1) * 100);
  std::printf(")\n");
  std::printf("   remote-method server against the bare one-thread handler: %+.0f%% per call\n\n",
              percent(overBareOne));

  // The same in fine grain: batches of calls in-process, to our server and to
  // the bare one-thread handler (a blocking client on this thread, keep-alive)
  // in turn, so that all three see the same moments of the machine.
  {
    constexpr int kBatch = 20;
    asio::io_context clientIo;  // never run: the clients block
    BlockingClient toOurs(clientIo, ours->Port(), selectPath, table);
    BlockingClient toBare(clientIo, bareOne.local_endpoint().port(), selectPath, kSession);
    using Clock = std::chrono::steady_clock;
    Clock::duration ownTime{}, ourTime{}, bareTime{};
    std::size_t batches = 0;
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      const auto t0 = Clock::now();
      for (int i = 0; i < kBatch; ++i) select();
      const auto t1 = Clock::now();
      for (int i = 0; i < kBatch; ++i) toOurs.Select();
      const auto t2 = Clock::now();
      for (int i = 0; i < kBatch; ++i) toBare.Select();
      const auto t3 = Clock::now();
      ownTime += t1 - t0;
      ourTime += t2 - t1;
      bareTime += t3 - t2;
      ++batches;
    }
    const auto us = [&](Clock::duration d) {
      return std::chrono::duration<double, std::micro>(d).count() / (kBatch * batches);
    };
    std::printf("   batches of %d in turn (%zu batches): in-process %.0f us, bare one-thread handler %.0f us (%+.0f%%),\n"
                "   remote-method server %.0f us (%+.0f%%; %+.0f%% against the bare handler)\n",
                kBatch, batches, us(ownTime), us(bareTime), (us(bareTime) / us(ownTime) - 1) * 100, us(ourTime),
                (us(ourTime) / us(ownTime) - 1) * 100, (us(ourTime) / us(bareTime) - 1) * 100);
  }
  // Several callers at once: a session (and an instance) each.
  std::vector<std::string> tables;
  for (unsigned i = 0; i < kThreads; ++i) tables.push_back(OpenSession(server, {{"TOrvSrvDbaClientes", "SetCodigo/1"}}));
  const double httpMany = Wrk(ours->Port(), "/orvane/adm/TOrvSrvDbaClientes/Select/true", tables, seconds,
                              static_cast<int>(tables.size()));
  std::atomic<std::size_t> total{0};
  std::vector<std::thread> callers;
  const auto manyStart = std::chrono::steady_clock::now();
  const auto manyUntil = manyStart + std::chrono::seconds(seconds);
  for (unsigned i = 0; i < kThreads; ++i) {
    callers.emplace_back([&] {
      TOrvSrvDbaClientes mine;
      mine.SetCodigo(1);
      std::size_t n = 0;
      while (std::chrono::steady_clock::now() < manyUntil && mine.Select(true)) ++n;
      total += n;
    });
  }
  for (auto& t : callers) t.join();
  const double inProcessMany =
      total / std::chrono::duration<double>(std::chrono::steady_clock::now() - manyStart).count();
  std::printf("\n3. the same Select, %u callers at once (an instance or a session each)\n", kThreads);
  std::printf("   in-process           %10.0f calls/s\n", inProcessMany);
  std::printf("   remote-method server %10.0f requests/s  (+%.0f%% per call)\n", httpMany,
              httpMany > 0 ? (inProcessMany / httpMany - 1) * 100 : 0);
  if (bareRps == 0 || oursRps == 0 || httpRps == 0 || httpMany == 0) {
    std::printf("\n(wrk did not run: is it installed?)\n");
  }

  stopServers();
  return 0;
}

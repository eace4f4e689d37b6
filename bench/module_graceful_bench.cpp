// Logins to the Apache module while Apache restarts gracefully, as the
// nightly log rotation and a deploy restart it (run by hand; needs the Debian
// apache2 and the Firebird server of the tests: ORV_TEST_FB_SERVER and
// ORV_TEST_FB_PASSWORD). Each client logs in again and again (smAdmUser/User,
// password login, a new connection each time, as the apps do). After a
// warm-up, two phases of the same length side by side: rounds without a
// restart (the baseline), then the same number of rounds each ending in a
// graceful restart, one once the new generation answers and every client has
// logged in twice since the last. Printed for each phase: the logins, those
// that got no answer within 10 seconds or a wrong one, and how long they
// waited (median, 99th percentile, the longest, how many over a second); the
// machine's load average before and after. Goal: none lost, the 99th
// percentile within a second, with the Firebird server in the ServerMode the
// README names (SuperClassic; point ORV_TEST_FB_SERVER at such a server, e.g.
// a second one on another port, to compare it with the default Super).
// Apache's own limits by default; "tight": eight workers and ServerLimit no
// more than the children they take (one child of eight threads, or eight
// children), so the new children wait for the old ones to go.
//
//   module_graceful_bench [mpm, default event] [restarts, default 20] [clients, default 8] [limits, default apache]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apache_server.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "remote_value.h"
#include "test_database.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Login {
  double millis = 0;
  bool answered = false;
};

// The value below which `share` of the sorted values lie.
double At(const std::vector<double>& sorted, double share) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

void Report(const char* what, const std::vector<Login>& logins) {
  std::vector<double> waits;
  std::size_t lost = 0, overASecond = 0;
  for (const auto& l : logins) {
    if (!l.answered) ++lost;
    if (l.millis > 1000) ++overASecond;
    waits.push_back(l.millis);
  }
  std::sort(waits.begin(), waits.end());
  std::printf("%-22s %6zu logins, %3zu unanswered or wrong; wait p50 %7.1f ms, p99 %7.1f ms, max %7.1f ms; %zu over 1 s\n",
              what, logins.size(), lost, At(waits, 0.5), At(waits, 0.99), waits.empty() ? 0.0 : waits.back(),
              overASecond);
}

void LoadAverage(const char* when) {
  std::printf("load average %s: ", when);
  std::fflush(stdout);
  std::system("cut -d' ' -f1-3 /proc/loadavg");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mpm = argc > 1 ? argv[1] : "event";
  const int restarts = argc > 2 ? std::atoi(argv[2]) : 20;
  const int clients = argc > 3 ? std::atoi(argv[3]) : 8;
  const bool tight = argc > 4 && std::string(argv[4]) == "tight";

  const auto server = orv::test::serverParams();
  if (!server) {
    std::fprintf(stderr, "no Firebird server: set ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD\n");
    return 1;
  }
  orv::test::TestDatabase db(*server, orv::test::LoginFixtureScript() + orv::test::LoginFixtureRows());
  auto options = orv::test::DeployedModuleOptions(ORV_MODULE_FILE, ORV_MODULE_CONF, db.params().toLines(), mpm);
  if (tight && mpm == "prefork")
    options.config.insert(options.config.begin(), {"ServerLimit 8", "StartServers 8", "MinSpareServers 1",
                                                   "MaxSpareServers 8", "MaxRequestWorkers 8"});
  else if (tight)
    options.config.insert(options.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadLimit 8",
                                                   "ThreadsPerChild 8", "MaxRequestWorkers 8", "MinSpareThreads 1",
                                                   "MaxSpareThreads 8"});
  orv::test::ApacheServer apache(options);

  const std::string auth =
      "Authorization: Basic " + orv::remote::Base64Encode("ANA:" + orv::TOrvLibHash::Sha256Hex("SEGREDO"));
  std::atomic<bool> done{false};
  std::atomic<long> made{0};
  std::mutex mutex;
  std::vector<Login>* phase = nullptr;  // where the logins go; none in the warm-up
  std::vector<Login> baseline, restarting;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      while (!done) {
        Login login;
        const auto started = Clock::now();
        try {
          const auto r = orv::test::HttpRequest(apache.Port(), "/orv/api/smAdmUser/User", "GET", {}, {auth});
          login.answered = r.status == 200 && r.body.find(R"("userLogin":"ANA")") != std::string::npos;
        } catch (const std::runtime_error&) {
          login.answered = false;  // no answer within 10 s
        }
        login.millis = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        {
          std::lock_guard lock(mutex);
          if (phase) phase->push_back(login);
        }
        ++made;
      }
    });
  }
  // Every client logs in twice more.
  const auto round = [&] {
    const long before = made;
    while (made < before + 2L * clients) std::this_thread::yield();
  };

  std::printf("Apache %s MPM (%s limits), %d clients, %d rounds a phase\n", mpm.c_str(), tight ? "tight" : "Apache's",
              clients, restarts);
  LoadAverage("before");
  for (int i = 0; i < 4; ++i) round();  // warm-up: every child has served
  {
    std::lock_guard lock(mutex);
    phase = &baseline;
  }
  for (int i = 0; i < restarts; ++i) round();
  {
    std::lock_guard lock(mutex);
    phase = &restarting;
  }
  std::vector<double> restartMillis;
  for (int i = 0; i < restarts; ++i) {
    round();
    const auto started = Clock::now();
    try {
      apache.Graceful();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "restart %d: %s\n", i + 1, e.what());
    }
    restartMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  round();
  done = true;
  for (auto& t : threads) t.join();

  std::sort(restartMillis.begin(), restartMillis.end());
  Report("no restart", baseline);
  Report("graceful restarts", restarting);
  std::printf("a graceful restart, until its new generation's parent answers: median %.0f ms, longest %.0f ms\n",
              At(restartMillis, 0.5), restartMillis.empty() ? 0.0 : restartMillis.back());
  LoadAverage("after");
  const std::string log = apache.ErrorLog();
  for (const char* fault : {"exit signal", "AddressSanitizer", "still did not exit"})
    if (log.find(fault) != std::string::npos) std::printf("error log: %s\n", fault);
  return 0;
}

// What authentication costs a call of the Apache module (run by hand; needs
// wrk on the PATH, the Debian apache2 and the Firebird server of the tests:
// ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD). Measured with wrk over
// loopback with keep-alive, in turns, several rounds, the median kept:
//
// - an authenticated light method (smAdmUser/Test, password login: one
//   login query, no rules) against
// - an anonymous call (smAbout/App, refused by the authorisation without a
//   statement), the module's path without a database;
//
// and, in-process, the cost of one login (TOrvDAOAdmUserLogin::Login on the
// same server database). Goal: the authenticated call costs no more than the
// anonymous one plus one login query.
//
//   module_auth_bench [seconds per run, default 5] [connections, default 32] [mpm, default event]
//                     [rounds, default 3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "apache_server.h"
#include "app_paths.h"
#include "dao_adm_user_login.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "lib_directories.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "remote_value.h"
#include "test_database.h"
#include "wrk_run.h"

namespace {

using orv::bench::Median;
using orv::bench::RunWrk;

double Wrk(std::uint16_t port, const std::string& path, const std::string& header, int seconds, int connections) {
  return RunWrk("wrk -t2 -c" + std::to_string(connections) + " -d" + std::to_string(seconds) + "s" +
                (header.empty() ? "" : " -H '" + header + "'") + " http://127.0.0.1:" + std::to_string(port) + path);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Microseconds per login, in-process, on a main connection of the server database.
double LoginMicros(const orv::test::TestDatabase& db, const std::string& digest) {
  orv::test::TempDir app("orvbench");
  orv::SetAppFolder(app.path());
  orv::TORVLibDirectories::Init();
  orv::test::DomainTestEnv::writeParamFile(app.file("ConfigDB/OrvMainDB.cfg"), db.params());
  orv::TDmdManagerConn::CreateInstance();
  orv::TOrvDAOAdmUserLogin login;
  std::int64_t user = 0;
  login.Login("ANA", digest, user);  // warm the connection
  constexpr int kCalls = 2000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCalls; ++i) login.Login("ANA", digest, user);
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kCalls;
  orv::TDmdManagerConn::ReleaseInstance();
  orv::SetAppFolder("");
  return micros;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [seconds, connections, mpm, rounds] = orv::bench::ParseHttpBenchArgs(argc, argv);

  const auto server = orv::test::serverParams();
  if (!server) {
    std::fprintf(stderr, "no Firebird server: set ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD\n");
    return 1;
  }
  orv::test::TestDatabase db(*server, orv::test::LoginFixtureScript() + orv::test::LoginFixtureRows());
  const std::string digest = orv::TOrvLibHash::Sha256Hex("SEGREDO");

  orv::test::ApacheOptions options;
  options.mpm = mpm;
  options.moduleFile = ORV_MODULE_FILE;
  options.config = {"LoadModule headers_module /usr/lib/apache2/modules/mod_headers.so", "<VirtualHost *>",
                    "Include " + std::string(ORV_MODULE_CONF), "</VirtualHost>"};
  options.privateFiles = {{"ConfigDB/OrvMainDB.cfg", Lines(db.params().toLines())}};
  orv::test::ApacheServer apache(options);

  const std::string auth = "Authorization: Basic " + orv::remote::Base64Encode("ANA:" + digest);
  const auto test = orv::test::HttpRequest(apache.Port(), "/orv/api/smAdmUser/Test", "GET", {}, {auth});
  const auto anonymous = orv::test::HttpRequest(apache.Port(), "/orv/api/smAbout/App");
  if (test.status != 200 || anonymous.status != 401) {
    std::fprintf(stderr, "unexpected answers: %ld %s / %ld %s\n", test.status, test.body.c_str(), anonymous.status,
                 anonymous.body.c_str());
    return 1;
  }

  std::printf("Apache %s MPM, %d connections, %d rounds of %d s per run\n", mpm.c_str(), connections, rounds,
              seconds);
  std::vector<double> authenticated, refused;
  for (int r = 0; r < rounds; ++r) {
    authenticated.push_back(Wrk(apache.Port(), "/orv/api/smAdmUser/Test", auth, seconds, connections));
    refused.push_back(Wrk(apache.Port(), "/orv/api/smAbout/App", "", seconds, connections));
  }
  const double a = Median(authenticated), n = Median(refused);
  const double login = LoginMicros(db, digest);
  // The server's time per request at each rate (all connections together).
  const double perAuthenticated = a > 0 ? 1e6 / a : 0.0, perAnonymous = n > 0 ? 1e6 / n : 0.0;
  std::printf("GET smAdmUser/Test, password login %10.0f requests/s (%8.1f us a request)\n", a, perAuthenticated);
  std::printf("GET smAbout/App, anonymous (401)    %10.0f requests/s (%8.1f us a request)\n", n, perAnonymous);
  std::printf("login in-process, one connection    %10.1f us a call\n", login);
  std::printf("authentication per request          %10.1f us, %.2f times the login (goal: at most 1)\n",
              perAuthenticated - perAnonymous, login > 0 ? (perAuthenticated - perAnonymous) / login : 0.0);
  return 0;
}

// What a stranger's flood of guesses at a rep's name costs the rep's own
// logins, in-process on the module's authentication with the login record
// in the Firebird server of the tests (ORV_TEST_FB_SERVER and
// ORV_TEST_FB_PASSWORD; run by hand). The stranger guesses from many
// addresses as fast as his threads go, once with no device key and once
// with a new random key each try; the rep logs in with her device's key
// from a new address every 20 ms meanwhile. Goal: her p99 with the random
// keys within 1.5 times her p99 without them.
//
//   login_flood_bench [seconds per flood, default 5] [stranger threads, default 4]
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app_paths.h"
#include "auth_manager.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "failed_logins.h"
#include "fixture_tables.h"
#include "lib_directories.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "login_record_db.h"
#include "module_auth_settings.h"
#include "remote_session.h"
#include "test_database.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string RandomKey() {
  unsigned char bytes[16];
  RAND_bytes(bytes, sizeof bytes);
  std::string key;
  for (const unsigned char b : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

std::string Address(const char* net, int n) {
  return std::string(net) + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250);
}

struct Figures {
  double p50 = 0, p99 = 0;
  long guesses = 0;
};

Figures Flood(orv::TOrvAuthManager& auth, const std::string& herKey, bool randomKeys, int seconds, int threads) {
  std::atomic<bool> stop{false};
  std::atomic<long> guesses{0};
  std::vector<std::thread> strangers;
  for (int t = 0; t < threads; ++t) {
    strangers.emplace_back([&, t] {
      for (int i = t; !stop; i += threads) {
        orv::remote::Session session;
        auth.UserAuthenticate({"ANA", orv::TOrvLibHash::Sha256Hex("CHUTE" + std::to_string(i)), "http",
                               Address("10.6.", i % 600), randomKeys ? RandomKey() : std::string()},
                              session);
        ++guesses;
      }
    });
  }
  std::vector<double> hers;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  static int address = 0;
  while (Clock::now() < end) {
    const auto start = Clock::now();
    orv::remote::Session session;
    const bool taken = !auth.UserAuthenticate({"ANA", orv::TOrvLibHash::Sha256Hex("SEGREDO"), "http",
                                               Address("10.8.", address++), herKey},
                                              session);
    hers.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!taken) std::fprintf(stderr, "her login refused\n");
    std::this_thread::sleep_until(start + std::chrono::milliseconds(20));
  }
  stop = true;
  for (auto& s : strangers) s.join();
  std::sort(hers.begin(), hers.end());
  Figures f;
  f.p50 = hers[hers.size() / 2];
  f.p99 = hers[std::min(hers.size() - 1, hers.size() * 99 / 100)];
  f.guesses = guesses / seconds;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  const auto server = orv::test::serverParams();
  if (!server) {
    std::fprintf(stderr, "no Firebird server: set ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD\n");
    return 1;
  }
  orv::test::TestDatabase db(*server, orv::test::LoginFixtureScript() + std::string(orv::test::ddl::kServiceTables) +
                                          orv::test::LoginFixtureRows());
  orv::test::TempDir app("orvbench");
  orv::SetAppFolder(app.path());
  orv::TORVLibDirectories::Init();
  orv::test::DomainTestEnv::writeParamFile(app.file("ConfigDB/OrvMainDB.cfg"), db.params());
  orv::TDmdManagerConn::CreateInstance();
  orv::TOrvModuleAuthSettings::SetCurrent({});

  std::printf("%d stranger threads, %d s a flood\n", threads, seconds);
  for (const bool randomKeys : {false, true}) {
    db.run("delete from ORV_LOGINS;");
    orv::TFailedLogins table;
    orv::TLoginRecordDb record(nullptr);
    orv::TOrvAuthManager auth(nullptr, &table, orv::TFailedLogins::Now, &record);
    orv::remote::Session first;
    auth.UserAuthenticate({"ANA", orv::TOrvLibHash::Sha256Hex("SEGREDO"), "http", "10.0.0.1", "novo"}, first);
    const std::string key = first.GetData(orv::TOrvAuthManager::kDeviceKeyData).value_or("");
    if (key.empty()) {
      std::fprintf(stderr, "no device key given\n");
      return 1;
    }
    const Figures f = Flood(auth, key, randomKeys, seconds, threads);
    std::printf("%-28s her login p50 %7.2f ms, p99 %7.2f ms; %ld guesses/s\n",
                randomKeys ? "a random key each guess" : "no key", f.p50, f.p99, f.guesses);
  }
  orv::TDmdManagerConn::ReleaseInstance();
  orv::SetAppFolder("");
  return 0;
}

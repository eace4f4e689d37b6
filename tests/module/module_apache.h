#pragma once
// The module in a real Apache as it is deployed: inside one virtual host with
// its configuration snippet, on the test database whose parameters are given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apache_server.h"
#include "test_database.h"

namespace orv::test {

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Further private files (settings) are added by each test.
inline ApacheOptions ModuleApacheOptions(const std::vector<std::string>& databaseParams, std::string mpm = "event") {
  return DeployedModuleOptions(ORV_MODULE_FILE, ORV_MODULE_CONF, databaseParams, std::move(mpm));
}

// The options of a module with eight request workers: one child of eight
// threads, or eight children under prefork.
inline ApacheOptions EightWorkerModuleOptions(const std::vector<std::string>& databaseParams, const std::string& mpm) {
  ApacheOptions o = ModuleApacheOptions(databaseParams, mpm);
  if (mpm == "prefork")
    o.config.insert(o.config.begin(),
                    {"ServerLimit 8", "StartServers 8", "MinSpareServers 1", "MaxSpareServers 8", "MaxRequestWorkers 8"});
  else
    o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadLimit 8", "ThreadsPerChild 8",
                                       "MaxRequestWorkers 8", "MinSpareThreads 1", "MaxSpareThreads 8"});
  return o;
}

// The module in Apache over the test database Fixture::Script() makes once
// per suite; a new Apache for each test.
template <class Fixture>
class ModuleDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (const auto server = serverParams()) db_ = new TestDatabase(*server, Fixture::Script());
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
  }
  void SetUp() override {
    if (!db_) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
    apache_ = std::make_unique<ApacheServer>(ModuleApacheOptions(db_->params().toLines()));
  }

  static TestDatabase* db_;
  std::unique_ptr<ApacheServer> apache_;
};

template <class Fixture>
TestDatabase* ModuleDatabaseTest<Fixture>::db_ = nullptr;

// ANA's login made beside calls that hold workers, through `get` (a path to
// its reply): answered as hers, and how long it took, printed with the MPM
// and what it was made beside.
template <class Get>
std::chrono::milliseconds TimedLogin(Get&& get, const char* mpm, const char* beside) {
  using namespace std::chrono;
  const auto started = steady_clock::now();
  const auto login = get("/orv/api/smAdmUser/User");
  const auto took = duration_cast<milliseconds>(steady_clock::now() - started);
  EXPECT_EQ(login.status, 200);
  EXPECT_NE(login.body.find(R"("userLogin":"ANA")"), std::string::npos) << login.body;
  std::printf("[ %s ] login %s: %lld ms\n", mpm, beside, static_cast<long long>(took.count()));
  return took;
}

}  // namespace orv::test

// What large request bodies leave behind in a child of a real Apache under
// the event MPM. The allocator's behaviour is the point, so this runs only on
// a module built without sanitizers, named by ORV_MEMORY_MODULE_FILE (for
// example build-rel/module/mod_orvserveradm.so); otherwise it is skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "apache_server.h"
#include "catalogue_fixtures.h"
#include "lib_hash.h"
#include "login_fixtures.h"
#include "module_apache.h"
#include "remote_value.h"
#include "test_database.h"

namespace orv::test {
namespace {

// VmRSS of a process in KiB; 0 when it is gone.
long ResidentKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

TEST(ApacheMemoryTest, LargeBodiesLeaveAChildsMemoryWhereItWas) {
  const char* module = std::getenv("ORV_MEMORY_MODULE_FILE");
  if (!module || !*module) GTEST_SKIP() << "ORV_MEMORY_MODULE_FILE names no module built without sanitizers";
  const auto server = serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER)";
  TestDatabase db(*server, CatalogueFixtureScript() +
                               LoginFixtureScript({"CEP", "PAISES", "FILIAL", "USUARIOS", "VENDEDOR", "LIVRE", "TABELA",
                                                   "USUARIO_FILIAL"}) +
                               LoginFixtureRows());
  ApacheOptions o = ModuleApacheOptions(db.params().toLines());
  o.moduleFile = module;
  o.sanitizerRuntime = false;
  // One child with 25 worker threads: every request lands in it.
  o.config.insert(o.config.begin(), {"ServerLimit 1", "StartServers 1", "ThreadsPerChild 25", "MaxRequestWorkers 25",
                                     "MinSpareThreads 1", "MaxSpareThreads 25"});
  ApacheServer apache(o);
  const std::string who =
      "Authorization: Basic " + remote::Base64Encode("ANA:" + TOrvLibHash::Sha256Hex("SEGREDO"));
  const auto post = [&](const std::string& path, const std::string& body) {
    return HttpRequest(apache.Port(), path, "POST", body, {who, "Content-Type: application/json"});
  };
  // The child has made its server and its connections.
  for (int i = 0; i < 25; ++i) ASSERT_EQ(post("/orv/api/smAdmCatalog/Categories", R"({"listApps":true})").status, 200);
  const auto children = apache.Children();
  ASSERT_EQ(children.size(), 1u);
  const long before = ResidentKib(children.front());

  // 15 MB of small members, as an app's batch is made: many small blocks
  // while it is read, one large one for its text.
  std::string body = R"({"listApps":true,"filler":[)";
  const std::string member = R"({"a":")" + std::string(100, 'x') + R"("},)";
  while (body.size() < 15'000'000) body += member;
  body += R"({"a":1}]})";
  const struct {
    const char* path;
    long status;
  } calls[] = {
      {"/orv/api/smAdmCatalog/Categories", 200},  // a model filled from the body
      {"/orv/api/smAdmCustomers/Regions", 400},   // an object handed on whole: far too large for one
  };
  for (const auto& call : calls) {
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 16; ++t) {
      clients.emplace_back([&] {
        while (next++ < 300) {
          try {
            if (post(call.path, body).status != call.status) ++failed;
          } catch (const std::exception&) {
            ++failed;
          }
        }
      });
    }
    for (auto& c : clients) c.join();
    const long after = ResidentKib(children.front());
    std::printf("child %d resident: %ld KiB before, %ld KiB after 300 bodies of 15 MB to %s\n", children.front(),
                before, after, call.path);
    EXPECT_EQ(failed, 0) << call.path << apache.ErrorLog();
    EXPECT_LT(after - before, 100 * 1024) << call.path;
  }
}

}  // namespace
}  // namespace orv::test

// The service program run as a process on a test database: [Magento]
// "Habilitar" chooses between the Magento pass and the REST integration pass,
// and SIGTERM ends the process while a pass waits on the store.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fb_pool.h"
#include "fixture_tables.h"
#include "http_test_server.h"
#include "integration_fixtures.h"
#include "magento_test_server.h"
#include "service_process.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {


std::string MagentoServiceSchema() {
  std::string script = test::IntegrationFixtureScript();
  for (const char* table : {"MAGENTO_SERVICE", "MAGENTO_ORCAMENTOS", "LIVRE"})
    script += test::FindTableSchema(table)->ddl;
  script += test::ddl::Script({test::ddl::kProdutoPromocaoMovItem});
  return script;
}

// The program over the test database's file, the pass [Magento] "Habilitar" chooses.
class ServiceProcess : public test::ServiceProcess {
 public:
  ServiceProcess(const test::TestDatabase& db, bool magento)
      : test::ServiceProcess(db.params(), db.file(),
                             "Porta=0\n[HttpJson]\nPorta=65536\n[uMovMe]\nHabilitar=0\n[Magento]\nHabilitar=" +
                                 std::string(magento ? "1" : "0") + "\n") {}
};

class MagentoServiceRun : public ::testing::Test {
 protected:
  MagentoServiceRun() : db(MagentoServiceSchema()) {
    // the program opens the file with an engine of its own: this process
    // must let go of it at once (no linger, no idle attachment)
    db.run("alter database set linger to 0;");
    db.run("insert into MAGENTO_SERVICE (EMPRESA, URL, LOGIN, APIKEY) values (1, '" + store.url() +
           "', 'api', 'k3y');"
           "insert into INTEGRACAO_ENVIROMENT values (7, 'MarknetRESTV1', 'Marknet');"
           "insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, BASE_URL, RESOURCE_URI, SYNC_SALESORDER, "
           "SYNC_TIME_START, SYNC_TIME_END) values (1, 7, 1, '" + rest.baseUrl() +
           "', '', 1, '00:00:00', '23:59:59');");
    fb::AttachmentPool::process()->closeIdle(db.params().database);
  }
  bool RestCalled() const { return !rest.requests().empty(); }

  test::MagentoTestServer store;
  test::HttpTestServer rest;
  test::TestDatabase db;
};

TEST_F(MagentoServiceRun, WithMagentoOnOnlyTheMagentoPassRunsAndSigtermCutsIt) {
  store.on("login", "<loginReturn>s1</loginReturn>");
  store.on("login", "<loginReturn>s2</loginReturn>");
  store.onReply("login", test::FakeReply::Held());  // the third pass waits on the store
  ServiceProcess service(db, true);
  const auto logins = [&] { return store.calls("login").size(); };
  // three passes of 5 seconds: the 10-second REST pass would have come
  ASSERT_TRUE(service.WaitFor([&] { return logins() >= 3; }, std::chrono::seconds(60))) << service.Output();
  EXPECT_FALSE(RestCalled());
  EXPECT_EQ(store.calls("salesOrderList").size(), 2u);
  EXPECT_EQ(service.Terminate(std::chrono::seconds(10)), 0) << service.Output();
  EXPECT_NE(service.Log().find("  Sync Magento: True\n  Sync Integração REST: False"), std::string::npos)
      << service.Log();
}

TEST_F(MagentoServiceRun, WithMagentoOffOnlyTheRestPassRunsAndSigtermCutsIt) {
  rest.setDefault(test::FakeReply::Held());
  ServiceProcess service(db, false);
  ASSERT_TRUE(service.WaitFor([&] { return RestCalled(); }, std::chrono::seconds(60))) << service.Output();
  EXPECT_TRUE(store.calls().empty());
  EXPECT_EQ(service.Terminate(std::chrono::seconds(10)), 0) << service.Output();
  EXPECT_TRUE(store.calls().empty());  // the 5-second Magento pass never ran
}

}  // namespace
}  // namespace orv

#include "srv_container_main.h"

#include "db/integration_records_db.h"
#include "lib_services.h"
#include "srv_mtd_about.h"
#include "srv_mtd_cache.h"
#include "srv_mtd_catalogs.h"
#include "srv_mtd_customers.h"
#include "srv_mtd_ppcp.h"
#include "srv_mtd_sales_orders.h"
#include "srv_mtd_shipping.h"
#include "srv_mtd_store.h"
#include "srv_mtd_user.h"

namespace orv {
namespace {

TDmdServerContainerMain* g_container = nullptr;

remote::ServerSettings Settings(const TServerContainerOptions& options) {
  remote::ServerSettings s;
  s.sessionTimeout = options.sessionTimeout;
  s.sweepInterval = options.sweepInterval;
  return s;
}

}  // namespace

std::vector<TOrvServerMethodClass> ModuleServerClasses() {
  // The other classes are published as their issues land.
  return {TOrvServerMethodClass::Of<smAbout>(), TOrvServerMethodClass::Of<smAdmUser>(),
          TOrvServerMethodClass::Of<smAdmCache>(), TOrvServerMethodClass::Of<smAdmStore>(),
          TOrvServerMethodClass::Of<smAdmCustomers>(), TOrvServerMethodClass::Of<smAdmCatalog>(),
          TOrvServerMethodClass::Of<smAdmSalesOrders>(),
          TOrvServerMethodClass::Of<smAdmShipping>(), TOrvServerMethodClass::Of<smAdmCorreios>(),
          TOrvServerMethodClass::Of<smAdmPpcp>(), TOrvServerMethodClass::Of<smAdmPpcpAptaProds>(),
          TOrvServerMethodClass::Of<smAdmPpcpAptaOcorr>()};
}

TDmdServerContainerMain::TDmdServerContainerMain(TServerContainerOptions options,
                                                 const std::vector<TOrvServerMethodClass>& classes)
    : DSServer(Settings(options)) {
  if (options.errorSink) DSServer.SetErrorSink(std::move(options.errorSink));
  FServerClasses = TOrvLoadServerClass::Load(DSServer, classes);
  if (!options.openAccess) {
    remote::ErrorSink report = options.failureSink;
    if (!report) report = [this](std::string_view line) { DSServer.ReportError(line); };
    TOrvModuleAuthSettings::SetCurrent(options.authSettings ? std::move(*options.authSettings)
                                                            : TOrvModuleAuthSettings::Load(
                                                                  TOrvModuleAuthSettings::DefaultFile(), report));
    FAuthManager = std::make_unique<TOrvAuthManager>(report);
    DSServer.SetSessionAuthenticator([auth = FAuthManager.get()](const remote::Credentials& c, remote::Session& s) {
      return auth->UserAuthenticate(c, s);
    });
    DSServer.SetAuthorizer([auth = FAuthManager.get()](remote::Session& s, std::string_view cls, std::string_view mtd) {
      return auth->UserAuthorize(s, cls, mtd);
    });
  }
  // The postal-code services; an unreadable file keeps the defaults.
  try {
    TOrvLibServicesSettings::SetCurrent(TOrvLibServicesSettings::Load(TOrvLibServicesSettings::DefaultFile()));
  } catch (const std::exception& e) {
    DSServer.ReportError(e.what());
  }
  // The carriers' log rows (MAGENTO_LOGS) go to the database.
  if (!IntegrationRecordsShared()) {
    SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
    FOwnsIntegrationRecords = true;
  }
  g_container = this;
}

TDmdServerContainerMain::~TDmdServerContainerMain() {
  if (g_container == this) g_container = nullptr;
  DSServer.Stop();
  if (FOwnsIntegrationRecords) SetIntegrationRecords(nullptr);
}

TDmdServerContainerMain* TDmdServerContainerMain::Instance() { return g_container; }

}  // namespace orv

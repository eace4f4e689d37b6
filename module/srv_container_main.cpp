#include "srv_container_main.h"

#include "app_paths.h"
#include "changed_since.h"
#include "company_registry.h"
#include "dmd_conexao.h"
#include "dao_adm_send_mail.h"
#include "db/integration_records_db.h"
#include "lib_services.h"
#include "remote_session.h"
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
    : TServerContainer(std::move(options), classes) {
  // The postal-code services; an unreadable file keeps the defaults. The
  // carriers' limits are the web server binding's, which knows its workers.
  try {
    TOrvLibServicesSettings::SetCurrent(TOrvLibServicesSettings::Load(TOrvLibServicesSettings::DefaultFile()));
  } catch (const std::exception& e) {
    Server().ReportError(e.what());
  }
  // How far back the lists of what changed reach, as the service's reads for the apps
  std::string overlapNote;
  SetSyncOverlap(ReadLongestTransaction(AppFolder() + kArquivoConfiguracao, &overlapNote));
  if (!overlapNote.empty()) Server().ReportError(overlapNote);
  if (!IntegrationRecordsShared()) {
    SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
    FOwnsIntegrationRecords = true;
  }
  // A company-registry lookup waits up to 40 seconds: the server's stop cuts it.
  TOrvCompanyRegistrySettings registry = CompanyRegistrySettings();
  registry.Cancel = remote::StopRequested;
  SetCompanyRegistrySettings(registry);
  // So does an order's e-mail, sent on the call's thread.
  TOrvDAOAdmSendMail::SetCancel(remote::StopRequested);
}

TDmdServerContainerMain::~TDmdServerContainerMain() {
  Stop();  // no call may still write a log row
  if (FOwnsIntegrationRecords) SetIntegrationRecords(nullptr);
}

}  // namespace orv

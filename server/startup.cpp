/*
 * Fills the class registry with the table, command, query and store-client classes under the names
 * they are asked for by, and brings the process's shared modules up and down. InitializeUnits
 * registers the classes first, then sets up the folders, the connection manager, the daily-update
 * module and three database-backed services; FinalizeUnits takes the last five away in reverse
 * order. Table classes are read from TableClasses() and enter in two passes, with kMagentoTables
 * deciding the pass. Commands carry a C++ type with their name, while queries are registered by
 * name and kind alone.
 */
#include "startup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "class_registry.h"
#include "daily_update.h"
#include "database_manager.h"
#include "dml_auditoria.h"
#include "dml_cep.h"
#include "dml_clientes.h"
#include "dml_destinatario_web.h"
#include "dml_endereco_entrega.h"
#include "dml_estoque_manual.h"
#include "dml_expedicao_empenho.h"
#include "dml_fisco_destinatario.h"
#include "dml_integracao_atributes.h"
#include "dml_integracao_categories.h"
#include "dml_integracao_marcas.h"
#include "dml_integracao_pedidos.h"
#include "dml_integracao_produtos.h"
#include "dml_integracao_rest.h"
#include "dml_livre.h"
#include "dml_magento_logs.h"
#include "dml_nfe_endereco_entrega.h"
#include "base/dmd_integration_orvadm.h"
#include "dml_orc_corp.h"
#include "dml_orcamento.h"
#include "dml_orcamento_formas_pgtos.h"
#include "dml_produto.h"
#include "dml_users.h"
#include "dml_usuarios_dispositivos.h"
#include "db/integration_lookups_db.h"
#include "db/integration_records_db.h"
#include "lib_directories.h"
#include "db/quote_saving_db.h"
#include "table_classes.h"
#include "tray/tray_commerce_rest_v1.h"
#include "magazord_marketplace/magazord_marketplace_v1.h"
#include "magazord_site/magazord_rest_v1.h"
#include "bling/bling_rest_v1.h"
#include "roi_commerce/roi_commerce_rest_v1.h"
#include "marknet/marknet_rest_v1.h"
#include "mysql_store/mysql_store_client.h"
#include "tables/register_tables.h"
#include "woocommerce/woocommerce_client.h"
#include "anymarket/anymarket_rest_v2.h"

namespace orv {
namespace {

// The Magento and e-commerce table classes (defined "register last"), registered
// with the Magento units after the domain's classes.
const char* const kMagentoTables[] = {
    "TOrvSrvDbaMagentoLogs",          "TOrvSrvDbaProdutoEcommerce",          "TOrvSrvDbaMagentoAtributos",
    "TOrvSrvDbaProdutoIntegracaoGrade", "TOrvSrvDbaProdutoEcommerceImagens", "TOrvSrvDbaMagentoImagens",
    "TOrvSrvDbaMagentoProdutos",      "TOrvSrvDbaIntegracaoCategories",      "TOrvSrvDbaIntegracaoProdutoCategory",
};

// Compares by characters, since className is a std::string set against each const char*; two plain
// pointers would compare by address. The match is exact, case included.
bool isMagentoTable(const std::string& className) {
  return std::find(std::begin(kMagentoTables), std::end(kMagentoTables), className) != std::end(kMagentoTables);
}

// Table classes share the registered type TOrvSrvDbaTable, so the concrete type stays behind the
// factory and no template argument per table is needed.
void registerTable(ClassRegistry& r, const TableClassInfo& info) {
  // Copied so that the lambda given to the registry owns its factory and holds no reference to
  // info.
  const auto make = info.create;
  r.Register<TOrvSrvDbaTable>(std::string(info.definition->className), ClassKind::Table,
                              [make] { return make(); });
}

// T has to be written out at the call because no parameter mentions it. The compiler does not
// compare name with T: a mistyped string still builds and registers the class under that string.
template <class T>
void registerCommand(ClassRegistry& r, const char* name) {
  r.Register<T, TOrvDMLBase>(name, ClassKind::Command);
}

// Passes no type or factory. The string is the key, so an odd spelling such as TOrvQryGradeTamahos
// has to stay the same wherever the name is used.
void registerQuery(ClassRegistry& r, const char* name) { r.Register(name, ClassKind::Query); }

// The table classes of the schema in their start-up order (by table name,
// character codes compared), the Magento units' classes apart.
void registerTables(ClassRegistry& r) {
  // Needs TableClasses() filled beforehand. The names held back here are picked up by
  // registerMagentoTables, so a table class goes in through one pass or the other.
  for (const auto& info : TableClasses().All())
    if (!isMagentoTable(std::string(info.definition->className))) registerTable(r, info);
}

// Follows the order of kMagentoTables, not the schema's, and passes over a name that
// TableClasses() does not know without an error.
void registerMagentoTables(ClassRegistry& r) {
  // For example, if the first entry read TOrvSrvDbaMagentoLog and no such class existed, nothing
  // would be registered for it here, while TOrvSrvDbaMagentoLogs would no longer match
  // isMagentoTable and would go in with the first pass.
  for (const char* name : kMagentoTables)
    if (const auto* info = TableClasses().Find(name)) registerTable(r, *info);
}

}  // namespace

void RegisterClassesByName() {
  ClassRegistry& r = Classes();
  // Has to come before both table passes, which read TableClasses(): with an empty list the first
  // loop would do nothing and each Find would give null, both silently.
  RegisterTableClasses();
  registerQuery(r, "TOrvQryMetaDataGenerators");
  registerCommand<TOrvDMLAuditoria>(r, "TOrvDMLAuditoria");
  registerQuery(r, "TOrvQryUser");
  registerCommand<TOrvDMLUsers>(r, "TOrvDMLUsers");
  registerTables(r);
  registerCommand<TOrvDMLLivre>(r, "TOrvDMLLivre");
  registerQuery(r, "TOrvQryDocsBaseEmail");
  registerQuery(r, "TOrvQryAdmConfigGeralList");
  // The domain's command and query classes follow here as they are built.
  registerCommand<TOrvDMLClientes>(r, "TOrvDMLClientes");
  registerCommand<TOrvDMLCep>(r, "TOrvDMLCep");
  registerCommand<TOrvDMLFiscoDestinatario>(r, "TOrvDMLFiscoDestinatario");
  registerCommand<TOrvDMLIntegracaoProdutos>(r, "TOrvDMLIntegracaoProdutos");
  registerCommand<TOrvDMLEnderecoEntrega>(r, "TOrvDMLEnderecoEntrega");
  registerCommand<TOrvDMLNfeEnderecoEntrega>(r, "TOrvDMLNfeEnderecoEntrega");
  registerCommand<TOrvDMLDestinatarioWeb>(r, "TOrvDMLDestinatarioWeb");
  // The braced list is a std::initializer_list of const char*, so adding a query takes one more
  // string and no include.
  for (const char* name : {"TOrvQryClienteCpfCnpj", "TOrvQryCustomers", "TOrvQryCustomersCount", "TOrvQryLastWish",
                           "TOrvQryCityCodeByName", "TOrvQryRegions"})
    registerQuery(r, name);
  registerQuery(r, "TOrvQryCfgEmails");
  registerQuery(r, "TOrvQryCompanyIDByRegFed");
  // Quotes.
  registerCommand<TOrvDMLOrcamento>(r, "TOrvDMLOrcamento");
  registerCommand<TOrvDMLOrcCorp>(r, "TOrvDMLOrcCorp");
  for (const char* name : {"TOrvQryBudget", "TOrvQryBudgetItems", "TOrvQryBudgetItemsVariations", "TOrvQryItemImageMain",
                           "TOrvQryListBudgetItemID", "TOrvQryBudgetsByOrderID"})
    registerQuery(r, name);
  // The catalogue's query classes.
  for (const char* name :
       {"TOrvQryAttributePositionBySKU", "TOrvQryItemByCodeMain", "TOrvQryItemsPrices", "TOrvQryItems",
        "TOrvQryItemsCount", "TOrvQryItemImages", "TOrvQryUnitsOfMeasurement", "TOrvQryItemAttributesValues",
        "TOrvQrySerialBarCode", "TOrvQrySerialBarCodeCount", "TOrvQryItemValidate", "TOrvQryCatalogVariantSimple",
        "TOrvQryGridTableAddition", "TOrvQryItemsStockList", "TOrvQryCatalogAttributes", "TOrvQryCategories",
        "TOrvQryGradeTamahos", "TOrvQryItemDetailsItem", "TOrvQryItemDetailsValues", "TOrvQryItemDimensions",
        "TOrvQryItemDimensionsPosition", "TOrvQryPriceList"})
    registerQuery(r, name);
  // The second table pass, held back so that these classes keep their later place in the
  // registration order.
  registerMagentoTables(r);
  // The integration units' command and query classes.
  registerCommand<TOrvDMLMagentoLogs>(r, "TOrvDMLMagentoLogs");
  // Unlike a query name, a command needs its header included at the top, because the template
  // argument is the class itself.
  registerCommand<TOrvDMLIntegracaoPedidos>(r, "TOrvDMLIntegracaoPedidos");
  registerCommand<TOrvDMLIntegracaoRest>(r, "TOrvDMLIntegracaoRest");
  registerCommand<TOrvDMLOrcamentoFormasPgtos>(r, "TOrvDMLOrcamentoFormasPgtos");
  for (const char* name : {"TOrvQryIntegraSalesOrderGetID", "TOrvQryItemInventory", "TOrvQryProductIDGet",
                           "TOrvQryItemSizePosition", "TOrvQryIntegrOrderByDocument", "TOrvQryBudgetToSaleOrder",
                           "TOrvQryIntegrBudgetStatusByID", "TOrvQryIntegrItemsDiscount", "TOrvQryIntegraAPI"})
    registerQuery(r, name);
  registerCommand<TOrvDMLIntegracaoAtributes>(r, "TOrvDMLIntegracaoAtributes");
  registerCommand<TOrvDMLIntegracaoCategories>(r, "TOrvDMLIntegracaoCategories");
  for (const char* name : {"TOrvQryIntegraAttributeGetName", "TOrvQryIntegraProductCategory", "TOrvQryItemDetails",
                           "TOrvQryItemDetailsDescription", "TOrvQryItemDetailsProducts", "TOrvQrySalesOrderStatusSync",
                           "TOrvQrySaleOrderStatus", "TOrvQryIntegraSalesOrderInvoices",
                           "TOrvQryIntegraSalesOrderInvoItems", "TOrvQryIntegrationPaymentsForms",
                           "TOrvQryItemEcommLinks"})
    registerQuery(r, name);
  registerCommand<TOrvDMLProduto>(r, "TOrvDMLProduto");
  registerCommand<TOrvDMLUsuariosDispositivos>(r, "TOrvDMLUsuariosDispositivos");
  // The login, rights, reference-data and store queries.
  for (const char* name : {"TOrvQryCities", "TOrvQryStates", "TOrvQryUserCompany", "TOrvQryUserLogin",
                           "TOrvQryUserPaymentConditions", "TOrvQryUserPaymentCondPlots", "TOrvQryUserPermis",
                           "TOrvQryPermisByID", "TOrvQryCompanies"})
    registerQuery(r, name);
  // The platform clients' integration queries, brand command and quote item queries.
  registerQuery(r, "TOrvQryIntegrationMarketplace");
  registerQuery(r, "TOrvQrySalesManByCpfCnpj");
  registerQuery(r, "TOrvQryItemAttributesColorsValues");
  registerQuery(r, "TOrvQryPaymentConditions");
  registerQuery(r, "TOrvQryPriceListIntegra");
  registerQuery(r, "TOrvQryIntegrCategoriesCollection");
  registerQuery(r, "TOrvQryOrderStatusQueue");
  registerCommand<TOrvDMLIntegracaoMarcas>(r, "TOrvDMLIntegracaoMarcas");
  registerQuery(r, "TOrvQryIntegraSalesOrderBudgetsItems");
  registerQuery(r, "TOrvQryBudgetsItemsVariation");
  // The store platforms' clients, by their platform's class name.
  RegisterPlatformClient<TOrvTrayCommerceRESTV1>("TrayCommerceRESTV1");
  // The platform clients' names drop the TOrv prefix that commands and queries keep:
  // TOrvMagazordRESTV1 is registered as MagazordRESTV1.
  RegisterPlatformClient<TOrvMagazordRESTV1>("MagazordRESTV1");
  // A separate class from the one above with a similar name; swapping the two strings would still
  // compile and tie each name to the other client.
  RegisterPlatformClient<TOrvMagazordMktPlaceRESTV1>("MagazordMktPlaceRESTV1");
  // The WooCommerce client and its price-zone query.
  registerQuery(r, "TOrvQryPriceZonesUsers");
  // This client and the AnyMarket one register through functions of their own that take no name,
  // so their registry names do not appear in this list.
  RegisterWooCommerceClient();
  // The AnyMarket hub client.
  RegisterAnyMarketClient();
  // The Bling client and its order-status queue query.
  registerQuery(r, "TOrvQryOrderStatusQueueBase");
  RegisterPlatformClient<TOrvBlingRESTV1>("BlingRESTV1");
  RegisterPlatformClient<TOrvROICommerceRESTV1>("ROICommerceRESTV1");
  RegisterPlatformClient<TOrvMarknetRESTV1>("MarknetRESTV1");
  RegisterPlatformClient<TOrvPellowDigitalMySQLV1>("PellowDigitalMySQLV1");
  // The shipping conference's command and query classes.
  registerCommand<TOrvDMLExpedicaoEmpenho>(r, "TOrvDMLExpedicaoEmpenho");
  registerCommand<TOrvDMLEstoqueManual>(r, "TOrvDMLEstoqueManual");
  for (const char* name : {"TOrvQryShipmentItems", "TOrvQryShipmentLog", "TOrvQryShipmentItemDetail",
                           "TOrvQryShipmentResume", "TOrvQrySerialCodeByID", "TOrvQryShippingItemBalance",
                           "TOrvQryShippingItemBalanPledged", "TOrvQryItemInventoryByPos",
                           "TOrvQryShippingItemBalanPledgedByBarCode", "TOrvQryTotalExpedition",
                           "TOrvQryOrderValidate", "TOrvQrySaleOrderItemFind"})
    registerQuery(r, name);
}

// The daily-update module's timer runs on loop, so loop has to stay alive until FinalizeUnits has
// released that module.
void InitializeUnits(EventLoop& loop) {
  RegisterClassesByName();
  TORVLibDirectories::Init();
  TDmdManagerConn::CreateInstance();
  TDtmOrvaneADM::InitInstance(loop);
  // The three services are handed over as shared pointers, so they can outlive this function. They
  // are installed last and are therefore the first to go in FinalizeUnits.
  SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
  SetQuoteSaving(std::make_shared<TQuoteSavingDb>());
  SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
}

// The class registrations and the working folders have no step here; only what InitializeUnits
// made after them is undone.
void FinalizeUnits() {
  // Null replaces the object installed at start-up. The three services are withdrawn while the
  // connection manager still exists.
  SetIntegrationLookups(nullptr);
  SetQuoteSaving(nullptr);
  SetIntegrationRecords(nullptr);
  TDtmOrvaneADM::ReleaseInstance();
  // Comes last because the daily-update module and the three services were set up after the
  // connection manager.
  TDmdManagerConn::ReleaseInstance();
}

}  // namespace orv

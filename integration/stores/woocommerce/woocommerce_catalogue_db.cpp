// The WooCommerce client's database reads and writes on the client's
// connection (the command classes make their own).
#include <stdexcept>

#include "base/factory_integration_base.h"
#include "dml_integracao_atributes.h"
#include "dml_integracao_categories.h"
#include "dml_integracao_pedidos.h"
#include "qry_catalog_grids.h"
#include "queries/qry_integration_attributes.h"
#include "queries/qry_integration_order_status.h"
#include "qry_item_lookups.h"
#include "qry_items.h"
#include "queries/qry_price_zones_users.h"
#include "orv_query.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "woocommerce/woocommerce_catalogue.h"

namespace orv {
namespace {

// Turns database rows into the plain structs of the catalogue interface and writes attributes,
// categories and order link states back. Reads other than LeftOut and OrderLinkStatus get a fresh
// query object from Make, set its filters and copy rows only once FoundRow reports one, so an
// empty result becomes an empty list, an empty text, 0 or nullopt. Writes fill a values object,
// hand it to a command object and throw its failure text when the command reports false. The
// borrowed connection is the only state kept between calls, so no method depends on another having
// run first.
class TWooCatalogueDb : public IWooCatalogue {
 public:
  explicit TWooCatalogueDb(TOrvConnection& connection) : FConnection(connection) {}

  // Replaces the interface's empty default. Only the company and environment of the filter count
  // here; its date, store, queue flag and SKU are ignored.
  std::vector<std::string> LeftOut(const TWooProductFilter& AFilter) override {
    std::vector<std::string> codes;
    TOrvQuery q(FConnection);
    q.Open(TOrvFactoryIntegrationBase::LeftOutSelect(AFilter.Company, AFilter.Environment, true, 0));
    for (; !q.Eof(); q.Next()) codes.push_back(TrimText(q.Fields(0).AsString()));
    return codes;
  }

  std::vector<TWooProductRow> Products(const TWooProductFilter& AFilter) override {
    auto q = Make<TOrvQryItems>();
    q->SetDATA_UPDATE(AFilter.DataUpdate);
    q->IsSyncProduct = true;
    q->IsPhoto = false;
    q->CollectionStoreID = AFilter.StoreID;
    q->SetIntegrRestCompanyID(AFilter.Company);
    q->SetIntegrRestEnvironmentID(AFilter.Environment);
    q->IsProductQueue = AFilter.Queue;
    // Trimmed so that a blank SKU becomes the empty one, which stands for all products.
    q->SKUCode = TrimText(AFilter.Sku);
    std::vector<TWooProductRow> rows;
    if (!FoundRow(*q)) return rows;
    q->Next([&] {
      TWooProductRow r;
      r.Code = TrimText(q->GetCODIGO_PRODUTO());
      r.Description = TrimText(q->GetDESCRICAO_PRODUTO());
      // Trimming matters for the decision in OnSale(), which compares the whole text: a padded "S
      // " would not equal "S" and the product would count as not for sale.
      r.Ativo = TrimText(q->GetATIVO());
      r.Grupo = q->GetGRUPO();
      r.CodigoGrade = q->GetCODIGO_GRADE();
      r.EstoqueGrade = q->GetESTOQUE_GRADE();
      r.Promocao = TrimText(q->GetPROMOCAO());
      r.TabProm = q->GetTAB_PROM();
      r.InicioPromocao = q->GetINICIO_PROMOCAO();
      r.TerminoPromocao = q->GetTERMINO_PROMOCAO();
      r.PesoBruto = q->GetPESO_BRUTO();
      r.PesoLiquido = q->GetPESO_LIQUIDO();
      r.CategoryID = q->GetCATEGORY_ID();
      r.PreVenda = q->GetPRE_VENDA();
      r.DataPrevenda = q->GetDATA_PREVENDA();
      // OnSale() rejects only 0, so an active product with -1 or 1 here may be sold.
      r.Visibilidade = q->GetVISIBILIDADE();
      r.GerenciaEstoque = q->GetGERENCIA_ESTOQUE();
      r.DestaqueSite = q->GetDESTAQUE_SITE();
      r.Largura = q->GetMEDIDA_LARGURA();
      r.Altura = q->GetMEDIDA_ALTURA();
      r.Comprimento = q->GetMEDIDA_COMPRIMENTO();
      rows.push_back(std::move(r));
    });
    return rows;
  }

  // A product without a text row and one whose text is empty both give an empty string.
  std::string DescriptionText(const std::string& ACode) override {
    auto q = Make<TOrvQryItemDetailsDescription>();
    q->SetCODIGO_PRODUTO(ACode);
    return FoundRow(*q) ? q->GetTEXTO() : std::string();
  }

  // The grid number goes to the query unchanged, -1 included; there is no separate path for it
  // here.
  std::vector<TWooGridSize> GridSizes(std::int32_t AGrid) override {
    auto q = Make<TOrvQryGradeTamahos>();
    q->SetGRADE(AGrid);
    std::vector<TWooGridSize> sizes;
    if (FoundRow(*q)) q->Next([&] { sizes.push_back({TrimText(q->GetTAMANHO()), q->GetPOSICAO()}); });
    return sizes;
  }

  std::int32_t AttributeID(const std::string& AName, std::int32_t AEnvironment, std::int32_t ACompany) override {
    auto q = Make<TOrvQryIntegraAttributeGetName>();
    q->SetATRIBUTE_NAME(AName);
    // The id is narrowed to 16 bits, so it must lie within -32768 to 32767. SaveAttribute narrows
    // it the same way, which keeps the saved row and this lookup on the same environment.
    q->SetENVIROM_ID(static_cast<std::int16_t>(AEnvironment));
    q->SetCOMPANY_ID(ACompany);
    return FoundRow(*q) ? q->GetIATTR_ID() : 0;
  }

  void SaveAttribute(std::int32_t AID, const std::string& AName, const std::string& ADescription,
                     std::int32_t AEnvironment, std::int32_t ACompany) override {
    TOrvDMLIntegracaoAtributesValues values;
    values.SetIATTR_ID(AID);
    values.SetIATTR_NAME(AName);
    values.SetIATTR_DESCRIPTION(ADescription);
    values.SetENVIROM_ID(static_cast<std::int16_t>(AEnvironment));
    values.SetFILIAL(ACompany);
    TOrvDMLIntegracaoAtributes cmd;
    if (!cmd.Insert(values, true)) throw std::runtime_error(cmd.FailureText());
  }

  bool SaveCategory(const TWooCategoryRow& ARow) override {
    TOrvDMLIntegracaoCategoriesValues values;
    values.SetCATEGORY_ID(ARow.CategoryID);
    values.SetENVIRONMENT(static_cast<std::int16_t>(ARow.Environment));
    values.SetFILIAL(ARow.Company);
    TOrvDMLIntegracaoCategories cmd;
    // Run while values holds just the category, environment and company. The other columns are set
    // afterwards, so nothing this read puts into values can replace the new ones.
    const bool existed = cmd.Select(values);
    values.SetCATEGORY_DESCR(ARow.Description);
    values.SetPARENT_ID(ARow.ParentID);
    values.SetLEVEL(ARow.Level);
    // Written on each save, for a category that existed as well as for a new one.
    values.SetGRUPO(-1);
    // One call serves both cases; existed decides nothing here and is only reported to the caller.
    if (!cmd.Insert(values, true)) throw std::runtime_error(cmd.FailureText());
    return existed;
  }

  std::vector<std::int32_t> GroupCategories(std::int32_t AEnvironment, std::int32_t ACompany,
                                            std::int32_t AGroup) override {
    auto q = Make<TOrvIntegraCategoryGrupoByID>();
    q->SetEnvironment(AEnvironment);
    q->SetCompanyID(ACompany);
    q->SetGrupoProduto(AGroup);
    std::vector<std::int32_t> ids;
    if (FoundRow(*q)) q->Next([&] { ids.push_back(q->GetCATEGORY_ID()); });
    return ids;
  }

  // The start and end dates are passed on unchecked, so links outside their period are returned
  // too and the caller has to compare the dates.
  std::vector<TWooProductCategoryLink> ProductCategories(const std::string& ACode, std::int32_t AEnvironment,
                                                         std::int32_t ACompany) override {
    auto q = Make<TOrvQryIntegraProductCategory>();
    q->SetCODIGO_PRODUTO(ACode);
    q->SetENVIROMENT_ID(static_cast<std::int16_t>(AEnvironment));
    q->SetFILIAL(ACompany);
    std::vector<TWooProductCategoryLink> links;
    if (FoundRow(*q))
      q->Next([&] { links.push_back({q->GetCATEGORY_ID(), q->GetDATA_INICIO(), q->GetDATA_TERMINO()}); });
    return links;
  }

  std::vector<TWooImageLink> ImageLinks(const std::string& ACode) override {
    auto q = Make<TOrvQryItemEcommLinks>();
    q->SetCODIGO_PRODUTO(ACode);
    // Restricts the read to links of type 0. ORDEM is copied with each link, but the list is not
    // sorted by it here.
    q->SetTIPO_LINK(0);
    std::vector<TWooImageLink> links;
    if (FoundRow(*q)) q->Next([&] { links.push_back({TrimText(q->GetURL_LINK()), q->GetORDEM()}); });
    return links;
  }

  // Works in two passes: first the numbers of the details of type 0 are collected, then one query
  // per number fetches the product's values. With details 5 (type 0), 6 (type 1) and 7 (type 0),
  // three queries run and the values of 5 come before those of 7. A detail the product has no
  // value for adds nothing.
  std::vector<TWooProductDetail> Details(const std::string& ACode) override {
    auto kinds = Make<TOrvQryItemDetails>();
    std::vector<std::int32_t> details;
    if (FoundRow(*kinds))
      kinds->Next([&] {
        if (kinds->GetTIPO() == 0) details.push_back(kinds->GetDETALHE());
      });
    std::vector<TWooProductDetail> out;
    for (const std::int32_t detail : details) {
      auto q = Make<TOrvQryItemDetailsProducts>();
      q->SetCODIGO_DETALHE(detail);
      q->SetCODIGO_PRODUTO(ACode);
      if (FoundRow(*q))
        q->Next([&] { out.push_back({TrimText(q->GetDESCRICAO_ITEM()), TrimText(q->GetDESCRICAO())}); });
    }
    return out;
  }

  std::optional<TWooPriceZones> PriceZones(const std::string& ASku, std::int32_t ACompany,
                                           std::int32_t AEnvironment) override {
    auto q = Make<TOrvQryPriceZonesUsers>();
    q->SetCodigoProduo(TrimText(ASku));
    q->SetCodigoFilial(ACompany);
    q->SetEnvironment(AEnvironment);
    // No row gives nullopt, which a caller can tell apart from a row whose JSON is empty. With
    // several rows only the current one is used.
    if (!FoundRow(*q)) return std::nullopt;
    return TWooPriceZones{q->GetJSON(), q->GetKEY_ID()};
  }

  std::int32_t OrderLinkStatus(std::int32_t AQuote) override {
    TOrvDMLIntegracaoPedidos links;
    TOrvDMLIntegracaoPedidosValues link;
    link.SetLANCAMENTO(AQuote);
    // The quote number alone is not the whole key: links are looked up by number and movement
    // "ORC", here and in SetOrderLinkStatus.
    link.SetMOVIMENTO("ORC");
    if (links.Select(link)) return link.SYNC_STATUS();
    // Select returns false both for a missing row and for a failed read; a message is what marks
    // the failure. Without this test a database error would pass as "no link".
    if (!links.MessageResult().empty()) throw std::runtime_error(links.FailureText());
    return -1;
  }

  void SetOrderLinkStatus(std::int32_t AQuote, std::int16_t AStatus) override {
    TOrvDMLIntegracaoPedidos links;
    TOrvDMLIntegracaoPedidosValues link;
    link.SetLANCAMENTO(AQuote);
    link.SetMOVIMENTO("ORC");
    if (!links.Select(link)) {
      if (!links.MessageResult().empty()) throw std::runtime_error(links.FailureText());
      // A quote without a link is left alone: no row is created and the caller gets no error.
      return;
    }
    // Must follow the Select, which fills link with the stored row and would otherwise put the old
    // status back.
    link.SetSYNC_STATUS(AStatus);
    if (!links.Update(link)) throw std::runtime_error(links.FailureText());
  }

  std::vector<TWooOrderStatusRow> OrderStatuses(std::int32_t ACompany) override {
    auto q = Make<TOrvQrySalesOrderStatusSync>();
    q->SetCompanyID(ACompany);
    std::vector<TWooOrderStatusRow> rows;
    if (FoundRow(*q)) q->Next([&] { rows.push_back({q->GetCODIGO_STATUS(), q->GetSALESORDER_ID()}); });
    return rows;
  }

 private:
  // The caller's unique_ptr owns the query, so it is freed when the method returns or throws.
  template <class Q>
  std::unique_ptr<Q> Make() {
    return TOrvDBQueryBase::Create<Q>(FConnection);
  }

  // Not owned: the connection must outlive this object.
  TOrvConnection& FConnection;
};

}  // namespace

// Sharing the returned pointer does not prolong the connection's life, so every holder must let go
// of it before the connection is destroyed.
std::shared_ptr<IWooCatalogue> MakeWooCatalogueDb(TOrvConnection& AConnection) {
  return std::make_shared<TWooCatalogueDb>(AConnection);
}

}  // namespace orv

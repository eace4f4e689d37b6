/*
 * Answers questions about stock, prices, promotions and order links by filling the parameters of a
 * query object and reading the row it finds. Every Lookup has its own connection, so the methods
 * share no state, and two lookups in one method do not run in one transaction. A missing row comes
 * back as 0 or as a record left at its defaults, so a caller cannot tell it from a stored zero.
 * OrderLineProduct goes further: it tries several sources in turn and throws when the platform
 * link cannot be read.
 */
#include "db/integration_lookups_db.h"

#include <stdexcept>

#include "database_manager.h"
#include "queries/qry_integration_catalogue.h"
#include "queries/qry_integration_order_links.h"
#include "qry_item_lookups.h"
#include "queries/query_read.h"
#include "text_utils.h"

namespace orv {
namespace {

// One query object on a connection of its own; the connection lives as long
// as the query.
template <class Q>
struct Lookup {
  // Declared before the query because members are destroyed in reverse order: the query must go
  // while the connection it was created on still exists.
  std::unique_ptr<TOrvConnection> connection = TOrvDatabaseManager::NewConnectionMain();
  std::unique_ptr<Q> query = TOrvDBQueryBase::Create<Q>(*connection);
  Q* operator->() { return query.get(); }
  bool Found() { return FoundRow(*query); }
};

}  // namespace

double TIntegrationLookupsDb::StockOf(const std::string& AProduct, std::int32_t ACompany, bool AOriginal,
                                      std::int32_t APosition) {
  // Position 0 reads EST_ATUAL and 1 to 30 read the matching ESGD column; -1 or 31 gives 0 before
  // a connection is opened.
  if (APosition < 0 || APosition > 30) return 0;
  Lookup<TOrvQryItemInventory> q;
  q->SetCODIGO_PRODUTO(AProduct);
  q->SetCODIGO_FILIAL(ACompany);
  q->SetSyncItemOriginal(AOriginal);
  if (!q.Found()) return 0;
  return APosition == 0 ? q->GetEST_ATUAL() : q->GetESGD(APosition);
}

std::int32_t TIntegrationLookupsDb::StockReducer(std::int32_t ACompany, std::int32_t AEnvironment,
                                                 const std::string& AProduct) {
  Lookup<TOrvQryItemStockReducer> q;
  q->SetFILIAL(ACompany);
  q->SetENVIRONMENT(AEnvironment);
  q->SetCODIGO_PRODUTO(AProduct);
  return q.Found() ? q->GetREDUTOR_ESTOQUE() : 0;
}

double TIntegrationLookupsDb::ItemPrice(const std::string& AProduct, std::int32_t APriceList) {
  if (APriceList <= 0) return 0;  // an empty list would not restrict the tables
  Lookup<TOrvQryItemsPrices> q;
  q->SetPRODUTO(AProduct);
  q->SetLISTA_TABELAS(std::to_string(APriceList));
  return q.Found() ? q->GetVALORFMT() : 0;
}

TItemPricing TIntegrationLookupsDb::ItemPricing(std::int32_t ACompany, std::int32_t AEnvironment,
                                                const std::string& AProduct) {
  TItemPricing pricing;
  Lookup<TOrvQryItemPromotion> promotion;
  promotion->SetCODIGO_PRODUTO(AProduct);
  // Without a promotion row the discount query is not run, so the three discount fields keep their
  // defaults.
  if (!promotion.Found()) return pricing;
  pricing.Promotional = promotion->GetPROMOCAO();
  pricing.PromotionTable = promotion->GetTAB_PROM();
  pricing.PromotionStart = promotion->GetINICIO_PROMOCAO();
  pricing.PromotionEnd = promotion->GetTERMINO_PROMOCAO();
  // Discounts are keyed by company and environment as well, while the promotion above is found by
  // product alone.
  Lookup<TOrvQryIntegrItemsDiscount> discount;
  discount->SetFILIAL(ACompany);
  discount->SetENVIRONMENT(AEnvironment);
  discount->SetCODIGO_PRODUTO(AProduct);
  if (discount.Found()) {
    pricing.MaxDiscount = discount->GetDESCONTO_MAXIMO();
    pricing.CollectionDiscount = discount->GetPERCE_DESCONTO_COLECAO();
    pricing.ProductDiscount = discount->GetPERCE_DESCONTO_PRODUTO();
  }
  return pricing;
}

std::int32_t TIntegrationLookupsDb::ProductIDBySKU(const std::string& ASku, std::int16_t AEnvironment) {
  Lookup<TOrvQryProductIDGet> q;
  q->SetSKU(ASku);
  q->SetENVIROMENT_ID(AEnvironment);
  return q.Found() ? q->GetPRODUTO_ID() : 0;
}

std::int32_t TIntegrationLookupsDb::GridPositionBySize(const std::string& AProduct, const std::string& ASize) {
  Lookup<TOrvQryItemSizePosition> q;
  q->SetCODIGO_PRODUTO(AProduct);
  q->SetTAMANHO(ASize);
  return q.Found() ? q->GetPOSICAO_GRADE() : 0;
}

std::int32_t TIntegrationLookupsDb::QuoteOfPlatformOrder(std::int32_t AID, std::int32_t AFilial,
                                                         std::int32_t AEnvironment) {
  Lookup<TOrvQryIntegraSalesOrderGetID> q;
  q->SetMOVIMENTO("ORC");
  q->SetID(AID);
  q->SetFilial(AFilial);
  q->SetEnvironment(AEnvironment);
  return q.Found() ? q->GetLANCAMENTO() : 0;
}

// The code comes from the first source that gives one: the platform link, the SKU's attribute
// position, the SKU taken as a product code, then the SKU taken as a bar code.
TOrderLineProduct TIntegrationLookupsDb::OrderLineProduct(std::int64_t APlatformProductID, const std::string& ASku,
                                                          std::int32_t AEnvironment) {
  TOrderLineProduct line;
  const std::string sku = TrimText(ASku);
  std::string bySku;
  if (!sku.empty()) {
    Lookup<TOrvQryAttributePositionBySKU> q;
    q->SetSKU(sku);
    if (q.Found()) {
      line.GridPosition = q->GetGRADE();
      // Held back instead of going into Code because the platform link takes precedence; the grid
      // position is kept either way, so a line can join the link's code with the SKU's position.
      bySku = q->GetPRODUTO();
    }
  }
  if (APlatformProductID > 0) {
    // If several rows link the same id, the ordering makes "first 1" take the lowest
    // POSICAO_GRADE.
    const auto linked =
        TrySelectString("select first 1 skip 0 CODIGO_PRODUTO from INTEGRACAO_PRODUTOS where PRODUTO_ID = " +
                        std::to_string(APlatformProductID) + " and ENVIROMENT = " + std::to_string(AEnvironment) +
                        " order by POSICAO_GRADE");
    // No value here means a failed read, not a missing link; throwing keeps a database error from
    // falling through to the SKU matches.
    if (!linked)
      throw std::runtime_error("a ligação do produto " + std::to_string(APlatformProductID) + " não pôde ser lida");
    line.Code = TrimText(*linked);
  }
  if (line.Code.empty()) line.Code = bySku;
  if (line.Code.empty() && !sku.empty()) {
    Lookup<TOrvQryItemByCodeMain> q;
    q->SetCODIGO_PRODUTO(sku);
    if (q.Found()) line.Code = sku;
  }
  if (line.Code.empty() && !sku.empty()) {
    // a product the platform knows only by its bar code
    Lookup<TOrvQryItemByBarCode> q;
    q->SetCODIGOBARRAS(sku);
    if (q.Found()) {
      line.Code = q->GetPRODUTO();
      // Replaces any position set earlier, so that code and position come from the same row.
      line.GridPosition = q->GetPOSICAO_GRADE();
    }
  }
  // Code is still empty when no source matched, which the caller has to check.
  return line;
}

std::int32_t TIntegrationLookupsDb::QuoteOfDocument(const std::string& ADocument, const std::string& AEnvironmentList) {
  Lookup<TOrvQryIntegrOrderByDocument> q;
  q->SetNUMERO_DOCUMENTO(ADocument);
  q->SetENVIRONMENT_LIST(AEnvironmentList);
  return q.Found() ? q->GetLANCAMENTO() : 0;
}

}  // namespace orv

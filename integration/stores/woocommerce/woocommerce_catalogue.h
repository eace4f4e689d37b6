#pragma once
// What the WooCommerce client reads and writes of the database besides the
// integration base's lookups: the products to send with their texts,
// categories, pictures, details, sizes and zone prices; the store's
// attribute and category rows; the grid position of an order line's SKU and
// the ERP status of imported orders. The database implementation runs on the
// client's connection; a failed read or write throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "date_time.h"

namespace orv {

class TOrvConnection;

// One product to send (a row of the catalogue query in sync mode).
struct TWooProductRow {
  std::string Code;  // CODIGO_PRODUTO, the SKU
  std::string Description;
  std::string Ativo;  // "S": may be sold
  std::int32_t Grupo = 0;
  std::int32_t CodigoGrade = 0;
  std::string EstoqueGrade;  // "S": stock kept per size
  std::string Promocao;      // "SIM": on promotion
  std::int32_t TabProm = 0;
  TDateTime InicioPromocao = 0;
  TDateTime TerminoPromocao = 0;
  double PesoBruto = 0;
  double PesoLiquido = 0;
  std::int32_t CategoryID = 0;
  std::string PreVenda;
  TDateTime DataPrevenda = 0;
  std::int16_t Visibilidade = -1;  // 0 hidden, 1 visible
  std::int16_t GerenciaEstoque = 0;
  std::int16_t DestaqueSite = 0;
  double Largura = 0;
  double Altura = 0;
  double Comprimento = 0;
  // The store may sell it: switched on and not hidden from e-commerce.
  bool OnSale() const { return Ativo == "S" && Visibilidade != 0; }
};

struct TWooProductFilter {
  TDateTime DataUpdate = 0;
  std::int32_t StoreID = 0;  // collection store
  std::int32_t Company = 0;
  std::int32_t Environment = 0;
  bool Queue = false;
  std::string Sku;  // one product; empty for all
};

struct TWooGridSize {
  std::string Size;  // TAMANHO
  std::int32_t Position = 0;
};

struct TWooCategoryRow {
  std::int32_t CategoryID = 0;
  std::int32_t Environment = 0;
  std::int32_t Company = 0;
  std::string Description;
  std::int32_t ParentID = 0;
  std::int32_t Level = 0;
};

struct TWooProductCategoryLink {
  std::int32_t CategoryID = 0;
  TDateTime Start = 0;  // DATA_INICIO
  TDateTime End = 0;    // DATA_TERMINO
};

struct TWooImageLink {
  std::string Url;
  std::int32_t Order = 0;
};

struct TWooProductDetail {
  std::string Name;   // the detail's item (DESCRICAO_ITEM)
  std::string Value;  // DESCRICAO
};

struct TWooPriceZones {
  std::string Json;
  std::string KeyID;
};

struct TWooOrderStatusRow {
  std::int32_t StatusCode = 0;    // CODIGO_STATUS
  std::int32_t StoreOrderID = 0;  // SALESORDER_ID
};

class IWooCatalogue {
 public:
  virtual ~IWooCatalogue() = default;
  virtual std::vector<TWooProductRow> Products(const TWooProductFilter& AFilter) = 0;
  // The queued products of the filter's company and environment that
  // Products leaves out for want of a collection; none by default.
  virtual std::vector<std::string> LeftOut(const TWooProductFilter& AFilter) {
    (void)AFilter;
    return {};
  }
  virtual std::string DescriptionText(const std::string& ACode) = 0;
  // The sizes of a grid; every size label of every grid for -1.
  virtual std::vector<TWooGridSize> GridSizes(std::int32_t AGrid) = 0;
  // The store id of an attribute or term by its name (0 for none).
  virtual std::int32_t AttributeID(const std::string& AName, std::int32_t AEnvironment, std::int32_t ACompany) = 0;
  virtual void SaveAttribute(std::int32_t AID, const std::string& AName, const std::string& ADescription,
                             std::int32_t AEnvironment, std::int32_t ACompany) = 0;
  // Update or insert; true when the row existed before.
  virtual bool SaveCategory(const TWooCategoryRow& ARow) = 0;
  virtual std::vector<std::int32_t> GroupCategories(std::int32_t AEnvironment, std::int32_t ACompany,
                                                    std::int32_t AGroup) = 0;
  virtual std::vector<TWooProductCategoryLink> ProductCategories(const std::string& ACode, std::int32_t AEnvironment,
                                                                 std::int32_t ACompany) = 0;
  virtual std::vector<TWooImageLink> ImageLinks(const std::string& ACode) = 0;
  // The product's values of the details of type 0.
  virtual std::vector<TWooProductDetail> Details(const std::string& ACode) = 0;
  virtual std::optional<TWooPriceZones> PriceZones(const std::string& ASku, std::int32_t ACompany,
                                                   std::int32_t AEnvironment) = 0;
  // SYNC_STATUS of the platform link of a quote (-1 for no link), and its
  // change.
  virtual std::int32_t OrderLinkStatus(std::int32_t AQuote) = 0;
  virtual void SetOrderLinkStatus(std::int32_t AQuote, std::int16_t AStatus) = 0;
  virtual std::vector<TWooOrderStatusRow> OrderStatuses(std::int32_t ACompany) = 0;
};

// The database implementation on a borrowed connection.
std::shared_ptr<IWooCatalogue> MakeWooCatalogueDb(TOrvConnection& AConnection);

}  // namespace orv

#pragma once
// Writes one item of a sales order as an ORC_CORP row of its quote. The
// product code comes from the item's reference, else its bar code, else the
// product's platform link (which also gives the size position); the unit
// price may come from a price table. A second item of the same product (two
// sizes of one reference) adds its quantities and every amount to the row
// already written: totals, gross, discount, and a percentage that agrees.
//
// The writer works on the quote writer's connection, inside the transaction
// opened there: every lookup and statement joins it, so a row written by an
// earlier item is seen, and nothing is committed here.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "dao_base.h"
#include "model_sales_order.h"

namespace orv {

class TOrvDMLOrcCorpValues;

// Quantities of positions 1 to 30 of a size grid (entry 0 is position 1).
using TOrvSizeQuantities = std::array<double, 30>;

inline void ClearSizeQuantities(TOrvSizeQuantities& sizes) { sizes.fill(0); }

// To the nearest cent; an exact half cent goes to the even cent.
double RoundCentsHalfEven(double value);

class TOrvDAOAdmSalesOrderItem : public TOrvDAOBase {
 public:
  // AConnection must have a transaction open while Insert runs.
  explicit TOrvDAOAdmSalesOrderItem(TOrvConnection& AConnection);

  std::int32_t CompanyID() const { return FCompanyID; }
  void SetCompanyID(std::int32_t value) { FCompanyID = value; }
  std::int64_t SalesManID() const { return FSalesManID; }
  void SetSalesManID(std::int64_t value) { FSalesManID = value; }
  std::int32_t PriceListID() const { return FPriceListID; }
  void SetPriceListID(std::int32_t value) { FPriceListID = value; }
  std::int32_t EnviromentID() const { return FEnviromentID; }
  void SetEnviromentID(std::int32_t value) { FEnviromentID = value; }
  bool UpdatePrice() const { return FUpdatePrice; }
  void SetUpdatePrice(bool value) { FUpdatePrice = value; }
  // Set when the quote has no items but those this writer writes (a new quote,
  // or one whose items were deleted in the same transaction): a product seen
  // for the first time is then inserted without first looking for its row.
  void SetOwnsQuoteItems(bool value) { FOwnsQuoteItems = value; }

  // Writes the item into the quote of its SalesOrderID; may set its
  // UnitatyValue from the price table. False when the statement was refused,
  // with the database's translated reason in MessageResult.
  bool Insert(TOrvModelSalesOrderItem& Value);
  // Whether Insert would take the item's size: False, with the reason in
  // MessageResult, for a product sold in sizes without the size sold. Run
  // before the quote is numbered, so a refused order takes no number.
  bool CheckSize(const TOrvModelSalesOrderItem& Value);

 private:
  struct Product {
    std::string Code;
    std::string Description;
    std::string Unit;
    std::int32_t Grid = 0;
  };
  // The item's product code and size position (0: none) and the product row
  // when it was read; nothing when the size rule refuses the item.
  struct Resolved {
    std::string Code;
    std::int32_t Position = 0;
    std::optional<Product> Found;
  };
  std::optional<Resolved> Resolve(const TOrvModelSalesOrderItem& Value);

  // The product row of a code; nothing when there is none.
  std::optional<Product> FindProduct(const std::string& ACode);
  void FillItemValues(TOrvDMLOrcCorpValues& AValues, const TOrvModelSalesOrderItem& AItem,
                      const TOrvSizeQuantities& ASizes, const Product& AProduct);

  TOrvConnection& FQuote;
  std::int32_t FCompanyID = 0;
  std::int64_t FSalesManID = 0;
  std::int32_t FPriceListID = 0;
  std::int32_t FEnviromentID = 0;
  bool FUpdatePrice = true;
  bool FOwnsQuoteItems = false;
  std::set<std::string> FWritten;  // the row keys written so far
};

}  // namespace orv

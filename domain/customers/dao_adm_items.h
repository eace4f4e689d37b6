#pragma once
// The product catalogue of the REST API, one object per call on its own
// connection: the paged catalogue of item models with prices, grid values,
// sizes and images; the SKU variants with stock and price; item kinds; units;
// a product's images; products made inactive; stock balances; the stock list
// per size; the sales app's collections; produced serial numbers; and
// Validate, which decides whether a product may go on a quote.
//
// Lists that are not models are built member by member, in a fixed order,
// empty texts included, dates as ISO 8601 with "Z" from the stored value.
// A read the database refuses throws EOrvSelectError.
#include <cstdint>
#include <string>

#include "dao_base.h"
#include "date_time.h"
#include "filter_catalogs.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmItems : public TOrvDAOBase {
 public:
  // {"recordCount", "data"}: 10 item models from the filter's recsSkip on; the
  // count covers every matching product, active or not. Prices are the user's
  // price tables' (every table without a user or a list), above 0 only.
  json::Object List(const TOrvFilterCatalogs& Value);
  // SKU variants changed since ADataAtualiza in the user's branches and price
  // tables, page APage (from 1) of 30.
  json::Array Items(std::int32_t APage, TDateTime ADataAtualiza);
  // The seven item kinds.
  json::Object ItemTypes();
  json::Object UnitsOfMeasur();
  // The product's photo first (order 0, always there), then its active
  // e-commerce images; Base64 in MIME lines.
  json::Array Images(const std::string& MainCode);
  // Codes of the products made inactive since the filter's date, 10 from recsSkip.
  json::Object Inactive(const TOrvFilterCatalogs& Value);
  // Stock balances of a branch changed since the filter's date, 10 from recsSkip.
  json::Object Stock(const TOrvFilterCatalogs& Value, std::int32_t ACompanyID);
  // Stock per size of active products: "codigoItem", "codigoReferencia",
  // "codigoGrupo", "codigoEmpresa" and "page" of the filter.
  json::Array ListStock(const json::Object& Filter);
  json::Array ActiveColletions();
  // [{"total_registros", "serial": [...]}]: 100 serials a page; ADataEpedicao
  // changes nothing.
  json::Array SerialBarCode(std::int32_t ALoteInicial, const std::string& ASerialInicial,
                            const std::string& ASerialFinal, TDateTime ADataEpedicao, std::int32_t APagina);

  // Whether the product (and, for a position other than 0 and 999, its size)
  // may be sold today. On False AMessage says why; a message about the product
  // itself starts with the placeholder Item "%s": give it to
  // ItemMessageFor before showing it.
  bool Validate(const std::string& AID, std::int32_t APosicaoGrade, const std::string& ASKU, std::string& AMessage);
  // The size part of Validate alone: whether the size at the position (and
  // the SKU's) is switched on for the product.
  bool ValidateSize(const std::string& AID, std::int32_t APosicaoGrade, const std::string& ASKU,
                    std::string& AMessage);

  // The message of Validate with the code in its placeholder. Only that
  // placeholder is filled: a "%" in the product's note or code stays as it is.
  static std::string ItemMessageFor(const std::string& AMessage, const std::string& ACode);

 private:
  std::string UserPriceTables();
};

}  // namespace orv

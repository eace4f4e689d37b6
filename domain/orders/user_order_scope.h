#pragma once
// The order rule (order_scope_rule.h) for a sales order of a user of the ERP
// known by id, on the tables the user's own document is read from: the
// salesman linked in USUARIOS (VISUALIZAR_OUTROS "S" to name others), the
// branches of USUARIO_FILIAL, the price tables of USUARIOS.TABELAS (a blank
// list: every table, user_price_tables.h), the
// payment conditions of USUARIOS_COND_PGTO and the charge types of
// USUARIOS_TIPO_COBRANCA, each one that exists (FILIAL, TABELA, COND_PGTO,
// DOCUMENTOS). The order's fields are the ones the quote takes: the first
// salesman, the branch, the price list, the first payment line's condition
// and its document's code (else FormPaymentCode).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dao_base.h"
#include "model_sales_order.h"
#include "order_scope_rule.h"
#include "user_price_tables.h"

namespace orv {

class TOrvUserOrderScope : public TOrvDAOBase, private TOrderCaller {
 public:
  explicit TOrvUserOrderScope(std::int64_t AUserID);

  // None when the order may be written; then its first salesman is the one
  // it is written for (the user's own, named as VENDEDOR names him, when the
  // order named none) and its charge-type code is trimmed. Otherwise the
  // refusal, naming the field by its JSON key. A read the database refuses
  // throws EOrvSelectError.
  std::optional<std::string> Check(TOrvModelSalesOrder& Value);

 private:
  std::int32_t OwnSalesMan() override;
  bool MayNameOtherSalesMen() override;
  bool SalesManExists(std::int32_t salesMan) override;
  bool HasBranch(std::int32_t branch) override;
  bool HasPriceTable(std::int32_t table) override;
  bool HasPaymentTerm(std::int32_t term) override;
  bool HasChargeType(const std::string& code) override;

  // The refusal of an order whose document names a stored customer the user
  // does not reach (reach_rule.h); none for his own or a new one.
  std::optional<std::string> CustomerRefusal(const TOrvModelSalesOrder& Value);
  // The user's row, read once.
  void ReadUser();
  // Column 0 of the statement's first row; a refused read throws.
  std::int32_t Count(const std::vector<std::string>& lines);

  std::int32_t FUserID = 0;
  bool FUserRead = false;
  std::int32_t FSalesMan = 0;
  std::string FSalesManName;
  bool FSeesOthers = false;
  TUserPriceTables FPriceTables;  // none until the user's row is read
};

}  // namespace orv

#pragma once
// Whose an order from outside is: the one rule the app's XML import and the
// JSON orders share. An order acts for the session's user (the logged-in rep,
// or the user a TOrvActingAs stands for) and is written for that user's
// salesman; a user who may see other salesmen's data (USUARIOS.
// VISUALIZAR_OUTROS "S") may name another one that exists. It is on a branch,
// payment term and charge type of the user's own lists, the rows the
// sales-rep classes give that user, and on a price table of the user's list
// (the session's) that the price-table class gives. Anything else is refused,
// naming the field; nothing is written by the check.
#include <cstdint>
#include <optional>
#include <string>

#include "srv_orvrep_base.h"

namespace orv {

// The header fields of an order the check looks at.
enum class TOrderField { Vendedor, Filial, TabelaPreco, CondPgto, TipoCobranca };

struct TOrderScopeFields {
  std::int32_t vendedor = 0;  // 0: none named, the user's own is taken
  std::int32_t filial = 0;
  std::int32_t tabelaPreco = 0;
  std::int32_t condPgto = 0;
  std::string tipoCobranca;
};

struct TOrderScopeRefusal {
  TOrderField field;
  std::string reason;  // without the field's name
};

class TOrvOrderScope : public TOrvSrvDbaOrvRepBase {
 public:
  // None when the order may be written; then `order.vendedor` is the salesman
  // it is written for. Reads the lists whole, also while the server stops (an
  // order in hand is finished).
  std::optional<TOrderScopeRefusal> Check(TOrderScopeFields& order);

 private:
  std::optional<TOrderScopeRefusal> CheckVendedor(std::int32_t& vendedor);
  bool SalesmanExists(std::int32_t vendedor);
};

// The refusal as the order's caller answers it: the field under the name the
// caller's document gives it, then the reason.
std::string OrderScopeMessage(const TOrderScopeRefusal& refusal, std::string_view fieldName);

}  // namespace orv

#include "table_row_scope.h"

#include "order_scope.h"
#include "srv_orvrep_base.h"
#include "srv_orvrep_login.h"

namespace orv {
namespace {

enum class TRowKind { None, Customer, Quote, QuoteLine };

TRowKind KindOf(const TableDef& def) {
  if (def.table == "CLIENTES") return TRowKind::Customer;
  if (def.table == "ORCAMENTO") return TRowKind::Quote;
  if (def.table == "ORC_CORP") return TRowKind::QuoteLine;
  return TRowKind::None;
}

class TTableRowScope : public TOrvOrderScope, public TRowGuard {
 public:
  explicit TTableRowScope(const TableDef& def) : def_(def), kind_(KindOf(def)) {}

  std::string Condition() override {
    const std::int32_t user = SessionUser();
    if (user <= 0 || kind_ == TRowKind::None) return kNoRow;
    const bool seesOthers = GetVisualizarOutros(user);
    // a rep without a salesman has no rows (0 is every row without one)
    if (!seesOthers && SessionVendedor() <= 0) return kNoRow;
    switch (kind_) {
      case TRowKind::Customer:
        if (seesOthers) return {};
        return RepCustomerRowCondition(SessionVendedor(), "CODIGO", "VEND_COD_01", "VEND_COD_02");
      case TRowKind::Quote:
        return QuoteCondition(user, seesOthers, "FILIAL", "VENDEDOR");
      case TRowKind::QuoteLine:
        return "NOTA in(select O.CODIGO from ORCAMENTO O where " +
               QuoteCondition(user, seesOthers, "O.FILIAL", "O.VENDEDOR") + ")";
      case TRowKind::None:
        break;
    }
    return kNoRow;
  }

  std::optional<std::string> CheckWrite(const TOrvSrvDbaTable& row) override {
    const std::int32_t user = SessionUser();
    if (user <= 0 || kind_ == TRowKind::None) return std::string(kMsgAcessoNegado);
    const auto column = [&](std::string_view name) -> std::int64_t { return row.integerAt(def_.columnIndex(name)); };
    switch (kind_) {
      case TRowKind::Customer: {
        if (GetVisualizarOutros(user)) return std::nullopt;
        const std::int32_t own = SessionVendedor();
        const std::int64_t first = column("VEND_COD_01");
        const std::int64_t second = column("VEND_COD_02");
        if (own > 0 && (first == own || second == own)) return std::nullopt;
        // one given to him keeps its salesmen
        if (own > 0 && Count("select count(*) from CLIENTES_VENDEDOR_FILIAL X where X.CLIENTE = " +
                             std::to_string(column("CODIGO")) + " and X.VENDEDOR = " + std::to_string(own)) > 0) {
          return std::nullopt;
        }
        return "Vendedor " + std::to_string(first) + " não liberado para o usuário";
      }
      case TRowKind::Quote:
        if (auto refused = CheckSalesManAndBranch(column("VENDEDOR"), column("FILIAL"))) return refused->reason;
        return std::nullopt;
      case TRowKind::QuoteLine: {
        const std::int64_t quote = column("NOTA");
        const bool seesOthers = GetVisualizarOutros(user);
        if ((seesOthers || SessionVendedor() > 0) &&
            Count("select count(*) from ORCAMENTO O where O.CODIGO = " + std::to_string(quote) + " and " +
                  QuoteCondition(user, seesOthers, "O.FILIAL", "O.VENDEDOR")) > 0) {
          return std::nullopt;
        }
        std::string message(kMsgNaoCadastrado);
        message.replace(message.find("%s"), 2, "Orçamento " + std::to_string(quote));
        return message;
      }
      case TRowKind::None:
        break;
    }
    return std::string(kMsgAcessoNegado);
  }

 private:
  static constexpr const char* kNoRow = "1 = 0";

  // On one of the user's branches (the list his app is given), and of his
  // salesman unless he sees the others'.
  std::string QuoteCondition(std::int32_t user, bool seesOthers, std::string_view branch, std::string_view salesMan) {
    std::string condition =
        std::string(branch) +
        " in(select UF.CODIGO_FILIAL from VWS_ORVREP_USUARIOS_FILIAL UF where UF.USUARIO = " + std::to_string(user) +
        ")";
    if (!seesOthers) condition += " and " + std::string(salesMan) + " = " + std::to_string(SessionVendedor());
    return condition;
  }

  std::int64_t Count(const std::string& sql) {
    std::int64_t count = 0;
    Read(sql, [&count](fb::ResultSet& reader) {
      if (reader.next()) count = reader.getInt64(0);
    });
    return count;
  }

  const TableDef& def_;
  const TRowKind kind_;
};

}  // namespace

std::unique_ptr<TRowGuard> TableRowScope(const TableDef& def) { return std::make_unique<TTableRowScope>(def); }

}  // namespace orv

#include "table_row_scope.h"

#include "order_scope.h"
#include "reach_rule.h"
#include "srv_orvrep_base.h"
#include "srv_orvrep_login.h"
#include "tables/stock/produto.h"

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
    if (SessionUser() <= 0 || kind_ == TRowKind::None) return kNoRow;
    switch (kind_) {
      case TRowKind::Customer: return RepCustomerRowCondition("CODIGO", "VEND_COD_01", "VEND_COD_02");
      case TRowKind::Quote: return DocumentReach(RepReach(), "FILIAL", "VENDEDOR");
      case TRowKind::QuoteLine:
        return "NOTA in(select O.CODIGO from ORCAMENTO O where " + DocumentReach(RepReach(), "O.FILIAL", "O.VENDEDOR") +
               ")";
      case TRowKind::None:
        break;
    }
    return kNoRow;
  }

  std::optional<std::string> CheckWrite(const TOrvSrvDbaTable& row) override {
    if (SessionUser() <= 0 || kind_ == TRowKind::None) return std::string(kMsgAcessoNegado);
    const auto column = [&](std::string_view name) -> std::int64_t { return row.integerAt(def_.columnIndex(name)); };
    const TReachCaller reach = RepReach();
    // each salesman column holds his own salesman or what it held
    for (const std::string_view name : SalesManColumns()) {
      const std::size_t i = def_.columnIndex(name);
      if (auto refused = SalesManWriteRefusal(reach, row.integerAt(i), row.heldIntegerAt(i))) return refused;
    }
    switch (kind_) {
      case TRowKind::Customer: {
        // a new row is his when he is its first or second salesman; a row
        // changed stays his, its salesmen his own or as they were
        const bool update = row.heldIntegerAt(def_.columnIndex("CODIGO")).has_value();
        if (!reach.salesMan || update) return std::nullopt;
        const std::int64_t first = column("VEND_COD_01");
        if (*reach.salesMan > 0 && (first == *reach.salesMan || column("VEND_COD_02") == *reach.salesMan)) {
          return std::nullopt;
        }
        return "Vendedor " + std::to_string(first) + " não liberado para o usuário";
      }
      case TRowKind::Quote: {
        if (auto refused = CheckSalesManAndBranch(column("VENDEDOR"), column("FILIAL"))) return refused->reason;
        // the customer it names (0: none) exists and is his, or is the one it held
        const std::size_t customer = def_.columnIndex("CLIENTE");
        const std::int64_t named = row.integerAt(customer);
        if (named == 0 || named == row.heldIntegerAt(customer)) return std::nullopt;
        if (CustomerRefusal(named)) return NotRegistered("Cliente " + std::to_string(named));
        return std::nullopt;
      }
      case TRowKind::QuoteLine: {
        // a line names one of his branches, or keeps the one it held
        const std::size_t branch = def_.columnIndex("FILIAL");
        if (row.integerAt(branch) != row.heldIntegerAt(branch).value_or(0)) {
          if (auto refused = CheckBranch(row.integerAt(branch))) return refused->reason;
        }
        const std::int64_t quote = column("NOTA");
        if (Count("select count(*) from ORCAMENTO O where O.CODIGO = " + std::to_string(quote) + " and " +
                  DocumentReach(reach, "O.FILIAL", "O.VENDEDOR")) == 0) {
          return NotRegistered("Orçamento " + std::to_string(quote));
        }
        // the product it names (empty: none) exists, or is the one it held
        const std::size_t productColumn = def_.columnIndex("PRODUTO");
        const std::string& product = row.textAt(productColumn);
        if (product.empty() || product == row.heldTextAt(productColumn)) return std::nullopt;
        TOrvSrvDbaProduto catalogue;
        catalogue.SetCodigo(product);
        if (!catalogue.Select(false)) return NotRegistered("Produto " + product);
        return std::nullopt;
      }
      case TRowKind::None:
        break;
    }
    return std::string(kMsgAcessoNegado);
  }

 private:
  static constexpr const char* kNoRow = "1 = 0";

  // The columns of the table that name a salesman.
  std::vector<std::string_view> SalesManColumns() const {
    switch (kind_) {
      case TRowKind::Customer: return {"VEND_COD_01", "VEND_COD_02"};
      case TRowKind::Quote: return {"VENDEDOR"};
      case TRowKind::QuoteLine: return {"VEND01", "VEND02"};
      case TRowKind::None: break;
    }
    return {};
  }

  // The table layer's message of a reference no row has: "\"Cliente 7\" não cadastrado(a) e/ou informado(a)!".
  static std::string NotRegistered(const std::string& named) {
    std::string message(kMsgNaoCadastrado);
    message.replace(message.find("%s"), 2, named);
    return message;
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

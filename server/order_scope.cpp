#include "order_scope.h"

#include <stdexcept>

#include "remote_value.h"
#include "safe_text.h"
#include "srv_orvrep_sync.h"
#include "srv_orvrep_users.h"
#include "text_utils.h"

namespace orv {
namespace {

// Whether a list read gave a row. Not remote::ReadWhole: that one gives up
// when the server stops, and the order is already in hand.
bool HasRow(const remote::TableStream& rows) {
  struct Any : remote::RowSink {
    bool any = false;
    void Columns(std::vector<remote::TableColumn>) override {}
    void Row(const std::vector<remote::Cell>&) override { any = true; }
  } sink;
  if (rows.read) rows.read(sink);
  return sink.any;
}

// Feminine names take the feminine participle.
TOrderScopeRefusal NotTheUsers(TOrderField field, std::string what, bool feminine) {
  return {field, std::move(what) + (feminine ? " não liberada" : " não liberado") + " para o usuário"};
}

}  // namespace

std::optional<TOrderScopeRefusal> TOrvOrderScope::Check(TOrderScopeFields& order) {
  if (auto refused = CheckVendedor(order.vendedor)) return refused;

  if (order.filial <= 0) return NotTheUsers(TOrderField::Filial, "Filial " + std::to_string(order.filial), true);
  TOrvSrvDbaOrvAdmUsuariosFiliais branches;
  branches.SetCodigoFilial(order.filial);
  if (!HasRow(branches.GetFiliais(0))) {
    return NotTheUsers(TOrderField::Filial, "Filial " + std::to_string(order.filial), true);
  }

  // The user's list, as the price-table class reads it; a list it would
  // refuse holds no table.
  const std::string tabela = "Tabela de preço " + std::to_string(order.tabelaPreco);
  std::string tabelas;
  try {
    tabelas = IntegerListOrThrow(SessionTabelas(), "Lista de tabelas");
  } catch (const remote::ArgumentError&) {
    tabelas.clear();
  }
  if (order.tabelaPreco <= 0 || tabelas.empty()) return NotTheUsers(TOrderField::TabelaPreco, tabela, true);
  TOrvSrvDbaOrvAdmTabelas tables;
  tables.SetCodigoTabela(order.tabelaPreco);
  if (!HasRow(tables.GetTabelas(tabelas))) return NotTheUsers(TOrderField::TabelaPreco, tabela, true);

  const std::string condicao = "Condição de pagamento " + std::to_string(order.condPgto);
  if (order.condPgto <= 0) return NotTheUsers(TOrderField::CondPgto, condicao, true);
  TOrvSrvDbaOrvAdmUsuariosCondPgto terms;
  terms.SetCondPgto(order.condPgto);
  if (!HasRow(terms.GetCondPgtos(0))) return NotTheUsers(TOrderField::CondPgto, condicao, true);

  // The class compares the code upper-cased and cut to its three characters:
  // a longer one is none of the user's.
  const std::string tipo(Trim(order.tipoCobranca));
  const std::string cobranca = "Tipo de cobrança \"" + remote::SafeText(tipo, 20) + "\"";
  if (tipo.empty() || tipo.size() > 3) return NotTheUsers(TOrderField::TipoCobranca, cobranca, false);
  TOrvSrvDbaOrvAdmUsuariosTiposCobranca kinds;
  kinds.SetTipoCobranca(tipo);
  if (!HasRow(kinds.GetTiposCobrancas(0))) return NotTheUsers(TOrderField::TipoCobranca, cobranca, false);
  return std::nullopt;
}

std::optional<TOrderScopeRefusal> TOrvOrderScope::CheckVendedor(std::int32_t& vendedor) {
  const std::int32_t own = SessionVendedor();
  if (own <= 0) return TOrderScopeRefusal{TOrderField::Vendedor, "Usuário sem vendedor vinculado"};
  if (vendedor == 0 || vendedor == own) {
    vendedor = own;
    return std::nullopt;
  }
  const std::string named = "Vendedor " + std::to_string(vendedor);
  if (!GetVisualizarOutros(SessionUser())) return NotTheUsers(TOrderField::Vendedor, named, false);
  if (!SalesmanExists(vendedor)) return TOrderScopeRefusal{TOrderField::Vendedor, named + " não cadastrado"};
  return std::nullopt;
}

bool TOrvOrderScope::SalesmanExists(std::int32_t vendedor) {
  if (vendedor <= 0) return false;
  bool found = false;
  Read("select first 1 CODIGO from VENDEDOR where CODIGO = " + std::to_string(vendedor),
       [&found](fb::ResultSet& reader) { found = reader.next(); });
  return found;
}

std::string OrderScopeMessage(const TOrderScopeRefusal& refusal, std::string_view fieldName) {
  return "Campo \"" + std::string(fieldName) + "\": " + refusal.reason;
}

}  // namespace orv

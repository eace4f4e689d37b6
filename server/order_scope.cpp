#include "order_scope.h"

#include "remote_value.h"
#include "srv_orvrep_sync.h"
#include "srv_orvrep_users.h"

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

}  // namespace

std::optional<std::string> TOrvOrderScope::CustomerRefusal(std::int64_t customer) {
  std::int64_t count = 0;
  Read(ReachedCustomerCount(RepReach(), customer), [&count](fb::ResultSet& reader) {
    if (reader.next()) count = reader.getInt64(0);
  });
  if (count > 0) return std::nullopt;
  return CustomerNotRegistered(std::to_string(customer));
}

bool TOrvOrderScope::SalesManExists(std::int32_t salesMan) {
  bool found = false;
  Read("select first 1 CODIGO from VENDEDOR where CODIGO = " + std::to_string(salesMan),
       [&found](fb::ResultSet& reader) { found = reader.next(); });
  return found;
}

bool TOrvOrderScope::HasBranch(std::int32_t branch) {
  TOrvSrvDbaOrvAdmUsuariosFiliais branches;
  branches.SetCodigoFilial(branch);
  return HasRow(branches.GetFiliais(0));
}

bool TOrvOrderScope::HasPriceTable(std::int32_t table) {
  // The user's list, as the price-table class reads it and offers it to his
  // app: an empty list offers every table, a list it would refuse holds none.
  std::string tabelas;
  try {
    tabelas = IntegerListOrThrow(SessionTabelas(), "Lista de tabelas");
  } catch (const remote::ArgumentError&) {
    return false;
  }
  TOrvSrvDbaOrvAdmTabelas tables;
  tables.SetCodigoTabela(table);
  return HasRow(tables.GetTabelas(tabelas));
}

bool TOrvOrderScope::HasPaymentTerm(std::int32_t term) {
  TOrvSrvDbaOrvAdmUsuariosCondPgto terms;
  terms.SetCondPgto(term);
  return HasRow(terms.GetCondPgtos(0));
}

bool TOrvOrderScope::HasChargeType(const std::string& code) {
  // The class compares the code upper-cased.
  TOrvSrvDbaOrvAdmUsuariosTiposCobranca kinds;
  kinds.SetTipoCobranca(code);
  return HasRow(kinds.GetTiposCobrancas(0));
}

}  // namespace orv

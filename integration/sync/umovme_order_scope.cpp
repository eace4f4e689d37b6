/*
 * Answers the order rule's questions for one user from lists read off the database, and words its
 * refusals. Check copies five order fields into TOrderScopeFields and passes itself to
 * CheckOrderScope as the caller; the Has methods then look a value up as text. No list is kept
 * between questions, so each lookup in the database sees the rows of that moment.
 */
#include "umovme_order_scope.h"

#include <utility>

#include "text_utils.h"
#include "umovme_lists.h"

namespace orv {
namespace {

// The visit's field that holds the order's value.
const char* VisitFieldName(TOrderField field) {
  switch (field) {
    case TOrderField::Vendedor: return "agent.alternativeIdentifier";
    case TOrderField::Filial: return "OrvPVFilial";
    case TOrderField::TabelaPreco: return "OrvPVTabelaPreco";
    case TOrderField::CondPgto: return "OrvPVCondPgto";
    case TOrderField::TipoCobranca: return "OrvPVTipoCobranca";
  }
  return "";
}

// Whether a row of the list has the value in the column, compared trimmed.
bool Lists(const TuMovMeDataSet& rows, const char* column, const std::string& value) {
  // Only the row's side is trimmed, so a value with outer blanks matches nothing.
  for (const auto& row : rows) {
    const std::string text = row.Str(column);
    if (Trim(text) == value) return true;
  }
  return false;
}

}  // namespace

TuMovMeOrderScope::TuMovMeOrderScope(std::int32_t user, std::int32_t salesMan, std::string tables)
    : FUser(user), FSalesMan(salesMan), FTables(std::move(tables)) {}

bool TuMovMeOrderScope::HasBranch(std::int32_t branch) {
  return Lists(TuMovMeDbaUsuarioListas().GetFiliais(FUser), "CODIGO_FILIAL", std::to_string(branch));
}

bool TuMovMeOrderScope::HasPriceTable(std::int32_t table) {
  // A list of blanks alone also counts as empty, and no query is run then.
  if (Trim(FTables).empty()) return table == 1;
  return Lists(TuMovMeDbaUsuarioListas().GetTabelas(FTables), "TABELA", std::to_string(table));
}

bool TuMovMeOrderScope::HasPaymentTerm(std::int32_t term) {
  return Lists(TuMovMeDbaUsuarioListas().GetCondPgtos(FUser), "COND_PGTO", std::to_string(term));
}

bool TuMovMeOrderScope::HasChargeType(const std::string& code) {
  return Lists(TuMovMeDbaUsuarioListas().GetTiposCobrancas(FUser), "TIPO_COBRANCA", code);
}

std::optional<std::string> TuMovMeOrderScope::Check(TOrvAdmPedidoVenda& pv) {
  TOrderScopeFields fields{pv.CodigoVendedor, pv.CodigoFilial, pv.TabelaPreco, pv.CodigoCondPgto,
                           pv.CodigoTipoCobranca};
  if (const auto refused = CheckOrderScope(*this, fields)) {
    return OrderScopeMessage(*refused, VisitFieldName(refused->field));
  }
  // Reached only without a refusal; the salesman comes from the checked fields, not from the
  // visit.
  pv.CodigoVendedor = static_cast<std::int32_t>(fields.vendedor);
  pv.CodigoTipoCobranca = std::string(Trim(pv.CodigoTipoCobranca));
  return std::nullopt;
}

}  // namespace orv

// A quote rewritten from its platform order: by its parts (header, items,
// freight), each written only while it holds what the order last wrote, and
// only the columns an order fills.
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "dao_adm_sales_order.h"
#include "db_query_base.h"
#include "dml_orcamento.h"
#include "lib_hash.h"
#include "orv_query.h"

namespace orv {
namespace {

// The header's columns an order fills (FillBudgetValues): a rewrite writes
// these and no other, so what an order never fills (OBS_INT, SITUACAO,
// CONFERIDA, the delivery date, the taxes, the branch, ...) stays the ERP's.
constexpr std::string_view kHeaderColumns[] = {
    "TIPO_CLIENTE", "CLIENTE",   "NOME_CLIENTE", "VENDEDOR", "NOME_VENDEDOR", "ATENDENTE",     "NOME_ATENDENTE",
    "COND_PGTO",    "NOME_COND_PGTO", "TIPO_DOC", "ADICIONAIS", "EMISSAO",      "SAI_ENT",       "TABELA",
    "DOCUMENTO",    "COMISSAO",  "CLASSIFICACAO"};
// The header's amounts that go with the items.
constexpr std::string_view kItemsColumns[] = {"TOTAL_PRODUTO", "DESCONTO"};
constexpr std::string_view kFreightColumns[] = {"FRETE", "FRETE_CONTA"};

// What of a line the items' digest holds: the product, its sizes and amounts.
constexpr const char* kLineColumns =
    "PRODUTO, COD_GRADE, SAIDA, VALOR, TOTAL_PRODUTO, TOTAL_PRODUTO_BRUTO, VLR_DESC, PER_DESC, GD01, GD02, GD03, GD04, "
    "GD05, GD06, GD07, GD08, GD09, GD10, GD11, GD12, GD13, GD14, GD15, GD16, GD17, GD18, GD19, GD20, GD21, GD22, GD23, "
    "GD24, GD25, GD26, GD27, GD28, GD29, GD30";

std::string ColumnList(std::initializer_list<std::span<const std::string_view>> AGroups) {
  std::string list;
  for (const auto group : AGroups)
    for (const std::string_view name : group) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

// The fields of the current row, each closed by a separator no value holds.
std::string RowText(const TOrvQuery& AQuery, std::size_t AFrom, std::size_t ATo) {
  std::string text;
  for (std::size_t i = AFrom; i < ATo; ++i) text += AQuery.Fields(i).AsString() + '\x1f';
  return text;
}

bool SameCents(double A, double B) { return std::llround(A * 100) == std::llround(B * 100); }

}  // namespace

std::optional<TOrvQuoteDigests> TOrvDAOAdmSalesOrder::QuoteDigests(std::int32_t ABudgetID) {
  const std::size_t header = std::size(kHeaderColumns), items = std::size(kItemsColumns);
  TOrvQuery head(Connection());
  head.SQL() = {"select " + ColumnList({kHeaderColumns, kItemsColumns}) + ", FRETE", "from ORCAMENTO",
                "where CODIGO = " + std::to_string(ABudgetID)};
  head.Open();
  if (head.Eof()) return std::nullopt;
  TOrvQuoteDigests digests;
  digests.Header = TOrvLibHash::Sha256Hex(RowText(head, 0, header));
  std::string lines = RowText(head, header, header + items) + '\x1e';
  digests.Freight = head.Fields(header + items).IsNull() ? 0 : head.Fields(header + items).AsFloat();
  head.Close();
  TOrvQuery rows(Connection());
  rows.SQL() = {std::string("select ") + kLineColumns, "from ORC_CORP",
                "where NOTA = " + std::to_string(ABudgetID), "order by CODIGO"};
  rows.Open();
  for (; !rows.Eof(); rows.Next()) lines += RowText(rows, 0, rows.FieldCount()) + '\x1e';
  digests.Items = TOrvLibHash::Sha256Hex(lines);
  return digests;
}

bool TOrvDAOAdmSalesOrder::RewriteParts(TOrvModelSalesOrder& Value, TOrvDMLOrcamentoValues& AValues,
                                        std::int32_t ABudgetID, TOrvQuoteRewrite& ARewrite) {
  // The row held for the transaction: an ERP screen saving it now waits for
  // this write, or this one for its save and then sees it.
  auto lock = TOrvDBQueryBase::Create(Connection());
  lock->SQL() = {"select TOTAL_NOTA, FRETE", "from ORCAMENTO", "where CODIGO = " + std::to_string(ABudgetID),
                 "with lock"};
  if (!lock->Open()) {
    SetMessageResult(lock->MessageResult().empty() ? "Orçamento " + std::to_string(ABudgetID) + " não encontrado."
                                                   : lock->MessageResult());
    return false;
  }
  const double storedTotal = lock->Fields(0).AsFloat(), storedFreight = lock->Fields(1).AsFloat();
  const auto found = QuoteDigests(ABudgetID);
  if (!found) {
    SetMessageResult("Orçamento " + std::to_string(ABudgetID) + " não encontrado.");
    return false;
  }
  ARewrite.Found = *found;
  const auto& expected = ARewrite.Expected;
  TOrvQuoteParts& written = ARewrite.Written;
  written.Header = ARewrite.Parts.Header && (!expected || expected->Header == found->Header);
  written.Items = ARewrite.Parts.Items && (!expected || expected->Items == found->Items);
  written.Freight = ARewrite.Parts.Freight && (!expected || SameCents(expected->Freight, found->Freight));
  ARewrite.After = *found;
  if (!written.Any()) return WriteQuoteRecord(ABudgetID, ARewrite);

  std::vector<std::string_view> columns;
  if (written.Header) columns.insert(columns.end(), std::begin(kHeaderColumns), std::end(kHeaderColumns));
  if (written.Items) columns.insert(columns.end(), std::begin(kItemsColumns), std::end(kItemsColumns));
  if (written.Freight) columns.insert(columns.end(), std::begin(kFreightColumns), std::end(kFreightColumns));
  TOrvDMLOrcamentoValues& values = AValues;
  if (written.Items || written.Freight) {
    // the order's total with the freight the quote keeps, or the quote's
    // total moved by the new freight alone
    const double freight = written.Freight ? Value.ShippingTotal : storedFreight;
    values.SetTOTAL_NOTA(written.Items ? Value.TotalOrderValue - Value.ShippingTotal + freight
                                       : storedTotal - storedFreight + freight);
    columns.push_back("TOTAL_NOTA");
  }
  TOrvDMLOrcamento dml;
  dml.JoinTransaction(Connection());
  if (!dml.UpdateColumns(values, columns)) {
    SetMessageResult(dml.MessageResult().empty() ? "Orçamento " + std::to_string(ABudgetID) + " não encontrado."
                                                 : dml.RefusalReason());
    return false;
  }
  SetMessageResult(dml.MessageResult());
  if (written.Items && !(DeleteBudgetItems(ABudgetID) && SaveItems(Value, ABudgetID))) return false;
  if (written.Items) SetMessageResult(dml.MessageResult());
  ARewrite.After = QuoteDigests(ABudgetID).value_or(*found);
  return WriteQuoteRecord(ABudgetID, ARewrite);
}

}  // namespace orv

/*
 * Ranks products, or product groups, by quantity or value sold within a period. Both BuildSQL
 * methods follow one order: the select list with SumExpressions, AddFromLines for the joins and
 * the where line, group by, then AddOrderLine for sort and page. AddOrderLine sorts by column
 * position, so a change to a select list must be matched in the numbers passed to it.
 */
#include "qry_product_ranking.h"

#include "qry_business_totals.h"
#include "qry_catalog_base.h"
#include "qry_order_sql.h"

namespace orv {
namespace {

// Upper bound of the open salesman range; a higher salesman code would be left out.
constexpr std::int32_t kAllSalesMen = 99999999;

}  // namespace

bool TOrvQryProductRankingBase::HasValidOrder() const {
  return FRankingOrdem == TOrvAdmRankingItemsOrdem::rioQuantidade ||
         FRankingOrdem == TOrvAdmRankingItemsOrdem::rioVendaTotal;
}

// Lines marked 'P' add and lines marked 'D' subtract: with 10 in 'P' and 3 in 'D', QTDE_TOTAL is
// 10, QTDE_DEVOLUCAO 3 and QTDE_SALDO 7. The else branches of the balances rely on the where line
// of AddFromLines, which admits no other mark. Values are rounded per line before summing.
std::vector<std::string> TOrvQryProductRankingBase::SumExpressions() {
  return {
      "sum(case when PC.PD = 'P' then PC.QTDE else 0.00 end) as QTDE_TOTAL",
      "sum(case when PC.PD = 'D' then PC.QTDE else 0.00 end) as QTDE_DEVOLUCAO",
      "sum(case when PC.PD = 'P' then PC.QTDE else PC.QTDE * (-1) end) as QTDE_SALDO",
      "sum(case when PC.PD = 'P' then round(PC.TOTAL_PRODUTO,2) else 0.00 end) as TOTAL_PRODUTO_VENDA",
      "sum(case when PC.PD = 'D' then round(PC.TOTAL_PRODUTO,2) else 0.00 end) as TOTAL_PRODUTO_DEVOLUCAO",
      "sum(case when PC.PD = 'P' then round(PC.TOTAL_PRODUTO,2) else round(PC.TOTAL_PRODUTO,2) * (-1) end) as "
      "TOTAL_PRODUTO_SALDO",
  };
}

void TOrvQryProductRankingBase::AddFromLines(const std::string& extraJoin) {
  // The range opens to all salesmen only when neither bound is above 0; 0 and 7 stay as they are.
  // The new bounds are stored in the fields and so remain for later runs.
  if (FV_VENDEDOR_INICIAL <= 0 && FV_VENDEDOR_FINAL <= 0) {
    FV_VENDEDOR_INICIAL = 0;
    FV_VENDEDOR_FINAL = kAllSalesMen;
  }
  SQL().push_back("from PED_CORP PC");
  SQL().push_back("inner join PEDIDO PE on (PE.CODIGO = PC.PEDIDO and");
  SQL().push_back("PE.DT_CANCELAR is null and");
  const std::string salesMen =
      "PE.VENDEDOR between " + SqlInteger(FV_VENDEDOR_INICIAL) + " and " + SqlInteger(FV_VENDEDOR_FINAL);
  // a period past the enumeration filters no date and leaves the join whole
  if (const auto column = PeriodoColumn(FPeriodoPedido, "PE.EMISSAO", "PE.FECHADO")) {
    // The join condition is still open here; the date line that follows closes its parenthesis.
    SQL().push_back(salesMen + " and");
    SQL().push_back(*column + " between " + SqlDateTime(FI_DATA_INICIO) + " and " + SqlDateTime(FI_DATA_TERMINO) +
                    ")");
  } else {
    SQL().push_back(salesMen + ")");
  }
  SQL().push_back("inner join CLASS_DIVERSOS CD on (CD.CODIGO = PE.CLASSIFICACAO and CD.MOVIMENTO = 'S')");
  SQL().push_back("inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = " + SqlInteger(FI_USUARIO) +
                  " and UF.CODIGO_FILIAL = PE.FILIAL)");
  SQL().push_back("inner join PRODUTO PR on (PR.CODIGO = PC.PRODUTO)");
  SQL().push_back(extraJoin);
  // Opens the where clause, so this method and its callers can add filters that start with "and".
  SQL().push_back("where PC.PD in('P', 'D')");
  if (FCODIGO_FILIAL > 0) SQL().push_back("and PC.FILIAL = " + SqlInteger(FCODIGO_FILIAL));
}

void TOrvQryProductRankingBase::AddOrderLine(int quantityColumn, int valueColumn) {
  const int column = FRankingOrdem == TOrvAdmRankingItemsOrdem::rioVendaTotal ? valueColumn : quantityColumn;
  SQL().push_back("order by " + std::to_string(column) + " desc");
  if (std::string page = DatabasePageClause(*this); !page.empty()) SQL().push_back(std::move(page));
}

void TOrvQryProductRankingCodeItems::BuildSQL() {
  std::vector<std::string> expressions{"PC.PRODUTO", "PR.DESCRICAO", "PR.UNIDADE"};
  // Three leading columns and kSizes size names precede the sums. With QTDE_TOTAL at 34 there must
  // be 33 before it, so kSizes has to be 30; another value shifts both sort positions.
  for (int n = 1; n <= kSizes; ++n) expressions.push_back("GD.GRADE" + TwoDigits(n));
  for (std::string& sum : SumExpressions()) expressions.push_back(std::move(sum));
  for (int n = 1; n <= kSizes; ++n) {
    // The quantity columns carry no leading zero, as in GD1, while the aliases and the GRADE
    // columns go through TwoDigits.
    const std::string gd = "PC.GD" + std::to_string(n);
    expressions.push_back("sum(case when PC.PD = 'P' then " + gd + " else " + gd + " * (-1) end) as GD" +
                          TwoDigits(n) + "_SALDO");
  }
  SQL() = SelectLines(expressions);
  AddFromLines("left join GRADE GD on (PR.GRADE = GD.CODIGO)");
  if (FCODIGO_GRUPO > 0) SQL().push_back("and PR.GRUPO = " + SqlInteger(FCODIGO_GRUPO));
  SQL().push_back("group by");
  std::string groupBy = "PC.PRODUTO, PR.DESCRICAO, PR.UNIDADE";
  for (int n = 1; n <= kSizes; ++n) groupBy += ", GD.GRADE" + TwoDigits(n);
  SQL().push_back(groupBy);
  // positions from 1: QTDE_TOTAL is the 34th column, TOTAL_PRODUTO_VENDA the 37th
  AddOrderLine(34, 37);
}

void TOrvQryProductRankingGroupItems::BuildSQL() {
  std::vector<std::string> expressions{"PR.GRUPO", "GP.DESCRICAO"};
  for (std::string& sum : SumExpressions()) expressions.push_back(std::move(sum));
  // Goes last so that positions 3 and 6 stay right for the sort. A 'P' line of 200.00 with
  // PER_DESC 5 adds 200 * 5 * 0.01 = 10; a 'D' line takes its share off.
  expressions.push_back(
      "round(sum(case when PC.PD = 'P' then ( PC.TOTAL_PRODUTO * PE.PER_DESC * 0.01 ) else ( PC.TOTAL_PRODUTO * "
      "PE.PER_DESC * 0.01 ) * (-1) end),4) as TOTAL_DESCONTOS");
  SQL() = SelectLines(expressions);
  AddFromLines("left join GRUPO GP on (PR.GRUPO = GP.CODIGO)");
  SQL().push_back("group by");
  SQL().push_back("PR.GRUPO, GP.DESCRICAO");
  AddOrderLine(3, 6);
}

}  // namespace orv

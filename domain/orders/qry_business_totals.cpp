/*
 * Writes the statements behind the dashboard totals. Two of them call a stored procedure that gets
 * the user, dates and salesman as arguments; the third sums a view and does its own filtering,
 * with PeriodoColumn choosing the date column to filter.
 */
#include "qry_business_totals.h"

#include "qry_order_sql.h"

namespace orv {

std::optional<std::string> PeriodoColumn(TOrvAdmPeriodoPedido periodo, const std::string& emission,
                                         const std::string& conclusion) {
  // The switch has no default, so compilers can warn when a new enumerator is left out; a value
  // cast from an unknown number drops past it to nullopt.
  switch (periodo) {
    case TOrvAdmPeriodoPedido::ppEmissao: return emission;
    case TOrvAdmPeriodoPedido::ppConcluido: return conclusion;
  }
  return std::nullopt;
}

void TOrvQryBusinessSales::BuildSQL() {
  SQL() = SelectLines({"CODIGO_FILIAL", "FANTASIA_FILIAL", "TOTAL_PEDIDO", "TOTAL_ITENS", "TOTAL_QTDE"});
  // Arguments match the procedure's parameters by position, so their order here must not change.
  SQL().push_back("from P_BI_VENDAS_EMPRESA(" + SqlInteger(FCODIGO_USUARIO) + ", " + SqlSmallInt(FPERIODO) + ", " +
                  SqlDateTime(FDATA_INICIAL) + ", " + SqlDateTime(FDATA_FINAL) + ", " +
                  SqlInteger(FCODIGO_VENDEDOR) + ")");
}

void TOrvQryBusinessBudgets::BuildSQL() {
  // TOTAL_CANCELADO comes last, at position 5, because the inherited getters read positions 0 to
  // 4.
  SQL() = SelectLines(
      {"CODIGO_FILIAL", "FANTASIA_FILIAL", "TOTAL_PEDIDO", "TOTAL_ITENS", "TOTAL_QTDE", "TOTAL_CANCELADO"});
  SQL().push_back("from P_BI_ORCAMENTOS_EMPRESA (" + SqlInteger(FCODIGO_USUARIO) + ", " + SqlDateTime(FDATA_INICIO) +
                  ", " + SqlDateTime(FDATA_TERMINO) + ", " + SqlInteger(FCODIGO_VENDEDOR) + ")");
}

void TOrvQrySalesOrderGrouping::BuildSQL() {
  SQL() = SelectLines({"PE.CODIGO_TIPO_DOC as CODIGO_AGRUPAMENTO", "PE.DESCRICAO_TIPO_DOC as DESCRICAO_AGRUPAMENTO",
                       "sum(PE.TOTAL_ITENS) as TOTAL_ITENS", "sum(PE.TOTAL_QTDE) as TOTAL_QTDE",
                       "sum(PE.TOTAL_PEDIDO) as TOTAL_PEDIDO"});
  SQL().push_back("from VWS_BI_PEDIDOS PE");
  // The join also limits the view to the user's branches: orders of a branch not linked to the
  // user drop out.
  SQL().push_back("inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = " + SqlInteger(FI_USUARIO) +
                  " and UF.CODIGO_FILIAL = PE.CODIGO_FILIAL)");
  // a period past the enumeration filters no date, and the conditions still start with "where"
  if (const auto column = PeriodoColumn(FPeriodo, "PE.EMISSAO_PEDIDO", "PE.CONCLUSAO_PEDIDO"))
    SQL().push_back("where " + *column + " between " + SqlDateTime(FI_DATA_INICIO) + " and " +
                    SqlDateTime(FI_DATA_TERMINO));
  else
    SQL().push_back("where 1 = 1");
  SQL().push_back("and PE.DATA_CANCELAMENTO is null");
  if (FV_VENDEDOR_FINAL > 0)
    SQL().push_back("and PE.CODIGO_VENDEDOR between " + SqlInteger(FV_VENDEDOR_INICIAL) + " and " +
                    SqlInteger(FV_VENDEDOR_FINAL));
  // Trimming serves the test alone; the value is handed to SqlString untrimmed, as it was set.
  if (!TrimText(FCLASSIFICA_MOVIMENTO).empty())
    SQL().push_back("and PE.CLASSIFICA_MOVIMENTO = " + SqlString(FCLASSIFICA_MOVIMENTO));
  if (FCODIGO_FILIAL > 0) SQL().push_back("and PE.CODIGO_FILIAL = " + SqlInteger(FCODIGO_FILIAL));
  SQL().push_back("group by");
  SQL().push_back("  PE.CODIGO_TIPO_DOC,");
  SQL().push_back("  PE.DESCRICAO_TIPO_DOC");
}

}  // namespace orv

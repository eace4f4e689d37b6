/*
 * Writes the statements for the quote list and for two small pick lists. The list statement grows
 * in a fixed order: columns, joins, the ranges that apply on each run, the optional filters, the
 * sort and last the page. Its values come from the setters, so they must be set before BuildSQL
 * runs.
 */
#include "qry_budgets_list.h"

#include <array>
#include <string_view>

#include "qry_order_sql.h"

namespace orv {
namespace {

// The order here is the getters' index: CODIGO_PEDIDO is read at 0 and CIDADE_UF_PESSOA at 16.
constexpr std::array<std::string_view, 17> kColumns = {
    "CODIGO_PEDIDO",   "EMISSAO_PEDIDO",          "ENTREGA_PEDIDO",
    "DT_CANCELAR",     "CODIGO_CLASSIFICA",       "CODIGO_FILIAL",
    "CODIGO_VENDEDOR", "TOTAL_PEDIDO",            "DESCRICAO_CLASSIFICA",
    "NOME_VENDEDOR",   "FANTASIA_FILIAL",         "CODIGO_STATUS_ORCAMENTO",
    "DESCRICAO_STATUS_ORCAMENTO", "COR_STATUS_ORCAMENTO", "NOME_PESSOA",
    "CODIGO_PESSOA",   "CIDADE_UF_PESSOA"};

}  // namespace

void TOrvQryBudgetsList::BuildSQL() {
  std::vector<std::string> expressions;
  for (std::string_view column : kColumns) expressions.push_back("OC." + std::string(column));
  SQL() = SelectLines(expressions);
  SQL().push_back("from VWS_BI_ORCAMENTOS_LISTA OC");
  SQL().push_back("inner join USUARIO_FILIAL UF on (UF.CODIGO_FILIAL = OC.CODIGO_FILIAL)");
  SQL().push_back("where UF.CODIGO_USUARIO = " + SqlInteger(FCODIGO_USUARIO));
  // The ranges have no off switch: with both bounds left at 0 this condition is "between 0 and 0"
  // and keeps quote 0 alone.
  SQL().push_back("and OC.CODIGO_PEDIDO between " + SqlInteger(FORCAMENTO_INICIAL) + " and " +
                  SqlInteger(FORCAMENTO_FINAL));
  SQL().push_back("and OC.CODIGO_FILIAL between " + SqlInteger(FFILIAL_INICIAL) + " and " +
                  SqlInteger(FFILIAL_FINAL));
  SQL().push_back("and OC.EMISSAO_PEDIDO between " + SqlDateTime(FEMISSAO_INICIAL) + " and " +
                  SqlDateTime(FEMISSAO_FINAL));
  if (FCODIGO_VENDEDOR > 0) SQL().push_back("and OC.CODIGO_VENDEDOR = " + SqlInteger(FCODIGO_VENDEDOR));
  if (const std::string list = SqlIntegerList(FSTATUS_LIST); !list.empty())
    SQL().push_back("and OC.CODIGO_STATUS_ORCAMENTO in(" + list + ")");
  // The quote number breaks ties between equal issue dates; without it, rows could move between
  // pages from one call to the next.
  SQL().push_back("order by OC.EMISSAO_PEDIDO, OC.CODIGO_PEDIDO, UF.CODIGO_FILIAL");
  if (std::string page = DatabasePageClause(*this); !page.empty()) SQL().push_back(std::move(page));
}

void TOrvQryStatusBudgets::BuildSQL() {
  SQL() = {"select", "  STO.STATUS_ORCAMENTO,", "  STO.DESCRICAO", "from STATUS_ORCAMENTO STO",
           "where STO.ATIVO = 1", "order by STO.STATUS_ORCAMENTO"};
}

void TOrvQryTypesEntries::BuildSQL() {
  SQL() = {"select", "  TE.TIPO_ENTREGA_ID,", "  TE.TIPENT_DESCRICAO", "from TIPOS_ENTREGAS TE",
           "order by TE.TIPO_ENTREGA_ID"};
}

}  // namespace orv

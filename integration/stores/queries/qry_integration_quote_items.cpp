/*
 * Builds two item reads for quotes, one from a view filtered by invoice and one from a procedure
 * that takes the quote number. Each calls the base BuildSQL and then assigns its own lines to
 * SQL().
 */
#include "queries/qry_integration_quote_items.h"

namespace orv {

// CODIGO_ORCAMENTO sits at position 3, which the invoice items query lacks, so later columns are
// one further on: PRODUTO_ID is 5 here and 4 there.
void TOrvQryIntegraSalesOrderBudgetsItems::BuildSQL() {
  // Must stay before the assignment, which replaces the text.
  TOrvDBQueryBase::BuildSQL();
  SQL() = {
      "select",
      "  VIFI.CODIGO_FILIAL,",
      "  VIFI.ENVIRONMENT,",
      "  VIFI.CODIGO_FATURA,",
      "  VIFI.CODIGO_ORCAMENTO,",
      "  VIFI.CODIGO_CFOP,",
      "  VIFI.PRODUTO_ID,",
      "  VIFI.PRODUTO_SKU,",
      "  VIFI.PRODUTO_POSICAO,",
      "  VIFI.QUANTIDADE,",
      "  VIFI.PRODUTO_SKU_PREFIXO",
      "from VWS_INTEGRACAO_ORCAMENTO_ITEMS VIFI",
      "where VIFI.CODIGO_FILIAL = " + SqlInteger(FCODIGO_FILIAL),
      "and VIFI.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and VIFI.CODIGO_FATURA = " + SqlInteger(FCODIGO_FATURA),
      "order by",
      "  VIFI.CODIGO_FILIAL,",
      "  VIFI.ENVIRONMENT,",
      "  VIFI.CODIGO_FATURA,",
      "  VIFI.PRODUTO_ID",
  };
}

void TOrvQryBudgetsItemsVariation::BuildSQL() {
  TOrvDBQueryBase::BuildSQL();
  SQL() = {
      "select",
      "  ORC_CORP,",
      "  CODIGO_PRODUTO,",
      "  CODIGO_GRADE,",
      "  TAMANHO_GRADE,",
      "  TAMANHO_DESCRICAO,",
      "  ESTOQUE_GRADE,",
      "  SKU,",
      "  QUANTIDADE,",
      "  POSICAO_GRADE,",
      "  PREFIXO,",
      "  SKU_PREFIXO ",
      "from P_ORCAMENTO_ITEMS_VARIACAO(" + SqlInteger(FCODIGO_ORCAMENTO) + ")",
  };
}

}  // namespace orv

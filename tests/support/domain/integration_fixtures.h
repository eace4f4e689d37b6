#pragma once
// The database the store integration's tables and queries read, for the
// tests: the generated tables they join (MAGENTO_LOGS, FILIAL, ORCAMENTO,
// PEDIDO, PRODUTO, GRUPO, FATURA, NFE, the product details, the integration
// categories, VENDEDOR, COND_PGTO), the integration tables of fixture_tables,
// and stand-ins for the ERP's views and procedures, each a plain FX_ table
// holding the rows it gives:
//   VWS_INTEGRACAO_FATURAS (FX_INTEGRACAO_FATURAS), VWS_INTEGRACAO_FATURAS_ITEMS,
//   VWS_INTEGRACAO_ORCAMENTO_ITEMS, VWS_PRODUTO_ECOMMERCE_LINKS;
//   P_POSICAO_ESTOQUE_ECOMM and P_POSICAO_ESTOQUE_ECOMM_ORIG (FX_POSICAO_ESTOQUE:
//   the rows of PROCEDIMENTO, PRODUTO, FILIAL and TIPO), P_GRADE_POSICAO
//   (FX_GRADE_POSICAO), P_GRADE_TAMANHOS_PRODUTOS_CORES (FX_GRADE_TAMANHOS_CORES,
//   by REFERENCIA), P_ORCAMENTO_ITEMS_VARIACAO (FX_ORCAMENTO_ITEMS_VARIACAO, by
//   ORCAMENTO).
#include <string>

#include "fixture_tables.h"

namespace orv::test {

std::string IntegrationFixtureScript();
// What it holds beyond the generated tables: the integration tables and
// columns and the stand-ins above.
ddl::Pieces IntegrationStandIns();

// The database of the store clients' tests, with the orders domain's quote
// writer behind it: the objects of the quote writer (QuoteFixtureScript), of
// the catalogue and of the integration above, each table made once, with the
// invoices marked sent (INTEGRACAO_FATURAS), the platforms' SKU codes, the
// marketplaces and the quotes' current status (ORCAMENTO_STATUS). An invoice
// marked sent in INTEGRACAO_FATURAS leaves VWS_INTEGRACAO_FATURAS.
std::string StoreQuotesFixtureScript();

}  // namespace orv::test

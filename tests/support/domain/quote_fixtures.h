#pragma once
// The database objects quote creation and the quote e-mail read and write,
// over the customer fixture (CustomerFixtureScript): the generated tables
// ORCAMENTO, ORC_CORP, PRODUTO, GRADE, CODIGOBARRAS, PROD_TAB and TABELA (with
// GEN_ORCAMENTO), the platform links INTEGRACAO_PRODUTOS, the delivery types
// MOVIMENTO_TIPO_ENTREGA, the status log ORCAMENTO_STATUS_LOG, the mail
// tables, and stand-ins made by hand:
// - V_ORCAMENTOS, a view over the plain table FX_ORCAMENTOS (one row per
//   quote, the view's columns; tests fill it directly);
// - P_ORCAMENTO_ITENS_GRADE (quote, line key): one row per size of the line
//   with a quantity, its label from the product's GRADE row;
// - P_PRODUTOS_GRADE_TABELA (kind, key): records each call as a row of
//   FX_GRADE_TABELA_CHAMADAS, in the caller's transaction;
// - a check on ORC_CORP that refuses the product code "RECUSADO", so a test
//   can make one item of a quote fail.
#include <string>

#include "fixture_tables.h"

namespace orv::test {

std::string QuoteFixtureScript();
// What it holds beyond the generated tables and the customer fixture, as the
// demo database holds it too: the platform links, the delivery types, the
// status log, the base documents, V_ORCAMENTOS and P_ORCAMENTO_ITENS_GRADE
// (not the mail tables' copies, the recorder or the check).
ddl::Pieces QuoteStandIns();

}  // namespace orv::test

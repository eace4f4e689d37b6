#pragma once
// The database objects the order reads use, over the quote fixture
// (QuoteFixtureScript): the generated tables PEDIDO, PED_CORP, RECEBER,
// CLASS_DIVERSOS, USUARIO_FILIAL, GRUPO, COLECOES, USUARIOS_TIPO_COBRANCA and
// DOCUMENTOS, PEDIDOS_STATUS with its name and user, and the stand-ins of the
// order, quote and dashboard views and procedures (fixture_tables.h).
#include <string>

#include "fixture_tables.h"
#include "test_database.h"

namespace orv::test {

std::string OrderFixtureScript();
// What it adds to the quote fixture beyond the generated tables.
ddl::Pieces OrderStandIns();

// `count` rows of the list view (FX_PEDIDOS_LISTA) numbered from `first`, in
// branch 1, salesman 12, one a minute from 01.01.2025 08:00, each with its
// shipping and reservation status; committed in one transaction.
void GenerateListOrders(const TestDatabase& db, int first, int count);

}  // namespace orv::test

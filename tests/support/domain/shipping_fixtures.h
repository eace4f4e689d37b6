#pragma once
// The database objects the shipping conference reads and writes: the
// generated tables PEDIDO, PED_CORP, EXPEDICAO, EXPEDICAO_SERIAL,
// ESTOQUE_MANUAL, PROD_EST, PROD_EST_GRADE, CODIGOBARRAS, PRODUCAO, PRODUTO,
// PRODUTO_GRADE, GRADE, CLASS_DIVERSOS, USUARIOS, LIVRE and AUDITORIA; the
// pledges, the shipping status of order items, the order status rows, the
// order list's and order detail's stand-ins (the orders' shipping status and
// header among them) and the shipping stand-ins of the shared fixture
// tables; and two checks that let a test make one write of a scan fail: ESTOQUE_MANUAL refuses the product
// "RECUSADO", EXPEDICAO_LOG refuses the product "SEMLOG".
#include <string>

#include "fixture_tables.h"

namespace orv::test {

std::string ShippingFixtureScript();
// What it holds beyond the generated tables, without the two checks.
ddl::Pieces ShippingStandIns();

// A small order to ship (the comment at its top says what each row is for).
std::string ShippingSampleRows();

// The LIVRE row of a setting of branch 1: "S" (on) or "N".
std::string ShippingSetting(const std::string& code, bool on);

}  // namespace orv::test

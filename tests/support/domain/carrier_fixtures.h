#pragma once
// The database the carriers read and write, for the tests: the store
// integration's (settings, environments, FILIAL, FATURA, NFE, PEDIDO,
// MAGENTO_LOGS), the generated freight-bill, supplier and postal-object
// tables, and the carrier tables of fixture_tables.
#include <string>

namespace orv::test {

std::string CarrierFixtureScript();

}  // namespace orv::test

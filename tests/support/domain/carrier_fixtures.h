#pragma once
// The database the carriers read and write, for the tests.
#include <string>

namespace orv::test {

// The carriers' own tables: the generated freight-bill, supplier and
// postal-object tables and the carrier tables of fixture_tables.
std::string CarrierTablesScript();
// A whole carrier database: the store integration's (settings, environments,
// FILIAL, FATURA, NFE, PEDIDO, MAGENTO_LOGS) and the carriers' own tables.
std::string CarrierFixtureScript();
// What a J&T Express shipment order reads and writes beyond those: the
// invoice items, the delivery addresses, the cities, the receiver procedure
// stand-in and the bill codes of documents.
std::string JTExpressTablesScript();

}  // namespace orv::test

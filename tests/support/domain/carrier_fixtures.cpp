/*
 * Joins the generated DDL of named tables with hand-written pieces into scripts that create the
 * carriers' tables, returned as text for the caller to run.
 */
#include "carrier_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {

std::string CarrierTablesScript() {
  std::string script;
  for (const char* table : {"CONHECIMENTO_FRETE", "CONHECIMENTO_FRETE_MOVIMENTO", "FORNECEDOR", "CORREIOS_SRO"}) {
    const TableSchema* schema = FindTableSchema(table);
    // An unknown name stops the build here instead of leaving a table out of the script.
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  using namespace ddl;
  return script + Script({kIntegracaoTranspFornecedor, kConhecimentoFreteTracking, kConhecimentoFreteChegada,
                          kConhecimentoFretePedidos, kPedidoExpedicao});
}

std::string CarrierFixtureScript() { return IntegrationFixtureScript() + CarrierTablesScript(); }

// Holds only the additions: none of its three generated tables is in CarrierTablesScript, so the
// two can be joined.
std::string JTExpressTablesScript() {
  std::string script;
  for (const char* table : {"FAT_CORP", "ENDERECO_ENTREGA", "NFE_ENDERECO_ENTREGA"}) {
    const TableSchema* schema = FindTableSchema(table);
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  using namespace ddl;
  return script + Script({kCep, kIntegracaoMovimentoFretes, kDestinatarioStandIn});
}

}  // namespace orv::test

#pragma once
// What the store-client tests share: the catalogue and integration schema in
// one database with the platform tables, and a quote writer that stands in
// for the orders domain (its own tests cover it): it keeps each order as JSON
// and makes the quote row; links, status and lookups are the database's.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixtures.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "lib_json.h"
#include "quote_saving_db.h"
#include "tables/test_schema.h"

namespace orv::test {

inline std::string StoreClientSchema(const std::string& ARows) {
  std::string integration = IntegrationFixtureScript();
  for (const char* table : {"PRODUTO", "GRUPO", "FILIAL", "DETALHES", "DETALHES_ITENS", "VENDEDOR"}) {
    const std::string ddl(FindTableSchema(table)->ddl);
    if (const auto at = integration.find(ddl); at != std::string::npos) integration.erase(at, ddl.size());
  }
  return CatalogueFixtureScript() + integration + std::string(ddl::kIntegracaoProdutosSku) +
         std::string(ddl::kMarketplaces) + std::string(ddl::kCodigoBarrasAtivo) + ARows;
}

class StoreRecordingQuotes : public TQuoteSavingDb {
 public:
  explicit StoreRecordingQuotes(DomainTestEnv& env) : env_(env) {}
  bool WriteQuote(TOrvModelSalesOrder& order, const TQuoteWriteOptions& options, std::string&) override {
    if (order.Id <= 0) {
      order.Id = 300 + static_cast<std::int64_t>(written.size());
      env_.main().run("insert into ORCAMENTO (CODIGO, FILIAL) values (" + std::to_string(order.Id) + ", 1)");
    }
    written.push_back(TOrvLibJSON::ObjectToJsonString(&order));
    options_.push_back(options);
    return true;
  }
  std::vector<std::string> written;  // each order as JSON
  std::vector<TQuoteWriteOptions> options_;

 private:
  DomainTestEnv& env_;
};

inline std::string ReadFileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace orv::test

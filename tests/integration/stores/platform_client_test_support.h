#pragma once
// What the tests of the platform clients share beside their database
// (StoreQuotesFixtureScript with the test's own rows): a quote writer that
// records what it was given, and small readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixtures.h"
#include "customer_fixtures.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "http_test_server.h"
#include "db/integration_lookups_db.h"
#include "integration_test_support.h"
#include "integration_fixtures.h"
#include "json_text.h"
#include "lib_json.h"
#include "db/quote_saving_db.h"
#include "quote_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {

// Stands in for the orders domain's quote writer (its own tests cover it):
// keeps each order as JSON with its options, and makes the row of a new quote
// (numbered from 300) with its platform link; statuses and lookups are the
// database's.
class RecordingQuotes : public TQuoteSavingDb {
 public:
  explicit RecordingQuotes(DomainTestEnv& env) : env_(env) {}
  // The success row is logged by the client (to the recording records), and
  // the record kept by the client after the write.
  bool WritesImportRow() const override { return false; }
  bool WritesRecord() const override { return false; }
  bool WriteQuote(TOrvModelSalesOrder& order, const TQuoteWriteOptions& options, std::string&) override {
    if (order.Id <= 0) {
      order.Id = 300 + static_cast<std::int64_t>(written.size());
      std::string rows = "insert into ORCAMENTO (CODIGO, FILIAL) values (" + std::to_string(order.Id) + ", 1);\n";
      if (options.Link)
        rows += "update or insert into INTEGRACAO_PEDIDOS values (" + std::to_string(order.Id) + ", 'ORC', " +
                std::to_string(options.Link->ID) + ", 0, " + std::to_string(options.Link->Environment) +
                ") matching (LANCAMENTO, MOVIMENTO);\n";
      env_.main().run(rows);
    }
    written.push_back(TOrvLibJSON::ObjectToJsonString(&order));
    options_.push_back(options);
    return true;
  }
  // what a quote holds: as written (no operator here)
  std::optional<TOrvQuoteDigests> QuoteDigests(std::int32_t) override { return TOrvQuoteDigests{}; }
  std::vector<std::string> written;  // each order as JSON
  std::vector<TQuoteWriteOptions> options_;

 private:
  DomainTestEnv& env_;
};

inline json::Object ParseObject(const std::string& text) { return json::Parse(text).AsObject(); }

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The requests the fake platform received for one method and path.
inline std::vector<RecordedRequest> RequestsTo(const HttpTestServer& server, const std::string& method,
                                               const std::string& path) {
  std::vector<RecordedRequest> out;
  for (const auto& r : server.requests())
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

// Everything a run wrote where a secret must not be: the log rows and the
// files of the log folder.
inline std::string LoggedText(MemoryRecords& records, const std::string& logFolder) {
  std::string all;
  for (const auto& row : records.Logs()) all += row.TIPO + row.CODIGO + row.INTEGRACAO + row.MENSAGEM + "\n";
  for (const auto& f : std::filesystem::directory_iterator(logFolder)) all += ReadAll(f.path());
  return all;
}

// Installs the records, the database lookups and the quote writer for a
// test's lifetime; the background log rows are drained before they go.
class InstalledIntegration {
 public:
  InstalledIntegration(std::shared_ptr<MemoryRecords> records, std::shared_ptr<IQuoteSaving> quotes) {
    SetIntegrationRecords(std::move(records));
    SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
    SetQuoteSaving(std::move(quotes));
  }
  ~InstalledIntegration() {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetQuoteSaving(nullptr);
    SetIntegrationLookups(nullptr);
    SetIntegrationRecords(nullptr);
  }
  InstalledIntegration(const InstalledIntegration&) = delete;
  InstalledIntegration& operator=(const InstalledIntegration&) = delete;
};

}  // namespace orv::test

#pragma once
// What the store-client tests share: the store clients' test database
// (StoreQuotesFixtureScript) with the test's rows, and a quote writer that
// stands in for the orders domain (its own tests cover it): it keeps each
// order as JSON and makes the quote row; links, status and lookups are the
// database's.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue_fixtures.h"
#include "platform_client_test_support.h"
#include "fixed_clock.h"
#include "http_test_server.h"
#include "db/integration_lookups_db.h"
#include "integration_test_support.h"
#include "test_database.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "lib_json.h"
#include "db/quote_saving_db.h"
#include "tables/test_schema.h"

namespace orv::test {

using StoreRecordingQuotes = RecordingQuotes;

inline std::string ReadFileText(const std::filesystem::path& file) { return ReadAll(file); }

// A client of class C against the scripted fake platform and the test
// database with the given rows, at a fixed time. The client's settings are
// company 1, environment 4 and the fake's address; the rest is each test's.
template <class C>
class StoreClientTest : public ::testing::Test {
 protected:
  StoreClientTest(const std::string& ARows, TDateTime ANow, const char* AName)
      : clock(ANow), logs(AName), env(StoreQuotesFixtureScript() + ARows, false) {
    TOrvIntegrationAuth& a = client.Auth();
    a.CompanyID = 1;
    a.EnviromentID = 4;
    a.BaseUrl = server.baseUrl();
    a.DefaultPriceList = 1;
    client.SetLogFolder(logs.path());
  }
  long long Count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), sql); }

  std::vector<RecordedRequest> Requests(const std::string& method, const std::string& path) const {
    return RequestsTo(server, method, path);
  }

  // The log rows of one kind, once the background writes are done.
  std::vector<TIntegrationLogRow> Logs(const std::string& kind) { return records->Logs(kind); }

  // None of the secrets in a log row or a file the run wrote.
  void ExpectNotLogged(const std::vector<std::string>& secrets) {
    const std::string all = LoggedText(*records, logs.path());
    for (const std::string& secret : secrets) EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  }

  FixedClock clock;
  TempDir logs;
  DomainTestEnv env;
  HttpTestServer server;
  std::shared_ptr<MemoryRecords> records = std::make_shared<MemoryRecords>();
  std::shared_ptr<StoreRecordingQuotes> quotes = std::make_shared<StoreRecordingQuotes>(env);
  InstalledIntegration installed{records, quotes};
  C client;
};

}  // namespace orv::test

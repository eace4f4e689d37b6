#include "contract_world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <unistd.h>

#include "background_runner.h"
#include "base/dmd_integration_orvadm.h"
#include "base/integration_lookups.h"
#include "base/integration_records.h"
#include "db/integration_lookups_db.h"
#include "db/integration_records_db.h"
#include "domain_test_env.h"
#include "raw_query.h"

namespace orv::test::contractworld {

std::string SqlText(const std::string& AText) {
  std::string out = "'";
  for (char c : AText) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::vector<LogRow> LogRows(const TestDatabase& ADb) {
  std::vector<LogRow> rows;
  // The table has no key, and the test's clock stands still: the writing
  // transaction orders the rows. A table read as it lies on its pages is in
  // no order (a new row takes the place a deleted one left).
  RawQuery q(ADb, "select TIPO, CODIGO, INTEGRACAO, STATUS, MENSAGEM from MAGENTO_LOGS order by RDB$RECORD_VERSION");
  while (q.next())
    rows.push_back({q.row().getString(0), q.row().getString(1), q.row().getString(2), q.row().getString(4),
                    static_cast<int>(q.row().getInt64(3))});
  return rows;
}

std::string Listed(const std::vector<LogRow>& ARows) {
  std::string out;
  for (const LogRow& r : ARows) out += std::to_string(r.status) + " " + r.Text() + "\n";
  return out;
}

std::string SettingsRows(std::int16_t AEnvironment, const std::string& AEnviromClass, const std::string& ADescription,
                         std::map<std::string, std::string> ADefaults,
                         const std::map<std::string, std::string>& AColumns) {
  std::string rows = "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS, ENVIROM_DESCR) values (" +
                     std::to_string(AEnvironment) + ", " + SqlText(AEnviromClass) + ", " + SqlText(ADescription) +
                     ");\n";
  ADefaults["FILIAL"] = "1";
  ADefaults["ENVIRONMENT"] = std::to_string(AEnvironment);
  for (const auto& [name, value] : AColumns) ADefaults[name] = value;
  std::string names, values;
  for (const auto& [name, value] : ADefaults) {
    names += (names.empty() ? "" : ", ") + name;
    values += (values.empty() ? "" : ", ") + value;
  }
  return rows + "insert into INTEGRACAO_REST (" + names + ") values (" + values + ");\n";
}

InstalledRecords::InstalledRecords() {
  SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
  SetIntegrationLookups(std::make_shared<TIntegrationLookupsDb>());
}

InstalledRecords::~InstalledRecords() {
  BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
  SetIntegrationLookups(nullptr);
  SetIntegrationRecords(nullptr);
}

void RunPass(TDmdIntegrationOrvAdm& APass) {
  APass.TmrIntegrationTimer();
  ASSERT_TRUE(BackgroundRunner::Instance().Drain(std::chrono::seconds(10)));
}

std::string ConnectAsOrdinaryUser(DomainTestEnv& AEnv) {
  static std::atomic<int> made{0};
  const std::string user = "ORVSYNC" + std::to_string(getpid()) + "_" + std::to_string(++made);
  const std::string password = "Pw" + std::to_string(getpid());
  AEnv.main().run("create or alter user " + user + " password '" + password + "'");
  AEnv.main().run("set term ^ ;\n" + OrdinaryUserGrants(user) + " ^\nset term ; ^\n");
  fb::ConnectionParams params = AEnv.main().params();
  params.user = user;
  params.password = password;
  DomainTestEnv::writeParamFile(AEnv.configFile("OrvMainDB.cfg"), params);
  AEnv.restartManager();
  return user;
}

void DropOrdinaryUser(const DomainTestEnv& AEnv, const std::string& AUser) {
  try {
    AEnv.main().run("drop user " + AUser);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the test's database user " << AUser << " was not dropped: " << e.what();
  }
}

}  // namespace orv::test::contractworld

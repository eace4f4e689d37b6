// The database records and quote saving the service installs: a pass with a
// recording client reads its settings row, writes its log rows, writes the
// settings back and stamps DATA_UPDATE, all on the test database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/changed_products_pass.h"
#include "base/dmd_integration_orvadm.h"
#include "fixture_tables.h"
#include "fixed_clock.h"
#include "format_settings.h"
#include "integration_db_test.h"
#include "db/integration_records_db.h"
#include "integration_test_support.h"
#include "db/quote_saving_db.h"
#include "db/service_tables_db.h"
#include "platform_client_test_support.h"
#include "sql_text.h"
#include "test_database.h"
#include "fb_connection.h"
#include <filesystem>

namespace orv {
namespace {

// What the client saw of its settings, one "<column>=<value>" a line.
std::vector<std::string>& Seen() {
  static std::vector<std::string> seen;
  return seen;
}

class DbRecordingClient : public test::QuietClient {
 public:
  void PrepareToken() override { SetAuthorized(true); }
  void SyncSalesOrder() override {
    const TOrvIntegrationAuth& a = Auth();
    Seen() = {"FILIAL=" + std::to_string(a.CompanyID), "ENVIRONMENT=" + std::to_string(a.EnviromentID),
              "STORE_ID=" + a.StoreId, "CONSUMER_SECRET=" + a.ConsumerSecret.Reveal(), "PATH_NFE=" + a.PathNfe,
              "SLEEP=" + std::to_string(a.Sleep)};
    Log("PEDI", "ORC 12", "9000000001", 1, "MessageRet: imported");
    Auth().AccessToken = "tok-new";
    SaveIntegrationSettings();
  }
};

const char* const kIntegrationRecordsDbRows = R"(
delete from MAGENTO_LOGS;
delete from INTEGRACAO_REST;
delete from INTEGRACAO_ENVIROMENT;
insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS, ENVIROM_DESCR) values (4, 'DbRecordingRESTV1', 'Rec');
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, STORE_ID, CONSUMER_SECRET, ACCESS_TOKEN, SYNC_SALESORDER,
  SYNC_TIME_START, SYNC_TIME_END, PATH_NFE_BASE, DATA_UPDATE)
  values (3, 4, 1, '391250', 'segredo', 'tok-old', 1, '08:00:00', '18:00:00', ' /nfe ', '01.01.2024 00:00:00');
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, SYNC_SALESORDER, SYNC_TIME_START, SYNC_TIME_END,
  DATA_UPDATE) values (5, 4, 0, 1, '08:00:00', '18:00:00', '01.01.2024 00:00:00');
)";

class IntegrationRecordsDb : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(""); }
  static void TearDownTestSuite() { StopDatabase(); }
  void SetUp() override {
    IntegrationDbTest::SetUp();
    run(kIntegrationRecordsDbRows);
    Seen().clear();
    RegisterPlatformClient<DbRecordingClient>("DbRecordingRESTV1");
    SetIntegrationRecords(std::make_shared<TIntegrationRecordsDb>());
  }
  void TearDown() override {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetIntegrationRecords(nullptr);
  }

  void TokensMetByAHeldRow(bool ARestarted, const std::string& AKeptWhere);

  test::FixedClock clock{EncodeDateTime(2024, 3, 5, 10, 0, 0)};
  test::TempDir dir;
  TDmdIntegrationOrvAdm pass{nullptr, TIntegrationPassOptions{dir.path(), {}, [] { return false; }}};
};

TEST_F(IntegrationRecordsDb, APassReadsTheActiveRowLogsWritesBackAndStamps) {
  pass.TmrIntegrationTimer();
  ASSERT_TRUE(BackgroundRunner::Instance().Drain(std::chrono::seconds(10)));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"FILIAL=3", "ENVIRONMENT=4", "STORE_ID=391250", "CONSUMER_SECRET=segredo",
                                              "PATH_NFE=/nfe/000000003", "SLEEP=0"}));
  EXPECT_EQ(count("select count(*) from MAGENTO_LOGS"), 1);
  EXPECT_EQ(text("select FILIAL || '|' || TIPO || '|' || CODIGO || '|' || INTEGRACAO || '|' || STATUS || '|' || "
                 "MENSAGEM || '|' || PLATAFORMA from MAGENTO_LOGS"),
            "3|PEDI|ORC 12|9000000001|1|MessageRet: imported|4");
  EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST where FILIAL = 3"), "tok-new");
  EXPECT_EQ(text("select SYNC_TIME_START || '-' || SYNC_TIME_END from INTEGRACAO_REST where FILIAL = 3"),
            "08:00:00-18:00:00");
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '05.03.2024 10:00:00'"), 1);
  // The inactive row is neither run nor stamped.
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 5 and DATA_UPDATE = '01.01.2024 00:00:00'"), 1);
}

// The fields of a message, parted by a lone CR in the clients, are kept on
// lines of their own that every reader shows: each break a CR LF.
TEST_F(IntegrationRecordsDb, ALogRowKeepsItsFieldsOnLinesOfTheirOwn) {
  TIntegrationLogRow row;
  row.FILIAL = 7;
  row.TIPO = "PEDI";
  row.MENSAGEM = "MessageRet:  Pedido Marketplace Nº 7001\rNº Loja: 0\r\nIntegração: API\nOrçamento: 1";
  TIntegrationRecordsDb().InsertLog(row);
  EXPECT_EQ(text("select MENSAGEM from MAGENTO_LOGS where FILIAL = 7"),
            "MessageRet:  Pedido Marketplace Nº 7001\r\nNº Loja: 0\r\nIntegração: API\r\nOrçamento: 1");
}

// A transaction holding the platform's row, a second service's pass (the
// row read with lock) or an ERP screen editing it (the row updated, not
// committed), makes the pass skip the row, with one day-file line for the run
// that says who may hold it; once it lets go the row runs again.
TEST_F(IntegrationRecordsDb, ARowAnotherTransactionHoldsIsSkipped) {
  const std::string line =
      "INTEGRACAO_ENVIROMENT 4 held by another transaction (another service's pass on this database, or an ERP "
      "screen editing the row); skipped while it is held";
  for (const char* holder : {"select ENVIROM_ID from INTEGRACAO_ENVIROMENT where ENVIROM_ID = 4 with lock",
                             "update INTEGRACAO_ENVIROMENT set ENVIROM_ID = ENVIROM_ID where ENVIROM_ID = 4"}) {
    SCOPED_TRACE(holder);
    test::TempDir logs;
    TDmdIntegrationOrvAdm pass_{nullptr, TIntegrationPassOptions{logs.path(), {}, [] { return false; }}};
    run("update INTEGRACAO_REST set DATA_UPDATE = null where FILIAL = 3");
    auto other = env_->main().connect();
    auto running = other->begin();
    {
      fb::Statement held(*running, holder);
      if (std::string_view(holder).starts_with("select")) {
        auto row = held.open();
        ASSERT_TRUE(row->next());
      } else {
        held.execute();
      }
    }
    pass_.TmrIntegrationTimer();
    pass_.TmrIntegrationTimer();
    EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '05.03.2024 10:00:00'"),
              0);
    std::string day;
    for (const auto& f : std::filesystem::directory_iterator(logs.path())) day += test::ReadAll(f.path());
    std::size_t lines = 0;
    for (std::size_t at = day.find(line); at != std::string::npos; at = day.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 1u) << day;

    running->rollback();
    pass_.TmrIntegrationTimer();
    EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '05.03.2024 10:00:00'"),
              1);
  }
}

// What the database tells a pass of the changes not yet committed: its clock,
// the start of the oldest read-write transaction another attachment keeps
// open (none while only read-only ones are), and that SYSDBA sees them all.
TEST_F(IntegrationRecordsDb, TheHorizonNamesTheOldestOpenWriteAndWhoReadsIt) {
  TIntegrationRecordsDb records;
  auto other = env_->main().connect();
  auto reading = other->begin(fb::Access::ReadOnly);
  const auto quiet = records.ChangeHorizon();
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(quiet->OldestOpenWrite);
  EXPECT_TRUE(quiet->SeesEveryTransaction);
  EXPECT_EQ(quiet->User, "SYSDBA");
  EXPECT_GT(quiet->DatabaseNow, EncodeDate(2020, 1, 1));

  auto writing = other->begin();
  writing->execute("update INTEGRACAO_REST set SLEEP = SLEEP where FILIAL = 3");
  const auto open = records.ChangeHorizon();
  ASSERT_TRUE(open && open->OldestOpenWrite);
  EXPECT_LE(*open->OldestOpenWrite, open->DatabaseNow);
  EXPECT_GE(*open->OldestOpenWrite, quiet->DatabaseNow - 1.0 / 86400);
  writing->rollback();
}

// The line at start: only for a database user that cannot see the other
// users' transactions, naming it and the overlap used.
TEST(DatabaseUserNote, NamesAnOrdinaryUserAndTheOverlap) {
  TChangeHorizon sees;
  sees.User = "SYSDBA";
  TChangeHorizon ordinary;
  ordinary.User = "ORVSYNC";
  ordinary.SeesEveryTransaction = false;
  EXPECT_FALSE(DatabaseUserNote(std::nullopt, std::chrono::minutes(1440)));
  EXPECT_FALSE(DatabaseUserNote(sees, std::chrono::minutes(1440)));
  EXPECT_EQ(DatabaseUserNote(ordinary, std::chrono::minutes(90)),
            "Usuário do banco de dados ORVSYNC: não é SYSDBA nem o dono do banco e não vê as transações abertas de "
            "outros usuários; os produtos alterados (ROI Commerce, Marknet) são lidos de novo desde 90 min antes da "
            "última passagem ([Integracao] TransacaoMaisLonga): a alteração de uma transação aberta por mais tempo "
            "que isso só é enviada quando o produto mudar de novo");
}

// The statement of the service's own tables shipped with the program is the
// one the test schema (and the demo) make them with: the file as it stands.
TEST(ServiceTables, TheShippedStatementIsTheTestSchemas) {
  const char* source = std::getenv("ORV_SOURCE_DIR");
  if (!source) GTEST_SKIP() << "ORV_SOURCE_DIR not set (ctest sets it)";
  const std::string shipped = test::ReadAll(std::string(source) + "/integration/stores/sql/service_tables.sql");
  EXPECT_EQ(std::string(test::ddl::kServiceTables), shipped);
}

TEST_F(IntegrationRecordsDb, AStampOfNoRowWritesNothing) {
  TIntegrationRecordsDb records;
  EXPECT_EQ(records.SetDataUpdate(9, 4, EncodeDateTime(2024, 3, 5, 10, 0, 0), 0), TSettingsWrite::Missing);
}

namespace {

// A grant of the row's tokens "tok-old" (and no refresh token), unless it
// names others it replaces.
TGrantedTokens Grant(std::int32_t ACompany, std::optional<std::string> AStore = std::nullopt,
                     const char* AReplaced = "tok-old", const char* AReplacedRefresh = "") {
  TGrantedTokens t;
  t.ReplacedAccessToken = SecretText(AReplaced);
  t.ReplacedRefreshToken = SecretText(AReplacedRefresh);
  t.Company = ACompany;
  t.Environment = 4;
  t.AccessToken = SecretText("tok-granted");
  t.RefreshToken = SecretText("ref-granted");
  t.ExpirationAccessToken = EncodeDateTime(2024, 3, 5, 12, 0, 0);
  t.ExpirationRefreshToken = EncodeDateTime(2024, 4, 5, 12, 0, 0);
  t.DateActivated = EncodeDateTime(2024, 3, 5, 10, 0, 0);
  t.StoreId = std::move(AStore);
  return t;
}

const char* const kSettingsColumns =
    "select coalesce(CODE_APP, '') || '|' || coalesce(ORDER_STATUS, '') || '|' || coalesce(CLASSIFICA, '') || '|' || "
    "SLEEP || '|' || STORE_ID from INTEGRACAO_REST where FILIAL = 3";

}  // namespace

// A grant writes its tokens, their expiries and DATE_ACTIVATED, and STORE_ID
// only when it named one; every other column stays as the operator left it.
TEST_F(IntegrationRecordsDb, AGrantWritesItsTokensAndNothingElseOfTheRow) {
  run("update INTEGRACAO_REST set CODE_APP = 'code-op', ORDER_STATUS = 'a enviar', CLASSIFICA = 'OP', SLEEP = 5 "
      "where FILIAL = 3");
  TIntegrationRecordsDb records;
  EXPECT_EQ(records.SaveTokens(Grant(3)), TSettingsWrite::Written);
  EXPECT_EQ(text("select ACCESS_TOKEN || '|' || REFRESH_TOKEN || '|' || EXPIRATION_ACCESS_TOKEN || '|' || "
                 "EXPIRATION_REFRESH_TOKEN || '|' || DATE_ACTIVATED from INTEGRACAO_REST where FILIAL = 3"),
            text("select 'tok-granted|ref-granted|' || cast('05.03.2024 12:00:00' as timestamp) || '|' || "
                 "cast('05.04.2024 12:00:00' as timestamp) || '|' || cast('05.03.2024 10:00:00' as timestamp) "
                 "from RDB$DATABASE"));
  EXPECT_EQ(text(kSettingsColumns), "code-op|a enviar|OP|5|391250");

  EXPECT_EQ(records.SaveTokens(Grant(3, "777", "tok-granted", "ref-granted")), TSettingsWrite::Written);
  EXPECT_EQ(text(kSettingsColumns), "code-op|a enviar|OP|5|777");
  EXPECT_EQ(records.SaveTokens(Grant(9)), TSettingsWrite::Missing);
}

// A grant replaces the tokens it was granted over; a row that holds others
// (a key the operator fetched meanwhile) keeps them, and whatever it holds.
TEST_F(IntegrationRecordsDb, AGrantLeavesARowThatHoldsOtherTokensAsItIs) {
  run("update INTEGRACAO_REST set ACCESS_TOKEN = 'tok-operador', REFRESH_TOKEN = 'ref-operador' where FILIAL = 3");
  TIntegrationRecordsDb records;
  EXPECT_EQ(records.SaveTokens(Grant(3, "777")), TSettingsWrite::Changed);
  EXPECT_EQ(text("select ACCESS_TOKEN || '|' || REFRESH_TOKEN || '|' || STORE_ID from INTEGRACAO_REST where FILIAL = 3"),
            "tok-operador|ref-operador|391250");
  EXPECT_EQ(records.SaveTokens(Grant(3, "777", "tok-operador", "ref-operador")), TSettingsWrite::Written);
  EXPECT_EQ(text("select ACCESS_TOKEN || '|' || STORE_ID from INTEGRACAO_REST where FILIAL = 3"), "tok-granted|777");
}

// The stamp replaces only what the pass read (to the second: a value another
// program wrote with a fraction of a second is still the one read); a value
// the operator set or cleared meanwhile stays.
TEST_F(IntegrationRecordsDb, TheStampReplacesOnlyWhatThePassRead) {
  const TDateTime stamp = EncodeDateTime(2024, 3, 5, 10, 0, 0);
  const TDateTime jan1 = EncodeDateTime(2024, 1, 1, 0, 0, 0);
  struct Case {
    const char* row;  // DATA_UPDATE in the row when the stamp is written
    TDateTime read;   // what the pass read
    TSettingsWrite expected;
  } cases[] = {
      {"'01.01.2024 00:00:00'", jan1, TSettingsWrite::Written},
      {"'01.01.2024 00:00:00.7310'", jan1, TSettingsWrite::Written},
      {"'31.12.2023 23:59:59.6000'", jan1, TSettingsWrite::Written},
      {"null", 0, TSettingsWrite::Written},
      {"'15.12.2023 00:00:00'", jan1, TSettingsWrite::Changed},
      {"null", jan1, TSettingsWrite::Changed},
      {"'01.01.2024 00:00:00'", 0, TSettingsWrite::Changed},
  };
  TIntegrationRecordsDb records;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " read as " + FormatDateTime("dd/mm/yyyy hh:nn:ss", c.read));
    run(std::string("update INTEGRACAO_REST set DATA_UPDATE = ") + c.row + " where FILIAL = 3");
    const std::string before = text("select coalesce(cast(DATA_UPDATE as varchar(30)), 'null') from INTEGRACAO_REST "
                                    "where FILIAL = 3");
    EXPECT_EQ(records.SetDataUpdate(3, 4, stamp, c.read), c.expected);
    if (c.expected == TSettingsWrite::Written)
      EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '05.03.2024 10:00:00'"),
                1);
    else
      EXPECT_EQ(text("select coalesce(cast(DATA_UPDATE as varchar(30)), 'null') from INTEGRACAO_REST where FILIAL = 3"),
                before);
  }
}

namespace {

// A client whose token the platform renews on its first run (the row's
// "tok-old"), and that remembers the token each run began with.
class GrantOnceClient : public test::QuietClient {
 public:
  void PrepareToken() override {
    Seen().push_back(Auth().AccessToken.Reveal());
    if (Auth().AccessToken.Reveal() == "tok-old") {
      Auth().AccessToken = "tok-new";
      SaveIntegrationSettings();
    }
    SetAuthorized(true);
  }
  void SyncSalesOrder() override {}
};

}  // namespace

// A token granted while an ERP screen holds the settings row is not lost:
// the client goes on with it, a LOGI row says so once (and where it is
// kept), the next passes use it (no new grant), and it is written, with the
// stamp, once the screen lets go, beside the screen's own edit.
void IntegrationRecordsDb::TokensMetByAHeldRow(bool ARestarted, const std::string& AKeptWhere) {
  RegisterPlatformClient<GrantOnceClient>("DbGrantOnceRESTV1");
  run("update INTEGRACAO_ENVIROMENT set ENVIROM_CLASS = 'DbGrantOnceRESTV1' where ENVIROM_ID = 4");
  auto screen = env_->main().connect();
  auto editing = screen->begin();
  fb::Statement(*editing, "update INTEGRACAO_REST set CODE_APP = 'da tela' where FILIAL = 3").execute();

  pass.TmrIntegrationTimer();
  pass.TmrIntegrationTimer();
  std::vector<std::string> seen{"tok-old", "tok-new"};
  if (ARestarted) {  // the service started again, the row still held
    TDmdIntegrationOrvAdm restarted{nullptr, TIntegrationPassOptions{dir.path(), {}, [] { return false; }}};
    restarted.TmrIntegrationTimer();
    seen.push_back("tok-new");
  }
  ASSERT_TRUE(BackgroundRunner::Instance().Drain(std::chrono::seconds(10)));
  EXPECT_EQ(Seen(), seen);
  EXPECT_EQ(text("select ACCESS_TOKEN from INTEGRACAO_REST where FILIAL = 3"), "tok-old");
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '01.01.2024 00:00:00'"), 1);
  EXPECT_EQ(count("select count(*) from MAGENTO_LOGS where TIPO = 'LOGI' and STATUS = 0 and CODIGO = 'INTEGRACAO_REST' "
                  "and MENSAGEM containing 'em uso por outra transação' and MENSAGEM containing " +
                  SqlQuoted(AKeptWhere)),
            1)
      << text("select list(MENSAGEM, '\n') from MAGENTO_LOGS");
  std::string day;
  for (const auto& f : std::filesystem::directory_iterator(dir.path())) day += test::ReadAll(f.path());
  EXPECT_NE(day.find("INTEGRACAO_REST (FILIAL 3, ENVIRONMENT 4) held by another transaction"), std::string::npos)
      << day;

  editing->commit();
  pass.TmrIntegrationTimer();
  EXPECT_EQ(Seen().back(), "tok-new");
  EXPECT_EQ(text("select CODE_APP || '|' || ACCESS_TOKEN from INTEGRACAO_REST where FILIAL = 3"), "da tela|tok-new");
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where FILIAL = 3 and DATA_UPDATE = '05.03.2024 10:00:00'"), 1);
}

// ... also after a restart while the row is held: they are kept in
// ORV_TOKENS_DEVIDOS, emptied once they are in the row.
TEST_F(IntegrationRecordsDb, TokensMetByAHeldRowAreUsedAndWrittenOnceItIsFree) {
  TokensMetByAHeldRow(true, "guardados em ORV_TOKENS_DEVIDOS");
  EXPECT_EQ(count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
}

// A database made before ORV_TOKENS_DEVIDOS (the statement not yet run after
// an upgrade): the tokens are kept in memory, as they were, and the one row
// that says so names the statement that makes the table.
class IntegrationRecordsDbBeforeTokensOwed : public IntegrationRecordsDb {
 protected:
  static void SetUpTestSuite() { StartDatabase("drop table ORV_TOKENS_DEVIDOS;\n"); }
};

TEST_F(IntegrationRecordsDbBeforeTokensOwed, TokensMetByAHeldRowAreKeptInMemoryAndTheTableNamed) {
  TokensMetByAHeldRow(false, "create table ORV_TOKENS_DEVIDOS");
  // and the start names it with its statement
  std::string start;
  for (const std::string& line : ServiceTablesStartLines("service_tables.sql")) start += line + "\n";
  EXPECT_NE(start.find("Falta no banco de dados a tabela ORV_TOKENS_DEVIDOS"), std::string::npos) << start;
  EXPECT_NE(start.find("  create table ORV_TOKENS_DEVIDOS ("), std::string::npos) << start;
}

namespace {

TGrantedTokens Owed(const char* AAccess) {
  TGrantedTokens t = Grant(3);
  t.AccessToken = SecretText(AAccess);
  t.RefreshToken = SecretText(std::string("ref-") + AAccess);
  return t;
}

}  // namespace

// Tokens owed to a held row, kept in ORV_TOKENS_DEVIDOS: the latest kept,
// one entry a row, used while the row is held; moved into the row once it
// is free, unless the row holds other tokens than those they replaced by
// then (the operator's new key, which stands); either way the entry goes
// with the transaction that moves or gives it up. A grant written to the
// row ends what was owed to it.
TEST_F(IntegrationRecordsDb, TokensOwedMoveIntoTheRowOnceFreeUnlessItHoldsANewKey) {
  struct Case {
    const char* screen;  // what the screen holding the row commits
    TTokensOwed::TState state;
    const char* row;  // the row's tokens then
  } cases[] = {
      {"update INTEGRACAO_REST set SLEEP = 9 where FILIAL = 3", TTokensOwed::Moved, "tok-2|ref-tok-2"},
      {"update INTEGRACAO_REST set ACCESS_TOKEN = 'tok-operador', REFRESH_TOKEN = 'ref-operador' where FILIAL = 3",
       TTokensOwed::Superseded, "tok-operador|ref-operador"},
      {"update INTEGRACAO_REST set ACCESS_TOKEN = null, REFRESH_TOKEN = null where FILIAL = 3",
       TTokensOwed::Superseded, "|"},
  };
  const char* const rowTokens =
      "select coalesce(ACCESS_TOKEN, '') || '|' || coalesce(REFRESH_TOKEN, '') from INTEGRACAO_REST where FILIAL = 3";
  TIntegrationRecordsDb records;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    run("update INTEGRACAO_REST set ACCESS_TOKEN = 'tok-old', REFRESH_TOKEN = null where FILIAL = 3");
    auto screen = env_->main().connect();
    auto editing = screen->begin();
    fb::Statement(*editing, c.screen).execute();
    EXPECT_EQ(records.SaveTokens(Owed("tok-1")), TSettingsWrite::Held);
    ASSERT_TRUE(records.KeepTokensOwed(Owed("tok-1")));
    ASSERT_TRUE(records.KeepTokensOwed(Owed("tok-2")));
    EXPECT_EQ(count("select count(*) from ORV_TOKENS_DEVIDOS"), 1);
    TTokensOwed owed = records.MoveTokensOwed(3, 4);
    EXPECT_EQ(owed.State, TTokensOwed::Held);
    ASSERT_TRUE(owed.Tokens);
    EXPECT_EQ(owed.Tokens->AccessToken.Reveal() + "|" + owed.Tokens->RefreshToken.Reveal(), "tok-2|ref-tok-2");
    EXPECT_EQ(text(rowTokens), "tok-old|");

    editing->commit();
    owed = records.MoveTokensOwed(3, 4);
    EXPECT_EQ(owed.State, c.state);
    EXPECT_EQ(owed.Tokens.has_value(), c.state == TTokensOwed::Moved);
    EXPECT_EQ(text(rowTokens), c.row);
    EXPECT_EQ(count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
    EXPECT_EQ(records.MoveTokensOwed(3, 4).State, TTokensOwed::None);
  }
  run("update INTEGRACAO_REST set ACCESS_TOKEN = 'tok-old', REFRESH_TOKEN = null where FILIAL = 3");
  ASSERT_TRUE(records.KeepTokensOwed(Owed("tok-1")));
  EXPECT_EQ(records.SaveTokens(Owed("tok-3")), TSettingsWrite::Written);
  EXPECT_EQ(count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
}

TEST_F(IntegrationRecordsDb, QuoteSavingWritesTheLinkAndThePaymentLineOnce) {
  run("delete from INTEGRACAO_PEDIDOS; delete from ORCAMENTO_FORMAS_PGTOS;");
  TQuoteSavingDb saving;
  std::string why;
  conn_->StartTransaction();
  EXPECT_TRUE(TQuoteSavingDb::WriteOrderLink(*conn_, 12, {77, 4}, why)) << why;
  EXPECT_TRUE(TQuoteSavingDb::WriteOrderLink(*conn_, 12, {78, 4}, why)) << why;  // matched on LANCAMENTO + MOVIMENTO
  conn_->Commit();
  EXPECT_EQ(text("select LANCAMENTO || '|' || ID || '|' || SYNC_STATUS || '|' || ENVIRONMENT from INTEGRACAO_PEDIDOS"),
            "12|78|0|4");
  EXPECT_TRUE(saving.SavePaymentLine(12, "pay-1", "card", "tid-1", "nsu-1", 3));
  EXPECT_TRUE(saving.SavePaymentLine(12, "pay-1", "card", "tid-1", "nsu-2", 3));
  EXPECT_EQ(count("select count(*) from ORCAMENTO_FORMAS_PGTOS where ORCAMENTO = 12 and PAGAMENTO_NSU = 'nsu-2'"), 1);
  EXPECT_EQ(count("select count(*) from ORCAMENTO_FORMAS_PGTOS"), 1);
  EXPECT_EQ(saving.OrderOfQuote(0), 0);
  EXPECT_EQ(saving.OrderOfQuote(std::int64_t{1} << 40), 0);  // no 32-bit quote id
}

TEST_F(IntegrationRecordsDb, QuoteLookupsFindTheOrderAndTheMappedStatus) {
  run(R"(
delete from PEDIDO;
delete from ORCAMENTO;
delete from INTEGRACAO_ORCAMENTO_STATUS;
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (100, 1, 'PED-1');
insert into ORCAMENTO (CODIGO, FILIAL, DOCUMENTO) values (101, 1, 'PED-2');
insert into PEDIDO (CODIGO, NUM_OC) values (500, 100);
insert into INTEGRACAO_ORCAMENTO_STATUS values (1, 4, 'paid', 3);
)");
  TQuoteSavingDb saving;
  EXPECT_EQ(saving.OrderOfQuote(100), 500);
  EXPECT_EQ(saving.OrderOfQuote(101), 0);
  EXPECT_EQ(saving.QuoteStatusOf(1, 4, "paid"), 3);
  EXPECT_EQ(saving.QuoteStatusOf(1, 5, "paid"), 0);
}

// A lookup whose read fails says so rather than answering "none".
class QuoteSavingDbBroken : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase("drop table INTEGRACAO_ORCAMENTO_STATUS;\ndrop table PEDIDO;\n"); }
  static void TearDownTestSuite() { StopDatabase(); }
};

TEST_F(QuoteSavingDbBroken, AFailedReadThrows) {
  TQuoteSavingDb saving;
  EXPECT_THROW(saving.QuoteStatusOf(1, 4, "paid"), std::runtime_error);
  EXPECT_THROW(saving.OrderOfQuote(100), std::runtime_error);
}

}  // namespace
}  // namespace orv

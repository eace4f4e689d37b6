// The integration log (MAGENTO_LOGS) and the settings table (INTEGRACAO_REST)
// with its query: statements word for word, then against the database.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "date_time.h"
#include "dml_integracao_rest.h"
#include "dml_magento_logs.h"
#include "integration_db_test.h"
#include "queries/qry_integration_api.h"

namespace orv {
namespace {

using Lines = std::vector<std::string>;

// One database serves the whole suite, so rows left by one test are still there for the next. Each
// test that touches the tables therefore begins by emptying them, either with a delete or through
// the deletes at the head of kSettingsRows, and none depends on the order the tests run in. The
// two statement tests only compare text and run nothing.
class IntegrationSettings : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(""); }
  static void TearDownTestSuite() { StopDatabase(); }
};

// ---------------------------------------------------------------------------
// MAGENTO_LOGS

TOrvDMLMagentoLogsValues logRow() {
  // The texts are chosen to go through the conversions at once: TIPO is too long, CODIGO holds an
  // apostrophe, INTEGRACAO is only blanks and MENSAGEM has blanks at both ends. The expected
  // insert below depends on these exact values.
  TOrvDMLMagentoLogsValues v;
  v.SetFILIAL(2);
  v.SetDATA_REGISTRO(EncodeDateTime(2025, 3, 4, 10, 11, 12));
  v.SetTIPO("PEDIDOS-TRAY");  // cut to 10
  v.SetCODIGO("ORC 1'2");
  v.SetINTEGRACAO("  ");
  v.SetSTATUS(1);
  v.SetMENSAGEM("  MessageRet: ok  ");
  v.SetPLATAFORMA(7);
  return v;
}

TEST_F(IntegrationSettings, LogStatementsCarryTheCutAndTrimmedTexts) {
  TOrvDMLMagentoLogs dml;
  const auto v = logRow();
  // The getters already return the shortened and trimmed texts before any statement is built, so
  // the change belongs to the values object and not to InsertSQL.
  EXPECT_EQ(v.TIPO(), "PEDIDOS-TR");
  EXPECT_EQ(v.MENSAGEM(), "MessageRet: ok");
  // Statements come as a list with one element per line, and the commas and closing parentheses
  // are part of the elements. The apostrophe in CODIGO comes out doubled, the blank INTEGRACAO as
  // null without quotes, and the date as day.month.year.
  EXPECT_EQ(dml.InsertSQL(v, false),
            (Lines{"insert into MAGENTO_LOGS(", "FILIAL,", "DATA_REGISTRO,", "TIPO,", "CODIGO,", "INTEGRACAO,",
                   "STATUS,", "MENSAGEM,", "PLATAFORMA)", "values(", "2,", "'04.03.2025 10:11:12',", "'PEDIDOS-TR',",
                   "'ORC 1''2',", "null,", "1,", "'MessageRet: ok',", "7)"}));
  // asked for as update-or-insert, the log has no key to match on
  EXPECT_EQ(dml.InsertSQL(v, true).front(), "update or insert into MAGENTO_LOGS(");
  // The statement still ends with the last value: no matching line follows it, whereas the
  // settings table adds one for its key.
  EXPECT_EQ(dml.InsertSQL(v, true).back(), "7)");
  // The select has no where line although v is filled, so it addresses the whole table. The
  // database test below must cut the table down to one row before it can say which row a read
  // returns.
  EXPECT_EQ(dml.SelectSQL(v), (Lines{"select", "FILIAL", ",DATA_REGISTRO", ",TIPO", ",CODIGO", ",INTEGRACAO", ",STATUS",
                                     ",MENSAGEM", ",PLATAFORMA", "from MAGENTO_LOGS"}));
}

TEST_F(IntegrationSettings, LogRowsAreWrittenCutTrimmedAndWithLongMessagesWhole) {
  run("delete from MAGENTO_LOGS;");
  // The first four texts go in through the setters, and the four want texts are what the database
  // must hold afterwards, in the same order.
  struct Case {
    const char* what;
    std::string tipo, codigo, integracao, mensagem;
    std::string wantTipo, wantCodigo, wantIntegracao, wantMensagem;  // "<null>" for null
  };
  // 130 characters against a column text that is kept to 100, so the expected value is the first
  // 100.
  const std::string longCode(130, 'C');
  // 10 + 100000 + 4 = 100014 characters. The closing word makes a lost tail visible, which a run
  // of equal characters alone would show only by its length.
  const std::string longMessage = "Resposta: " + std::string(100000, 'x') + " fim";
  // The last case fixes the order of the two steps. "ESTO      X" has 11 characters; cutting to 10
  // drops the X and leaves trailing blanks, which the trim then removes, giving "ESTO". Trimming
  // first would find nothing at the ends, and the cut would leave the blanks in place.
  const Case cases[] = {
      {"cut", "PRODUTOSXYZ", longCode, std::string(101, 'I') + "Z", "m", "PRODUTOSXY", longCode.substr(0, 100),
       std::string(100, 'I'), "m"},
      {"blank", "JSON", "", "   ", "   ", "JSON", "<null>", "<null>", "<null>"},
      {"quotes", "LOGI", "d'agua", "O'Brien", " it's  ", "LOGI", "d'agua", "O'Brien", "it's"},
      {"long message", "PEDI", "1", "2", longMessage, "PEDI", "1", "2", longMessage},
      {"cut then trimmed", "ESTO      X", "1", "2", "m", "ESTO", "1", "2", "m"},
  };
  // Numbers the cases from 1 and becomes each row's FILIAL, which is how the row is found again.
  // Moving or adding a case before "quotes" changes its number, and the read after the loop counts
  // on it being 3.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOrvDMLMagentoLogsValues v;
    v.SetFILIAL(++n);
    v.SetDATA_REGISTRO(EncodeDateTime(2025, 3, 4, 10, 0, 0));
    v.SetTIPO(c.tipo);
    v.SetCODIGO(c.codigo);
    v.SetINTEGRACAO(c.integracao);
    v.SetSTATUS(0);
    v.SetMENSAGEM(c.mensagem);
    v.SetPLATAFORMA(3);
    TOrvDMLMagentoLogs dml;
    // Stops the test at once on failure, since the column checks below would otherwise look for a
    // row that was never written.
    ASSERT_TRUE(dml.Insert(v, false)) << dml.MessageResult();
    const std::string where = " from MAGENTO_LOGS where FILIAL = " + std::to_string(n);
    // The coalesce turns a null into a visible marker, so a null cannot be mistaken for an empty
    // text. The "blank" case needs this: both "" and "   " must arrive as null.
    auto col = [&](const char* name) { return text(std::string("select coalesce(") + name + ", '<null>')" + where); };
    EXPECT_EQ(col("TIPO"), c.wantTipo);
    EXPECT_EQ(col("CODIGO"), c.wantCodigo);
    EXPECT_EQ(col("INTEGRACAO"), c.wantIntegracao);
    EXPECT_EQ(col("MENSAGEM"), c.wantMensagem);
    EXPECT_EQ(count("select PLATAFORMA" + where), 3);
  }
  // the read of the first row gives every column back through the setters
  run("delete from MAGENTO_LOGS where FILIAL <> 3;");
  TOrvDMLMagentoLogsValues back;
  TOrvDMLMagentoLogs dml;
  // No key is set on the values object, because the log's select would not use one. The row found
  // is the "quotes" case, the only one the delete above leaves.
  ASSERT_TRUE(dml.Select(back)) << dml.MessageResult();
  EXPECT_EQ(back.FILIAL(), 3);
  EXPECT_EQ(back.DATA_REGISTRO(), EncodeDateTime(2025, 3, 4, 10, 0, 0));
  EXPECT_EQ(back.TIPO(), "LOGI");
  EXPECT_EQ(back.INTEGRACAO(), "O'Brien");
  EXPECT_EQ(back.MENSAGEM(), "it's");
  EXPECT_EQ(back.PLATAFORMA(), 3);
  run("delete from MAGENTO_LOGS;");
  // With the table empty, Select reports false: finding no row counts as no success, so callers
  // can't take false to mean only a database error.
  EXPECT_FALSE(dml.Select(back));
}

// ---------------------------------------------------------------------------
// INTEGRACAO_REST

TOrvDMLIntegracaoRestValues settingsRow() {
  // Seven columns are left unset on purpose, among them BASE_URL_IMAGES, CODE_APP and ORDER_SYNC,
  // so that the statements show null for them. Numbers set to 0 are different: CATEGORIA_PRE_VENDA
  // is written as 0, not null.
  TOrvDMLIntegracaoRestValues v;
  v.SetFILIAL(1);
  v.SetENVIRONMENT(4);
  v.SetACTIVE(1);
  v.SetBASE_URL("https://api.loja.example");
  v.SetRESOURCE_URI("/web_api");
  v.SetCONSUMER_KEY("chave");
  // The apostrophe shows that secrets are escaped like other texts when they go into a statement.
  v.SetCONSUMER_SECRET(SecretText("s3cr'et"));
  v.SetAUTHENTICATION(2);
  v.SetDATA_UPDATE(EncodeDateTime(2025, 5, 6, 7, 8, 9));
  v.SetTABELA_PRECOS(3);
  v.SetCATEGORIA_PRE_VENDA(0);
  v.SetMOVIMENTO(1);
  v.SetCLASSIFICA("ECOMMERCE-01");  // cut to 10
  v.SetACCESS_TOKEN(SecretText("tok-A"));
  // An empty secret is written as null, just like a column that was never set.
  v.SetREFRESH_TOKEN(SecretText(""));
  v.SetEXPIRATION_ACCESS_TOKEN(EncodeDateTime(2025, 5, 7, 0, 0, 0));
  v.SetSTORE_ID("391250");
  v.SetORDER_STATUS("a pagar,pago");
  v.SetSYNC_TRIBUTOS(0);
  v.SetSLEEP(250);
  v.SetSYNC_PRODUCTS(1);
  v.SetSYNC_INVENTORY(2);
  v.SetSYNC_PRICESLIST(0);
  v.SetSYNC_SALESORDER(1);
  v.SetSYNC_TIME_START("08:00:00");
  v.SetSYNC_TIME_END("22:30:00");
  v.SetSYNC_PRODUCT_STOREID(1);
  // A negative number has to pass through unchanged; as the last column it also closes the value
  // list, as "-1)".
  v.SetSYNC_INVENTORY_STOREID(-1);
  return v;
}

TEST_F(IntegrationSettings, SettingsStatementsWriteEveryColumnByKey) {
  TOrvDMLIntegracaoRest dml;
  const auto v = settingsRow();
  // One entry for each of the 35 columns, in the same order as the column list below. The update
  // check pairs the two lists by position, so a new column has to go into both at the same place.
  const Lines values = {"1,",
                        "4,",
                        "1,",
                        "'https://api.loja.example',",
                        "'/web_api',",
                        "'chave',",
                        "'s3cr''et',",
                        "2,",
                        "'06.05.2025 07:08:09',",
                        "3,",
                        "0,",
                        "null,",
                        "null,",
                        "1,",
                        "'ECOMMERCE-',",
                        "null,",
                        "'tok-A',",
                        "null,",
                        "'07.05.2025 00:00:00',",
                        "null,",
                        "null,",
                        "null,",
                        "'391250',",
                        "'a pagar,pago',",
                        "null,",
                        "0,",
                        "250,",
                        "1,",
                        "2,",
                        "0,",
                        "1,",
                        "'08:00:00',",
                        "'22:30:00',",
                        "1,",
                        "-1)"};
  const Lines columns = {"FILIAL,",
                         "ENVIRONMENT,",
                         "ACTIVE,",
                         "BASE_URL,",
                         "RESOURCE_URI,",
                         "CONSUMER_KEY,",
                         "CONSUMER_SECRET,",
                         "AUTHENTICATION,",
                         "DATA_UPDATE,",
                         "TABELA_PRECOS,",
                         "CATEGORIA_PRE_VENDA,",
                         "BASE_URL_IMAGES,",
                         "PATH_LOCAL_IMAGES,",
                         "MOVIMENTO,",
                         "CLASSIFICA,",
                         "CODE_APP,",
                         "ACCESS_TOKEN,",
                         "REFRESH_TOKEN,",
                         "EXPIRATION_ACCESS_TOKEN,",
                         "EXPIRATION_REFRESH_TOKEN,",
                         "DATE_ACTIVATED,",
                         "API_HOST,",
                         "STORE_ID,",
                         "ORDER_STATUS,",
                         "ORDER_SYNC,",
                         "SYNC_TRIBUTOS,",
                         "SLEEP,",
                         "SYNC_PRODUCTS,",
                         "SYNC_INVENTORY,",
                         "SYNC_PRICESLIST,",
                         "SYNC_SALESORDER,",
                         "SYNC_TIME_START,",
                         "SYNC_TIME_END,",
                         "SYNC_PRODUCT_STOREID,",
                         "SYNC_INVENTORY_STOREID)"};
  // The two forms differ only in their first and last lines. The plain insert still ends with an
  // empty line where the other has its matching clause, so both lists have the same length.
  for (bool upsert : {false, true}) {
    Lines expected = {upsert ? "update or insert into INTEGRACAO_REST(" : "insert into INTEGRACAO_REST("};
    expected.insert(expected.end(), columns.begin(), columns.end());
    expected.push_back("values(");
    expected.insert(expected.end(), values.begin(), values.end());
    expected.push_back(upsert ? "matching(FILIAL, ENVIRONMENT)" : "");
    EXPECT_EQ(dml.InsertSQL(v, upsert), expected) << upsert;
  }
  Lines update = {"update INTEGRACAO_REST set"};
  // Derives the update from the insert's lists by dropping the last character of each entry, a
  // comma or, at the end, the parenthesis. "FILIAL," and "1," become "FILIAL = 1"; every later
  // line starts with a comma instead, as in ",ENVIRONMENT = 4". The key columns are set too, to
  // the values the where lines ask for.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string name = columns[i].substr(0, columns[i].size() - 1);
    std::string value = values[i].substr(0, values[i].size() - 1);
    update.push_back((i ? "," : "") + name + " = " + value);
  }
  update.insert(update.end(), {"where FILIAL = 1", "and ENVIRONMENT = 4"});
  EXPECT_EQ(dml.UpdateSQL(v), update);
  EXPECT_EQ(dml.DeleteSQL(v), (Lines{"delete from INTEGRACAO_REST", "where FILIAL = 1", "and ENVIRONMENT = 4"}));
  // Element 0 is "select", 1 to 35 are the columns and the rest starts at 36. Adding a column
  // moves these positions. Unlike the log, this select is limited to the row's key.
  const Lines select = dml.SelectSQL(v);
  EXPECT_EQ(select.front(), "select");
  EXPECT_EQ(select[1], "FILIAL");
  EXPECT_EQ(select[35], ",SYNC_INVENTORY_STOREID");
  EXPECT_EQ((Lines{select.begin() + 36, select.end()}),
            (Lines{"from INTEGRACAO_REST", "where FILIAL = 1", "and ENVIRONMENT = 4"}));
}

TEST_F(IntegrationSettings, SettingsRowIsWrittenReadBackAndItsTokensStayHidden) {
  run("delete from INTEGRACAO_REST;");
  TOrvDMLIntegracaoRest dml;
  auto v = settingsRow();
  ASSERT_TRUE(dml.Insert(v, true)) << dml.MessageResult();
  ASSERT_TRUE(dml.Insert(v, true)) << dml.MessageResult();  // the same key again: rewritten
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST"), 1);
  // The apostrophe doubled in the statement is single again in the table, so the stored secret is
  // the one that was given.
  EXPECT_EQ(text("select CONSUMER_SECRET from INTEGRACAO_REST"), "s3cr'et");

  // a renewed token, and an empty one written as null
  v.SetACCESS_TOKEN(SecretText(""));
  // 5100 characters against the 5000 that are kept. The length is checked in the table and the
  // text again after the read.
  v.SetREFRESH_TOKEN(SecretText(std::string(5100, 'r')));
  ASSERT_TRUE(dml.Update(v)) << dml.MessageResult();
  EXPECT_EQ(count("select count(*) from INTEGRACAO_REST where ACCESS_TOKEN is null"), 1);
  EXPECT_EQ(count("select char_length(REFRESH_TOKEN) from INTEGRACAO_REST"), 5000);

  // Only the two key columns are filled, since the where lines are built from them; the other
  // values come from the row that is found.
  TOrvDMLIntegracaoRestValues back;
  back.SetFILIAL(1);
  back.SetENVIRONMENT(4);
  ASSERT_TRUE(dml.Select(back)) << dml.MessageResult();
  EXPECT_EQ(back.CONSUMER_SECRET().Reveal(), "s3cr'et");
  EXPECT_EQ(back.REFRESH_TOKEN().Reveal(), std::string(5000, 'r'));
  // The null written for the empty token reads back as an empty secret, so the two can't be told
  // apart after a read.
  EXPECT_TRUE(back.ACCESS_TOKEN().empty());
  // In this class the sync times are plain texts and come back as written, while the query class
  // further down turns the same columns into times of day.
  EXPECT_EQ(back.SYNC_TIME_END(), "22:30:00");
  EXPECT_EQ(back.DATA_UPDATE(), EncodeDateTime(2025, 5, 6, 7, 8, 9));
  std::ostringstream shown;
  shown << back.CONSUMER_SECRET() << back.REFRESH_TOKEN();
  // Sixteen asterisks stand for both secrets together, although one has 7 characters and the other
  // 5000, so streaming them gives away neither the text nor its length. Reveal is what the checks
  // above use to get the real text.
  EXPECT_EQ(shown.str(), "****************");

  ASSERT_TRUE(dml.Delete(v)) << dml.MessageResult();
  // The key in back is still set from the read above, so this asks for the very row just deleted.
  EXPECT_FALSE(dml.Select(back));
}

// ---------------------------------------------------------------------------
// TOrvQryIntegraAPI

const std::string kSelect48 =
    "select IR.FILIAL, IR.ENVIRONMENT, IR.ACTIVE, IR.BASE_URL, IR.RESOURCE_URI, IR.CONSUMER_KEY, IR.CONSUMER_SECRET, "
    "IR.AUTHENTICATION, IR.DATA_UPDATE, IR.TABELA_PRECOS, IR.CATEGORIA_PRE_VENDA, IE.ENVIROM_CLASS, "
    "IR.BASE_URL_IMAGES, IR.PATH_LOCAL_IMAGES, IR.MOVIMENTO, IR.CLASSIFICA, IR.CODE_APP, IR.ACCESS_TOKEN, "
    "IR.REFRESH_TOKEN, IR.EXPIRATION_ACCESS_TOKEN, IR.EXPIRATION_REFRESH_TOKEN, IR.DATE_ACTIVATED, IR.API_HOST, "
    "IR.STORE_ID, IR.ORDER_STATUS, IR.ORDER_SYNC, IR.SYNC_TRIBUTOS, IR.SLEEP, IR.SYNC_PRODUCTS, IR.SYNC_INVENTORY, "
    "IR.SYNC_PRICESLIST, IR.SYNC_SALESORDER, IR.SYNC_TIME_START, IR.SYNC_TIME_END, IR.SYNC_PRODUCT_STOREID, "
    "IR.SYNC_INVENTORY_STOREID, IR.SYNC_STOCK_MIN, IR.PATH_NFE_BASE, IR.SYNC_INVOICES, IE.ENVIROM_DESCR, "
    "FI.FANTASIA as FILIAL_FANTASIA, IR.SYNC_SHIPPING, IR.SYNC_WEBHOOK, IR.CODIGO_SEGMENTO, IR.CODIGO_LOJA, "
    "IR.SYNC_INVOICE_STOREID, IR.SYNC_ITEM_ORIGINAL, IR.SYNC_ITEM_URL_IMAGEM";

// Company 1 with environments 4 (every column set, flags 1) and 5 (flags 2,
// times that are no time), an inactive row, a row of an unknown environment
// and one of a company that does not exist.
const char* const kSettingsRows = R"(
delete from INTEGRACAO_REST;
delete from INTEGRACAO_ENVIROMENT;
delete from FILIAL;
insert into FILIAL (CODIGO, FANTASIA) values (1, '  LOJA CENTRO  ');
insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS, ENVIROM_DESCR) values (4, 'TrayCommerceRESTV1', ' Tray ');
insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS, ENVIROM_DESCR) values (5, 'WooCommerceRESTV2', 'Woo');
insert into INTEGRACAO_REST values (1, 4, 1, 'https://api.loja.example', '/web_api', 'chave', 'segredo', 2,
  '06.05.2025 07:08:09', 3, 9, 'https://img.example/', '/srv/img', 1, 'ECOM', 'app-1', 'tok-A', 'tok-R',
  '07.05.2025 01:02:03', '06.06.2025 00:00:00', '01.01.2024 12:00:00', 'api.example', '391250', 'pago,enviado',
  'faturado', 1, 250, 1, 1, 1, 1, '08:00:00', '22:30:15', 2, 3, 4, ' /nfe/base ', 1, 1, 1, 12, ' L01 ', 6, 1,
  ' https://img.example/u ');
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE, SYNC_TRIBUTOS, SYNC_PRODUCTS, SYNC_INVENTORY,
  SYNC_PRICESLIST, SYNC_SALESORDER, SYNC_INVOICES, SYNC_SHIPPING, SYNC_WEBHOOK, SYNC_ITEM_ORIGINAL,
  SYNC_TIME_START, SYNC_TIME_END)
  values (1, 5, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 'agora', '25:00:00');
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE) values (1, 6, 1);
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE) values (2, 4, 0);
insert into INTEGRACAO_REST (FILIAL, ENVIRONMENT, ACTIVE) values (3, 5, 1);
)";

TEST_F(IntegrationSettings, ActiveSettingsByCompanyAndEnvironment) {
  run(kSettingsRows);
  // The filters are the lines expected between the where and the order by, and the rows are the
  // FILIAL and ENVIRONMENT pairs in the order they must arrive.
  struct Case {
    std::int32_t filial, environment;
    Lines filters;
    std::vector<std::pair<int, int>> rows;
  };
  // A filter line appears only for a positive number, so 0 and -1 both mean no restriction. Of the
  // five rows, (1, 6) never shows because the inner join finds no environment 6, and (2, 4)
  // because it is inactive; (3, 5) stays, as its missing company is only left joined.
  const Case cases[] = {
      {0, 0, {}, {{1, 4}, {1, 5}, {3, 5}}},
      {1, 0, {"and IR.FILIAL = 1"}, {{1, 4}, {1, 5}}},
      {0, 5, {"and IR.ENVIRONMENT = 5"}, {{1, 5}, {3, 5}}},
      {2, 4, {"and IR.FILIAL = 2", "and IR.ENVIRONMENT = 4"}, {}},
      {-1, -1, {}, {{1, 4}, {1, 5}, {3, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.filial) + "/" + std::to_string(c.environment));
    auto q = query<TOrvQryIntegraAPI>();
    q->SetFILIAL(c.filial);
    q->SetENVIRONMENT(c.environment);
    // Open tells whether rows were found, so the 2/4 case must give false although its statement
    // is valid.
    EXPECT_EQ(q->Open(), !c.rows.empty()) << q->MessageResult();
    Lines expected = {kSelect48, "from INTEGRACAO_REST IR",
                      "inner join INTEGRACAO_ENVIROMENT IE on (IE.ENVIROM_ID = IR.ENVIRONMENT)",
                      "left join FILIAL FI on (IR.FILIAL = FI.CODIGO)", "where IR.ACTIVE = 1"};
    expected.insert(expected.end(), c.filters.begin(), c.filters.end());
    expected.push_back("order by IR.FILIAL, IR.ENVIRONMENT");
    EXPECT_EQ(q->SQL(), expected);
    std::vector<std::pair<int, int>> rows;
    // Calls the function once per row, starting with the first, and the getters read whichever row
    // is current at that moment. For the case without rows it must not be called at all.
    q->Next([&] { rows.emplace_back(q->GetFILIAL(), q->GetENVIRONMENT()); });
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(IntegrationSettings, SettingsReadEveryColumnFlagsOnlyOnOneAndTimesOfDay) {
  run(kSettingsRows);
  auto q = query<TOrvQryIntegraAPI>();
  // The environment is left open, so the query holds both rows of company 1. The order by puts
  // environment 4 first, and the checks up to the flags read that row.
  q->SetFILIAL(1);
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  EXPECT_EQ(q->DataSet().FieldCount(), 48u);
  EXPECT_EQ(q->GetFILIAL(), 1);
  EXPECT_EQ(q->GetENVIRONMENT(), 4);
  EXPECT_EQ(q->GetACTIVE(), 1);
  EXPECT_EQ(q->GetBASE_URL(), "https://api.loja.example");
  EXPECT_EQ(q->GetRESOURCE_URI(), "/web_api");
  EXPECT_EQ(q->GetCONSUMER_KEY(), "chave");
  EXPECT_EQ(q->GetCONSUMER_SECRET().Reveal(), "segredo");
  EXPECT_EQ(q->GetAUTHENTICATION(), 2);
  EXPECT_EQ(q->GetDATA_UPDATE(), EncodeDateTime(2025, 5, 6, 7, 8, 9));
  EXPECT_EQ(q->GetTABELA_PRECOS(), 3);
  EXPECT_EQ(q->GetCATEGORIA_PRE_VENDA(), 9);
  EXPECT_EQ(q->GetENVIROM_CLASS(), "TrayCommerceRESTV1");
  EXPECT_EQ(q->GetBASE_URL_IMAGES(), "https://img.example/");
  EXPECT_EQ(q->GetPATH_LOCAL_IMAGES(), "/srv/img");
  EXPECT_EQ(q->GetMOVIMENTO(), 1);
  EXPECT_EQ(q->GetCLASSIFICA(), "ECOM");
  EXPECT_EQ(q->GetCODE_APP(), "app-1");
  EXPECT_EQ(q->GetACCESS_TOKEN().Reveal(), "tok-A");
  EXPECT_EQ(q->GetREFRESH_TOKEN().Reveal(), "tok-R");
  EXPECT_EQ(q->GetEXPIRATION_ACCESS_TOKEN(), EncodeDateTime(2025, 5, 7, 1, 2, 3));
  EXPECT_EQ(q->GetEXPIRATION_REFRESH_TOKEN(), EncodeDateTime(2025, 6, 6, 0, 0, 0));
  EXPECT_EQ(q->GetDATE_ACTIVATED(), EncodeDateTime(2024, 1, 1, 12, 0, 0));
  EXPECT_EQ(q->GetAPI_HOST(), "api.example");
  EXPECT_EQ(q->GetSTORE_ID(), "391250");
  EXPECT_EQ(q->GetORDER_STATUS(), "pago,enviado");
  EXPECT_EQ(q->GetORDER_SYNC(), "faturado");
  EXPECT_EQ(q->GetSLEEP(), 250);
  // The column holds the text '08:00:00'; the getter gives it as a time of day without a date.
  EXPECT_EQ(q->GetSYNC_TIME_START(), EncodeTime(8, 0, 0, 0));
  EXPECT_EQ(q->GetSYNC_TIME_END(), EncodeTime(22, 30, 15, 0));
  EXPECT_EQ(q->GetSYNC_PRODUCT_STOREID(), 2);
  EXPECT_EQ(q->GetSYNC_INVENTORY_STOREID(), 3);
  EXPECT_EQ(q->GetSYNC_STOCK_MIN(), 4);
  // Stored with a blank at each end and expected without them. ENVIROM_DESCR, FILIAL_FANTASIA,
  // CODIGO_LOJA and SYNC_ITEM_URL_IMAGEM are padded in the same way in the rows above.
  EXPECT_EQ(q->GetPATH_NFE_BASE(), "/nfe/base");
  EXPECT_EQ(q->GetENVIROM_DESCR(), "Tray");
  EXPECT_EQ(q->GetFILIAL_FANTASIA(), "LOJA CENTRO");
  EXPECT_EQ(q->GetCODIGO_SEGMENTO(), 12);
  EXPECT_EQ(q->GetCODIGO_LOJA(), "L01");
  EXPECT_EQ(q->GetSYNC_INVOICE_STOREID(), 6);
  EXPECT_EQ(q->GetSYNC_ITEM_URL_IMAGEM(), "https://img.example/u");
  // Reads the flags from the current row each time it is called, so the same function serves both
  // rows once the data set has moved on.
  auto flags = [&] {
    return std::vector<bool>{q->GetSYNC_TRIBUTOS(),   q->GetSYNC_PRODUCTS(),   q->GetSYNC_INVENTORY(),
                             q->GetSYNC_PRICESLIST(), q->GetSYNC_SALESORDER(), q->GetSYNC_INVOICES(),
                             q->GetSYNC_SHIPPING(),   q->GetSYNC_WEBHOOK(),    q->GetSYNC_ITEM_ORIGINAL()};
  };
  EXPECT_EQ(flags(), std::vector<bool>(9, true));

  // flags of 2 are off; times that are no time read as midnight; nulls as 0 and empty
  q->DataSet().Next();
  // Makes sure the move reached the second row before its values are judged; on any other row the
  // checks below would mean nothing.
  ASSERT_EQ(q->GetENVIRONMENT(), 5);
  EXPECT_EQ(flags(), std::vector<bool>(9, false));
  // The stored text is 'agora', which is no time at all, while the end time '25:00:00' has the
  // right form but an hour out of range. Both give 0 instead of an error.
  EXPECT_EQ(q->GetSYNC_TIME_START(), 0);
  EXPECT_EQ(q->GetSYNC_TIME_END(), 0);
  EXPECT_EQ(q->GetSLEEP(), 0);
  EXPECT_EQ(q->GetDATA_UPDATE(), 0);
  EXPECT_TRUE(q->GetACCESS_TOKEN().empty());
  EXPECT_EQ(q->GetCODIGO_LOJA(), "");

  // a company without its FILIAL row comes with an empty trade name
  auto other = query<TOrvQryIntegraAPI>();
  // Company 3 has a settings row but none in FILIAL. The left join keeps it with a null name,
  // which the getter returns as an empty text, while the environment's class is still found.
  other->SetFILIAL(3);
  ASSERT_TRUE(other->Open()) << other->MessageResult();
  EXPECT_EQ(other->GetFILIAL_FANTASIA(), "");
  EXPECT_EQ(other->GetENVIROM_CLASS(), "WooCommerceRESTV2");
}

}  // namespace
}  // namespace orv

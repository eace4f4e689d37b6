// The calendar, call, authorisation, import-map, dictionary, postal-code,
// country, coordinate and uMov.me staging tables: what their definitions give
// beyond the shape every table class shares.
#include <gtest/gtest.h>

#include <algorithm>

#include "tables/register_tables.h"
#include "tables/system/agenda_movimento.h"
#include "tables/system/chamadas.h"
#include "tables/system/chamadas_bkp.h"
#include "tables/system/excel.h"
#include "tables/system/paises.h"
#include "tables/system/umovme_geocoordenadas.h"
#include "tables/test_schema.h"
#include "table_test_support.h"
#include "default_params.h"
#include "raw_query.h"
#include "table_probe.h"

namespace orv {
namespace {

using namespace test::msg;


// The tables' DDL followed by whatever else a test needs.
std::string schema(const std::vector<std::string_view>& tables, std::string_view extra = {}) {
  // The extra script goes last, because its ALTER TABLE and INSERT statements need the tables that
  // the DDL before it creates.
  return test::SchemaOf(tables) + std::string(extra);
}

// Sets a column by its name through its text form.
void SystemRegistersSetColumn(TOrvSrvDbaTable& t, std::string_view column, std::string_view text) {
  const auto& columns = t.definition().columns;
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.name == column; });
  // A fatal assertion returns from this helper only, so after an unknown column the calling test
  // goes on with that column unset and may fail again further down.
  ASSERT_NE(it, columns.end()) << column;
  t.setStrAt(static_cast<std::size_t>(it - columns.begin()), text);
}

// A foreign key, declared under the name the definition tests, refused by the
// database; Firebird keeps names of at most 31 characters, so the cut names
// are the ones it reports.
struct SystemRegistersForeignKeyCase {
  const char* name;  // test name
  std::vector<std::string_view> tables;
  const char* extra;  // referenced stand-ins and the constraint
  const char* className;
  std::vector<std::pair<const char*, const char*>> values;
  bool remove;  // Delete instead of Insert
  std::string message;
};

void PrintTo(const SystemRegistersForeignKeyCase& c, std::ostream* os) { *os << c.name; }

class ForeignKeyTest : public ::testing::TestWithParam<SystemRegistersForeignKeyCase> {};

// The table object is made by class name and given no connection, so the default parameters have
// to point at the case's database before Insert or Delete is called. The database itself must
// refuse the row; the message checked is what the table class makes of that refusal.
TEST_P(ForeignKeyTest, TheDatabasesRefusalGivesTheTablesMessage) {
  const SystemRegistersForeignKeyCase& c = GetParam();
  test::TestDatabase db(schema(c.tables, c.extra));
  test::DefaultParamsScope defaults(db.params());
  RegisterTableClasses();
  auto t = TableClasses().Create(c.className);
  ASSERT_NE(t, nullptr);
  for (const auto& [column, value] : c.values) SystemRegistersSetColumn(*t, column, value);
  EXPECT_FALSE(c.remove ? t->Delete() : t->Insert());
  EXPECT_EQ(t->GetMensagem(), c.message);
}

// A refused insert names a parent that does not exist, such as AGENDA 99 with an empty AGENDA
// table; the one delete goes for AGENDA 7 while a movement still refers to it. The first case
// expects the label Agenda in quotes, the ones built with ForeignOf the column name. The cut names
// must stay exactly as they are: FK_AUTORIZACOES_USUARIO_AUTORIZ, for example, is 31 characters
// long.
const SystemRegistersForeignKeyCase kSystemRegistersForeignKeys[] = {
    {"AgendaMovimentoNamesTheCalendar",
     {"AGENDA", "AGENDA_MOVIMENTO"},
     "ALTER TABLE AGENDA_MOVIMENTO ADD CONSTRAINT FK_AGENDA_MOVIMENTO_AGENDA FOREIGN KEY (AGENDA) REFERENCES AGENDA;",
     "TOrvSrvDbaAgendaMovimento",
     {{"MOVIMENTO", "ORC"}, {"LANCAMENTO", "10"}, {"AGENDA", "99"}},
     false,
     "\"Agenda\" não cadastrado(a) e/ou informado(a)!"},
    {"AgendaCampaign",
     {"AGENDA"},
     "CREATE TABLE CAMPANHA (CODIGO INTEGER NOT NULL PRIMARY KEY);"
     "ALTER TABLE AGENDA ADD CONSTRAINT FK_AGENDA_CAMPANHA FOREIGN KEY (CAMPANHA) REFERENCES CAMPANHA;",
     "TOrvSrvDbaAgenda",
     {{"CODIGO", "1"}, {"CAMPANHA", "5"}},
     false,
     test::ForeignOf("CAMPANHA")},
    // a key the calendar does not test keeps the linked-record message
    {"AgendaStillLinkedFromAMovement",
     {"AGENDA", "AGENDA_MOVIMENTO"},
     "ALTER TABLE AGENDA_MOVIMENTO ADD CONSTRAINT FK_AGENDA_MOVIMENTO_AGENDA FOREIGN KEY (AGENDA) REFERENCES AGENDA;"
     "INSERT INTO AGENDA (CODIGO) VALUES (7);"
     "INSERT INTO AGENDA_MOVIMENTO (MOVIMENTO, LANCAMENTO, AGENDA) VALUES ('ORC', 1, 7);",
     "TOrvSrvDbaAgenda",
     {{"CODIGO", "7"}},
     true,
     "AGENDA. Registro Vinculado(a)."},
    {"AutorizacoesUserCutAt31",
     {"AUTORIZACOES"},
     "CREATE TABLE USUARIOS (CODIGO INTEGER NOT NULL PRIMARY KEY);"
     "ALTER TABLE AUTORIZACOES ADD CONSTRAINT FK_AUTORIZACOES_USUARIO_AUTORIZ"
     " FOREIGN KEY (CODIGO_USUARIO_AUTORIZACAO) REFERENCES USUARIOS;",
     "TOrvSrvDbaAutorizacoes",
     {{"AUTORIZACAO", "1"}, {"CODIGO_USUARIO_AUTORIZACAO", "3"}},
     false,
     test::ForeignOf("CODIGO_USUARIO_AUTORIZACAO")},
    {"AutorizacoesCnabAuthorisationCutAt31",
     {"AUTORIZACOES", "AUTORIZACOES_CNAB"},
     "ALTER TABLE AUTORIZACOES_CNAB ADD CONSTRAINT FK_AUTORIZACOES_CNAB_AUTORIZACA"
     " FOREIGN KEY (AUTORIZACAO) REFERENCES AUTORIZACOES;",
     "TOrvSrvDbaAutorizacoesCnab",
     {{"AUTORIZACAO", "4"}, {"NOME_ARQUIVO", "CB0401.REM"}},
     false,
     test::ForeignOf("AUTORIZACAO")},
    {"AutorizacoesCnabAccountCutAt31",
     {"AUTORIZACOES_CNAB"},
     "CREATE TABLE CONTAS (CODIGO INTEGER NOT NULL PRIMARY KEY);"
     "ALTER TABLE AUTORIZACOES_CNAB ADD CONSTRAINT FK_AUTORIZACOES_CNAB_CONTA_BAIX"
     " FOREIGN KEY (CONTA_BAIXA) REFERENCES CONTAS;",
     "TOrvSrvDbaAutorizacoesCnab",
     {{"AUTORIZACAO", "4"}, {"CONTA_BAIXA", "12"}},
     false,
     test::ForeignOf("CONTA_BAIXA")},
    {"GeocoordCidadesCoordinateCutAt31",
     {"GEOCOORDENADAS", "GEOCOORD_CIDADES"},
     "ALTER TABLE GEOCOORD_CIDADES ADD CONSTRAINT FK_GEOCOORD_CIDADES_GEOCOORDENA"
     " FOREIGN KEY (GEOCOORDENADA) REFERENCES GEOCOORDENADAS;",
     "TOrvSrvDbaGeocoordCidades",
     {{"CODIGO_CIDADE", "4314902"}, {"GEOCOORDENADA", "8"}},
     false,
     test::ForeignOf("GEOCOORDENADA")},
    {"GeocoordCidadesCity",
     {"CEP", "GEOCOORD_CIDADES"},
     "ALTER TABLE GEOCOORD_CIDADES ADD CONSTRAINT FK_GEOCOORD_CIDADES_CIDADE"
     " FOREIGN KEY (CODIGO_CIDADE) REFERENCES CEP;",
     "TOrvSrvDbaGeocoordCidades",
     {{"CODIGO_CIDADE", "4314902"}, {"GEOCOORDENADA", "8"}},
     false,
     test::ForeignOf("CODIGO_CIDADE")},
    {"UmovmeGeocoordenadasHistory",
     {"UMOVME_ACTIVITYHISTORY", "UMOVME_GEOCOORDENADAS"},
     "ALTER TABLE UMOVME_GEOCOORDENADAS ADD CONSTRAINT FK_UMOVME_GEOCOORDENADAS_ACTHIS"
     " FOREIGN KEY (ACTIVITYHISTORY) REFERENCES UMOVME_ACTIVITYHISTORY;",
     "TOrvSrvDbaUmovmeGeocoordenadas",
     {{"IDENTIFICACAO", "31"}, {"ACTIVITYHISTORY", "5512"}},
     false,
     test::ForeignOf("ACTIVITYHISTORY")},
};

// The suffix becomes part of the test's full name, as in
// Tables/ForeignKeyTest.TheDatabasesRefusalGivesTheTablesMessage/AgendaCampaign, so a case name
// must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Tables, ForeignKeyTest, ::testing::ValuesIn(kSystemRegistersForeignKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// Feeds made-up violation texts straight to a definition's error handling, with no database. A
// constraint test matches when its name occurs anywhere in the text, so PK_EXCEL also catches
// PK_EXCEL_CAMPOS. CHAMADAS_CODIGO is not caught in CHAMADAS_BKP_CODIGO, since BKP_ stands between
// its two halves, and with no match the message is the whole text in upper case.
TEST(SystemRegistersTest, ConstraintNamesAreSearchedAsWritten) {
  const struct {
    const TableDef& def;
    const char* constraint;
    std::string message;
  } cases[] = {
      // the twins' key names do not contain each other
      {TOrvSrvDbaChamadas::Definition(), "CHAMADAS_CODIGO", kPrimary},
      {TOrvSrvDbaChamadas::Definition(), "CHAMADAS_BKP_CODIGO",
       "VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"CHAMADAS_BKP_CODIGO\" ON TABLE \"T\""},
      {TOrvSrvDbaChamadasBkp::Definition(), "CHAMADAS_BKP_CODIGO", kPrimary},
      {TOrvSrvDbaChamadasBkp::Definition(), "CHAMADAS_CODIGO",
       "VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"CHAMADAS_CODIGO\" ON TABLE \"T\""},
      // PK_EXCEL is part of PK_EXCEL_CAMPOS
      {TOrvSrvDbaExcel::Definition(), "PK_EXCEL_CAMPOS", kPrimary},
      {TOrvSrvDbaPaises::Definition(), "PK_PAISES", kPrimary},
      {TOrvSrvDbaPaises::Definition(), "INTEG_411", kUnique},
      {TOrvSrvDbaPaises::Definition(), "UN_PAISES_CODIGO_PAIS_BACEN", kUnique},
      // a lower-case name is another name
      {TOrvSrvDbaPaises::Definition(), "un_paises_codigo_pais_bacen",
       "VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"UN_PAISES_CODIGO_PAIS_BACEN\" ON TABLE \"T\""},
  };
  for (const auto& c : cases) {
    test::TableProbe p(c.def);
    // The constraint goes in as written and the search has to respect its case: the lower-case
    // name would match if the search ran on the upper-cased text.
    p.HandleError("violation of PRIMARY or UNIQUE KEY constraint \"" + std::string(c.constraint) + "\" on table \"T\"");
    EXPECT_EQ(p.GetMensagem(), c.message) << c.def.table << " " << c.constraint;
  }
}

// Each test gets a new database with one country, BRASIL, with code 1 and Bacen code 1058, and two
// unique constraints for another row to run into.
class PaisesTest : public ::testing::Test {
 protected:
  // INTEG_411 is a name the database gave; the column it covers is taken here to be the name
  test::TestDatabase db{
      schema({"PAISES"},
             "ALTER TABLE PAISES ADD CONSTRAINT UN_PAISES_CODIGO_PAIS_BACEN UNIQUE (CODIGO_PAIS_BACEN);"
             "ALTER TABLE PAISES ADD CONSTRAINT INTEG_411 UNIQUE (NOME_PAIS);"
             "INSERT INTO PAISES (CODIGO_PAIS, NOME_PAIS, DDI, CODIGO_PAIS_BACEN)"
             " VALUES (1, 'BRASIL', 55, 1058);")};
  // Declared after db because it is built from db's parameters; members are destroyed in reverse
  // order, so this scope ends before the database goes.
  test::DefaultParamsScope defaults{db.params()};
};

// Each attempt repeats exactly one value of the BRASIL row: first its Bacen code, then its name,
// then its primary key, so the message can come from one constraint alone. The text now comes from
// the database with the key value in it, so the unique messages quote the column, unlike the empty
// quotes in ConstraintNamesAreSearchedAsWritten.
TEST_F(PaisesTest, UniqueKeysGiveTheirMessage) {
  const struct {
    std::int32_t codigo;
    const char* nome;
    std::int32_t bacen;
    bool update;
    std::string message;
  } cases[] = {
      {2, "ARGENTINA", 1058, false, test::UniqueOf("CODIGO_PAIS_BACEN")},
      {2, "BRASIL", 639, false, test::UniqueOf("NOME_PAIS")},
      {1, "ARGENTINA", 639, false, kPrimary},
  };
  for (const auto& c : cases) {
    TOrvSrvDbaPaises p;
    p.SetCodigoPais(c.codigo);
    p.SetNomePais(c.nome);
    p.SetCodigoPaisBacen(c.bacen);
    EXPECT_FALSE(p.Insert()) << c.nome << " " << c.bacen;
    EXPECT_EQ(p.GetMensagem(), c.message) << c.nome << " " << c.bacen;
  }
  EXPECT_EQ(test::QueryInt(db, "select count(*) from PAISES"), 1);
}

TEST_F(PaisesTest, AnUpdateOntoAnotherCountrysBacenCodeFails) {
  db.run("INSERT INTO PAISES (CODIGO_PAIS, NOME_PAIS, DDI, CODIGO_PAIS_BACEN) VALUES (2, 'ARGENTINA', 54, 639);");
  TOrvSrvDbaPaises p;
  p.SetCodigoPais(2);
  // Loads the row first, so that the object differs from what is stored in the Bacen code alone
  // and the collision with BRASIL's 1058 is what stops the update.
  ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
  p.SetCodigoPaisBacen(1058);
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.GetMensagem(), test::UniqueOf("CODIGO_PAIS_BACEN"));
  EXPECT_EQ(test::QueryInt(db, "select CODIGO_PAIS_BACEN from PAISES where CODIGO_PAIS = 2"), 639);
}

class UmovmeGeocoordenadasTest : public ::testing::Test {
 protected:
  test::TestDatabase db{schema({"UMOVME_GEOCOORDENADAS"})};
  test::DefaultParamsScope defaults{db.params()};
};

// The key is a number handled as long double, with a text form of comma and six decimals. The
// cases take a 13-digit value too large for 32 bits, one with four decimals and a negative one,
// and follow each through setter, insert, select and delete.
TEST_F(UmovmeGeocoordenadasTest, ANumericKeyIsWrittenAndSelectedBackExactly) {
  const struct {
    const char* id;
    long double key;
    const char* text;
  } cases[] = {
      {"1234567890123", 1234567890123.0L, "1234567890123,000000"},
      {"98765,4321", 98765.4321L, "98765,432100"},
      {"-5", -5.0L, "-5,000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TOrvSrvDbaUmovmeGeocoordenadas w;
    w.SetIdentificacaoStr(c.id);
    EXPECT_EQ(w.GetIdentificacao(), c.key);
    w.SetLatitudeStr("-23,55");
    w.SetGpsStr("1");
    ASSERT_TRUE(w.Insert()) << w.GetMensagem();
    // Looks the row up by latitude rather than by key, so a key stored wrongly would be seen here
    // and not just fail to be found. This needs a single row with that latitude, which the Delete
    // at the end of each round provides.
    test::RawQuery raw(db, "select IDENTIFICACAO from UMOVME_GEOCOORDENADAS where LATITUDE = -23.55");
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.row().getDouble(0), static_cast<double>(c.key));

    TOrvSrvDbaUmovmeGeocoordenadas r;
    r.SetIdentificacaoStr(c.id);
    ASSERT_TRUE(r.Select(true)) << r.GetMensagem();
    EXPECT_EQ(r.GetIdentificacao(), c.key);
    EXPECT_EQ(r.GetIdentificacaoStr(), c.text);
    // Compared as long double: where that type is wider than double, a double merely widened would
    // differ from -23.55L.
    EXPECT_EQ(r.GetLatitude(), -23.55L);
    EXPECT_EQ(r.GetGps(), 1);
    ASSERT_TRUE(r.Delete()) << r.GetMensagem();
  }
}

// The number decides, not its spelling: 007 is 7, and -0 and +000 are both zero, so the second
// insert of each pair breaks the primary key. The rows are kept between rounds, so a new pair must
// stand for another number, and the final count is one row per pair.
TEST_F(UmovmeGeocoordenadasTest, IdsOfTheSameNumberAreOneKey) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"7", "007"}, {"-0", "+000"}};
  for (const auto& c : cases) {
    TOrvSrvDbaUmovmeGeocoordenadas g;
    g.SetIdentificacaoStr(c.first);
    ASSERT_TRUE(g.Insert()) << g.GetMensagem();
    g.SetIdentificacaoStr(c.second);
    EXPECT_FALSE(g.Insert()) << c.second;
    EXPECT_EQ(g.GetMensagem(), kPrimary) << c.second;
  }
  EXPECT_EQ(test::QueryInt(db, "select count(*) from UMOVME_GEOCOORDENADAS"), 2);
}

// AGENDA_MOVIMENTO's every column is a key: its Update is refused without a
// word to the database, so it even works with none to reach, where any
// statement sent fails as an error.
TEST(SystemRegistersTest, AgendaMovimentoUpdateIsNeverSent) {
  test::TempDir dir;
  fb::ConnectionParams params;
  params.database = dir.file("missing.fdb");
  test::DefaultParamsScope defaults(params);
  TOrvSrvDbaAgendaMovimento m;
  m.SetMovimento("ORC");
  m.SetLancamento(10);
  m.SetAgenda(3);
  // Starts as true so that the check below also fails when Update never assigns it.
  bool updated = true;
  EXPECT_NO_THROW(updated = m.Update());
  EXPECT_FALSE(updated);
  EXPECT_EQ(m.GetMensagem(),
            "Operação não permitida: todas as colunas da tabela AGENDA_MOVIMENTO fazem parte da chave primária.");
  // Delete does send a statement, and its error proves that the database really is out of reach.
  // Without this check, the test would say nothing about whether Update tried to connect.
  EXPECT_THROW(m.Delete(), fb::FbError);
}

}  // namespace
}  // namespace orv

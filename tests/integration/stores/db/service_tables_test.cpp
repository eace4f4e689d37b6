// The service's own tables as shipped (integration/stores/sql/service_tables.sql):
// read into one block per table, and what a database lacks of them named with
// the statements that mend it, on a database made before a column was added
// and on one without the table at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/service_tables.h"
#include "db/service_tables_db.h"
#include "domain_test_env.h"
#include "integration_db_test.h"
#include "service_tables_sql.h"

namespace orv {
namespace {

TEST(ServiceTables, TheShippedFileIsOneBlockATableWithItsIndexes) {
  const TServiceTable* record = FindServiceTable("ORV_PEDIDOS_GRAVADOS");
  ASSERT_NE(record, nullptr);
  std::vector<std::string> columns;
  for (const auto& c : record->Columns) columns.push_back(c.Name);
  EXPECT_EQ(columns, (std::vector<std::string>{"ORCAMENTO", "ENVIRONMENT", "DIGEST", "ITENS", "FRETE", "GRAVADO",
                                               "PEDIDO_ID", "CABECALHO", "ORC_CABECALHO", "ORC_ITENS", "ORC_FRETE",
                                               "ADOTADO", "ORC_FRETE_PARTE", "ORC_LINHAS", "STATUS_ID",
                                               "STATUS_DESCRICAO", "STATUS_DEVIDO", "STATUS_PROXIMA",
                                               "STATUS_RECUSA", "STATUS_ANTES", "ENDERECO_DEVIDO"}));
  EXPECT_EQ(record->Columns[2].Type, "varchar(64) not null");
  ASSERT_EQ(record->Statements.size(), 3u);
  EXPECT_EQ(record->Statements[0].rfind("create table ORV_PEDIDOS_GRAVADOS (", 0), 0u) << record->Statements[0];
  EXPECT_EQ(record->Statements[1],
            "create index ORV_PEDIDOS_GRAVADOS_PEDIDO on ORV_PEDIDOS_GRAVADOS (ENVIRONMENT, PEDIDO_ID);");
  ASSERT_EQ(record->Indexes.size(), 2u);
  EXPECT_EQ(record->Indexes[0].Name, "ORV_PEDIDOS_GRAVADOS_PEDIDO");
  EXPECT_EQ(record->Indexes[0].Statement, record->Statements[1]);
  EXPECT_EQ(record->Indexes[1].Statement,
            "create index ORV_PEDIDOS_GRAVADOS_DEVIDO on ORV_PEDIDOS_GRAVADOS (ENVIRONMENT, STATUS_DEVIDO, "
            "STATUS_PROXIMA);");
  // every table of the file is read (none between them lost)
  EXPECT_EQ(ServiceTables().size(), ParseServiceTables(kServiceTablesSql).size());
}

TEST(ServiceTables, AScriptOfOtherStatementsIsRefused) {
  const char* const cases[] = {
      "create index X on NADA (A);",                   // an index before its table
      "create table T (A integer);\ninsert into T values (1);",  // not a table's nor an index's
      "create table T (A integer)",                    // no ";"
      "create table T (primary key (A));",             // no column
  };
  for (const char* script : cases) EXPECT_THROW(ParseServiceTables(script), std::invalid_argument) << script;
  const auto tables = ParseServiceTables(
      "-- a note; with a semicolon\ncreate table T (\n  A integer not null, -- the key\n  B numeric(15, 2),\n"
      "  constraint PK_T primary key (A)\n);\ncreate unique index T_B on T (B);\n");
  ASSERT_EQ(tables.size(), 1u);
  ASSERT_EQ(tables[0].Columns.size(), 2u);
  EXPECT_EQ(tables[0].Columns[1].Name, "B");
  EXPECT_EQ(tables[0].Columns[1].Type, "numeric(15, 2)");
  EXPECT_EQ(tables[0].Statements.size(), 2u);
}

TEST(ServiceTables, AGapIsNamedWithTheStatementsThatMendIt) {
  const TServiceTable& record = *FindServiceTable("ORV_PEDIDOS_GRAVADOS");
  std::vector<std::string> old;  // the columns of the table's first release
  for (const char* c : {"ORCAMENTO", "ENVIRONMENT", "DIGEST", "ITENS", "FRETE", "GRAVADO", "PEDIDO_ID"}) old.push_back(c);
  std::vector<std::string> all;
  for (const auto& c : record.Columns) all.push_back(c.Name);

  auto gapsOf = [](std::vector<std::pair<std::string, std::vector<std::string>>> AFound) {
    std::vector<TServiceTableGap> out;
    for (auto& g : ServiceTableGaps(AFound))
      if (g.Table->Name == "ORV_PEDIDOS_GRAVADOS") out.push_back(g);
    return out;
  };
  EXPECT_TRUE(gapsOf({{"ORV_PEDIDOS_GRAVADOS", all}}).empty());
  const auto missing = gapsOf({});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].What(), "a tabela ORV_PEDIDOS_GRAVADOS");
  EXPECT_EQ(missing[0].Statements(), record.Statements);
  const auto older = gapsOf({{"ORV_PEDIDOS_GRAVADOS", old}});
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].What(),
            "as colunas CABECALHO, ORC_CABECALHO, ORC_ITENS, ORC_FRETE, ADOTADO, ORC_FRETE_PARTE, ORC_LINHAS, "
            "STATUS_ID, STATUS_DESCRICAO, STATUS_DEVIDO, STATUS_PROXIMA, STATUS_RECUSA, STATUS_ANTES, ENDERECO_DEVIDO "
            "da tabela ORV_PEDIDOS_GRAVADOS");
  EXPECT_EQ(older[0].Statements().front(), "alter table ORV_PEDIDOS_GRAVADOS add CABECALHO varchar(64);");
  EXPECT_EQ(older[0].Statements().back(), "alter table ORV_PEDIDOS_GRAVADOS add ENDERECO_DEVIDO varchar(1000);");
}

// The table as its first release made it (without the columns added since),
// and no table at all: each named at start with what to run, and once that ran
// nothing is named.
class ServiceTablesDb : public test::IntegrationDbTest {
 protected:
  static void SetUpTestSuite() { StartDatabase(""); }
  static void TearDownTestSuite() { StopDatabase(); }
};

TEST_F(ServiceTablesDb, AnUpgradedDatabaseIsToldWhatToRunAndTheStatementsMendIt) {
  EXPECT_TRUE(MissingServiceTables().empty());
  EXPECT_TRUE(ServiceTablesStartLines("/srv/orv/service_tables.sql").empty());

  // as the table's first release made it: without the columns added since
  run("alter table ORV_PEDIDOS_GRAVADOS drop CABECALHO, drop ORC_CABECALHO, drop ORC_ITENS, drop ORC_FRETE, "
      "drop ADOTADO, drop ORC_FRETE_PARTE");
  run("insert into ORV_PEDIDOS_GRAVADOS (ORCAMENTO, ENVIRONMENT, DIGEST) values (1, 4, 'x')");
  auto gaps = MissingServiceTables();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].MissingColumns.size(), 6u);
  const auto lines = ServiceTablesStartLines("/srv/orv/service_tables.sql");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0].rfind("Faltam no banco de dados as colunas CABECALHO", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Execute /srv/orv/service_tables.sql"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "  alter table ORV_PEDIDOS_GRAVADOS add CABECALHO varchar(64);");
  // the statements named, run as they stand on a table with rows
  for (const std::string& s : gaps[0].Statements()) run(s);
  EXPECT_TRUE(MissingServiceTables().empty());

  run("drop table ORV_PEDIDOS_GRAVADOS");
  gaps = MissingServiceTables();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_TRUE(gaps[0].MissingColumns.empty());
  const auto missing = ServiceTablesStartLines("/srv/orv/service_tables.sql");
  ASSERT_GE(missing.size(), 3u);
  EXPECT_EQ(missing[0].rfind("Falta no banco de dados a tabela ORV_PEDIDOS_GRAVADOS", 0), 0u) << missing[0];
  EXPECT_EQ(missing[1], "  create table ORV_PEDIDOS_GRAVADOS (");
  // the statements named, as they stand
  for (const std::string& s : gaps[0].Statements()) run(s);
  EXPECT_TRUE(MissingServiceTables().empty());
}

// A table of the service's made by an older release without an index its
// block now makes (the moments the reps' reads look up, latest first): named
// at start with its statement, which mends it.
TEST_F(ServiceTablesDb, AServiceTableWithoutAnIndexOfItsBlockIsToldTheStatement) {
  EXPECT_TRUE(MissingServiceTableIndexes().empty());
  run("drop index ORV_SINCRONIA_HORIZONTE_DESC");
  const auto missing = MissingServiceTableIndexes();
  ASSERT_EQ(missing.size(), 1u);
  const std::string statement = missing[0].Index->Statement;
  EXPECT_EQ(statement, "create descending index ORV_SINCRONIA_HORIZONTE_DESC on ORV_SINCRONIA_HORIZONTE (MOMENTO);");
  EXPECT_EQ(ServiceTablesStartLines("/srv/orv/service_tables.sql"),
            std::vector<std::string>{"Falta no banco de dados o índice ORV_SINCRONIA_HORIZONTE_DESC da tabela "
                                     "ORV_SINCRONIA_HORIZONTE, própria do serviço: sem ele cada leitura por ele "
                                     "percorre a tabela inteira. Execute como SYSDBA ou o dono do banco: " +
                                     statement});
  run(statement.substr(0, statement.size() - 1));
  EXPECT_TRUE(ServiceTablesStartLines("/srv/orv/service_tables.sql").empty());
}

// The index the reminder's reads need on EMAILS_PARA: named at start, with
// its statement, only where the table has none starting with EMAIL (its
// foreign key makes one); a database without the table is told nothing.
TEST_F(ServiceTablesDb, AnErpTableWithoutTheIndexTheServiceReadsByIsToldTheStatement) {
  const auto indexLines = [] {
    std::vector<std::string> out;
    for (const std::string& line : ServiceTablesStartLines("/srv/orv/service_tables.sql"))
      if (line.find("EMAILS_PARA") != std::string::npos) out.push_back(line);
    return out;
  };
  if (count("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'EMAILS_PARA'") > 0)
    run("drop table EMAILS_PARA");
  EXPECT_TRUE(indexLines().empty());

  run("create table EMAILS_PARA (EMAIL_PARA integer not null primary key, EMAIL integer, "
      "DESCRICAO_EMAIL varchar(120))");
  ASSERT_EQ(MissingServiceIndexes().size(), 1u);
  EXPECT_EQ(indexLines(),
            std::vector<std::string>{"Falta no banco de dados um índice da tabela EMAILS_PARA por EMAIL, que o serviço "
                                     "lê por ele: sem o índice cada leitura percorre a tabela inteira. Execute como "
                                     "SYSDBA: create index ORV_EMAILS_PARA_EMAIL on EMAILS_PARA (EMAIL);"});
  // an index on another column first does not serve
  run("create index EMAILS_PARA_DESCRICAO on EMAILS_PARA (DESCRICAO_EMAIL, EMAIL)");
  EXPECT_EQ(MissingServiceIndexes().size(), 1u);
  // the statement named, as it stands
  std::string statement = ServiceIndexesOnErpTables()[0].Statement;
  statement.pop_back();
  run(statement);
  EXPECT_TRUE(MissingServiceIndexes().empty());
  EXPECT_TRUE(indexLines().empty());
  // one made by a foreign key serves as well
  run("drop table EMAILS_PARA");
  run("create table EMAILS_PARA (EMAIL_PARA integer not null primary key, EMAIL integer, "
      "DESCRICAO_EMAIL varchar(120))");
  if (count("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'EMAILS'") == 0)
    run("create table EMAILS (EMAIL integer not null primary key)");
  run("alter table EMAILS_PARA add constraint FK_EMAILS_PARA_EMAIL foreign key (EMAIL) references EMAILS (EMAIL)");
  EXPECT_TRUE(MissingServiceIndexes().empty());
  run("drop table EMAILS_PARA");
}

// The served record of the reps' reads as a release before the device was
// in its key made it: named at start as a key column missing, with the
// statements that make the table again (it holds only what the service makes
// again), which mend it on a table with rows.
TEST_F(ServiceTablesDb, AServedRecordWithoutTheDeviceInItsKeyIsMadeAgain) {
  run("drop table ORV_SINCRONIA_SERVIDA");
  run("create table ORV_SINCRONIA_SERVIDA (USUARIO integer not null, LISTA varchar(64) not null, DATA_APP timestamp, "
      "DESDE timestamp, TRANSACAO numeric(18, 0), DESDE_ANTES timestamp, TRANSACAO_ANTES numeric(18, 0), "
      "LIDA timestamp, primary key (USUARIO, LISTA))");
  run("insert into ORV_SINCRONIA_SERVIDA (USUARIO, LISTA) values (15, 'GetProdutos')");
  const auto gaps = MissingServiceTables();
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].MissingColumns, std::vector<std::string>{"DISPOSITIVO"});
  const auto lines = ServiceTablesStartLines("/srv/orv/service_tables.sql");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "Falta no banco de dados a coluna DISPOSITIVO da tabela ORV_SINCRONIA_SERVIDA, própria do serviço, que "
            "entra na sua chave: a tabela, que guarda só o que o serviço refaz, é feita de novo. Execute como SYSDBA "
            "ou o dono do banco estas instruções:");
  EXPECT_EQ(lines[1], "  drop table ORV_SINCRONIA_SERVIDA;");
  EXPECT_EQ(lines[2], "  create table ORV_SINCRONIA_SERVIDA (");
  for (const std::string& statement : gaps[0].Statements()) run(statement.substr(0, statement.size() - 1));
  EXPECT_TRUE(MissingServiceTables().empty());
  EXPECT_TRUE(ServiceTablesStartLines("/srv/orv/service_tables.sql").empty());
}

// The indexes the reps' reads need on the ERP's tables (a product's prices,
// a salesman's linked customers): each named at start with its statement
// where the table has none starting with the column, and nothing once made.
TEST_F(ServiceTablesDb, TheIndexesTheReadsNeedAreNamedAtStart) {
  const struct {
    const char* table;
    const char* column;
    const char* schemaIndex;  // the one the test database makes
    const char* create;       // the table, where the database has none
  } cases[] = {
      {"PROD_TAB", "PRODUTO", "PROD_TAB_PRODUTO",
       "create table PROD_TAB (CODIGO varchar(100) not null primary key, PRODUTO varchar(50), TABELA integer)"},
      {"CLIENTES_VENDEDOR_FILIAL", "VENDEDOR", "CLIENTES_VENDEDOR_FILIAL_VEND",
       "create table CLIENTES_VENDEDOR_FILIAL (CLIENTE integer not null, FILIAL integer not null, TIPO integer not "
       "null, VENDEDOR integer, primary key (CLIENTE, FILIAL, TIPO))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const auto indexLines = [&] {
      std::vector<std::string> out;
      for (const std::string& line : ServiceTablesStartLines("/srv/orv/service_tables.sql"))
        if (line.find(std::string("da tabela ") + c.table + " por") != std::string::npos) out.push_back(line);
      return out;
    };
    if (count(std::string("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = '") + c.table + "'") == 0)
      run(c.create);
    if (count(std::string("select count(*) from RDB$INDICES where RDB$INDEX_NAME = '") + c.schemaIndex + "'") > 0)
      run(std::string("drop index ") + c.schemaIndex);
    const auto index = std::find_if(ServiceIndexesOnErpTables().begin(), ServiceIndexesOnErpTables().end(),
                                    [&](const TServiceIndex& i) { return i.Table == c.table; });
    ASSERT_NE(index, ServiceIndexesOnErpTables().end());
    EXPECT_EQ(index->Column, c.column);
    EXPECT_EQ(indexLines(), std::vector<std::string>{std::string("Falta no banco de dados um índice da tabela ") +
                                                     c.table + " por " + c.column +
                                                     ", que o serviço lê por ele: sem o índice cada leitura "
                                                     "percorre a tabela inteira. Execute como SYSDBA: " +
                                                     index->Statement});
    run(index->Statement.substr(0, index->Statement.size() - 1));
    EXPECT_TRUE(indexLines().empty());
  }
}

}  // namespace
}  // namespace orv

/*
 * Runs the helpers of the DAO base class against a small database built from one script, and
 * compares their return values, their out parameters and the rows they leave behind. Google Test
 * builds the fixture anew for each test, so expected generator values and row counts start from
 * the script and not from an earlier test. Time comes from a fixed clock, which lets stored and
 * formatted dates be compared exactly. Audit rows are written in the background, so the tests that
 * read them call drainBackground first. The closing test does without the fixture, because there
 * the construction of the DAO itself has to fail.
 */
#include "dao_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "date_time.h"
#include "domain_test_env.h"
#include "fb_error.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "orv_params.h"
#include "warning_log.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

// The rows are chosen to tell neighbouring cases apart. Order 100 has a production row and three
// shipping items with status 0, 1 and 2, order 101 has neither, and order 102 does not exist.
// Reservations 8 and 9 share barcode and order. Position 1 of the grid is switched off, position 5
// is on, and the positions between them stay null. Changing a value here moves expectations in
// several tests.
const std::string kDaoBaseScript =
    ddl::Script({ddl::kUsuarios, ddl::kVendedor, ddl::kCep, ddl::kPaises, ddl::kClientes, ddl::kAuditoria, ddl::kPedido, ddl::kProducao,
                 ddl::kPedCorpExpedicao, ddl::kExpedicaoEmpenho, ddl::kProduto, ddl::kGrade, ddl::kProdutoGrade,
                 ddl::kProdutoPosGradeSku}) +
    R"(
create generator GEN_CLIENTES;
set generator GEN_CLIENTES to 10;
insert into USUARIOS (CODIGO, NOME, USUARIO) values (3, '  MARIA DA SILVA ', 'MARIA');
insert into CLIENTES (CODIGO, CADASTRO) values (5, '21.01.2024 08:15:00');
insert into CEP (CODIGO, CIDADE, UF) values (4115200, 'MARINGA', 'PR');
insert into CEP (CODIGO, CIDADE, UF) values (5300108, 'BRASILIA', 'DF');
insert into CEP (CODIGO, CIDADE, UF) values (4128203, 'PEROLA D''OESTE', 'PR');
insert into PEDIDO (CODIGO, NUM_OC) values (100, 900);
insert into PEDIDO (CODIGO, NUM_OC) values (101, 901);
insert into PRODUCAO (CODIGO, NUM_PE, LOTE) values (70, 100, 55);
insert into PED_CORP_EXPEDICAO (PED_CORP, PEDIDO, STATUS_ITEM, OBSERVACOES) values ('100-1', 100, 0, null);
insert into PED_CORP_EXPEDICAO (PED_CORP, PEDIDO, STATUS_ITEM, OBSERVACOES) values ('100-2', 100, 1, ' aguardar cliente ');
insert into PED_CORP_EXPEDICAO (PED_CORP, PEDIDO, STATUS_ITEM, OBSERVACOES) values ('100-3', 100, 2, 'x');
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, CODIGO_PEDIDO, CODIGO_BARRAS, REGISTRADO) values (8, 100, '7891000', 0);
insert into EXPEDICAO_EMPENHO (EXPEDICAO_EMPEN_ID, CODIGO_PEDIDO, CODIGO_BARRAS, REGISTRADO) values (9, 100, '7891000', 0);
insert into GRADE (CODIGO, GRADE01, GRADE05) values (1, 'P', 'GG');
insert into PRODUTO (CODIGO, GRADE) values ('CAM01', 1);
insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE05) values ('CAM01', 'N', 'S');
)";

// The protected helpers, opened up for the tests.
class TestDAO : public TOrvDAOBase {
 public:
  using TOrvDAOBase::CheckOrderShippingStatus;
  using TOrvDAOBase::CityCodeByName;
  using TOrvDAOBase::CurrentUserLabel;
  using TOrvDAOBase::CustomerRegisteredDate;
  using TOrvDAOBase::ExecSQL;
  using TOrvDAOBase::InOneTransaction;
  using TOrvDAOBase::Locking;
  using TOrvDAOBase::IsProductGridPositionEnabled;
  using TOrvDAOBase::IsSkuGridPositionEnabled;
  using TOrvDAOBase::NextGeneratorValue;
  using TOrvDAOBase::OrderProductionInfo;
  using TOrvDAOBase::RegisterShippingReservation;
  using TOrvDAOBase::SaveTextToFile;
  using TOrvDAOBase::SelectDateTime;
  using TOrvDAOBase::SelectInteger;
  using TOrvDAOBase::SelectString;
  using TOrvDAOBase::ShippingReservationID;
  using TOrvDAOBase::SqlDate;
  using TOrvDAOBase::SqlNow;
};

class DAOBaseTest : public ::testing::Test {
 protected:
  // Shows up again as '10.03.2025 14:30:15' in the audit rows and in SqlNow, and as the date of
  // customer 0.
  test::FixedClock clock{EncodeDateTime(2025, 3, 10, 14, 30, 15)};
  DomainTestEnv env{kDaoBaseScript, false};
  // Declared after env because members are built in order of declaration, and constructing the DAO
  // throws when the main parameter file is missing.
  TestDAO dao;

  // The argument is whatever follows "from", so it may carry a where clause after the table name.
  long long count(const std::string& sql) { return DomainTestEnv::queryInt(env.main(), "select count(*) from " + sql); }
};

// Both -1 and 0 stand for the system and give the same label. Another id is looked up in USUARIOS:
// 3 gives the trimmed NOME, while 99 has no row and keeps its number with an empty name.
TEST_F(DAOBaseTest, AFreshObjectHasNoUserAndNoMessage) {
  EXPECT_EQ(dao.UserCurrentID(), -1);
  EXPECT_EQ(dao.MessageResult(), "");
  EXPECT_EQ(dao.CurrentUserLabel(), "0 - Sistema");
  dao.SetUserCurrentID(0);
  EXPECT_EQ(dao.CurrentUserLabel(), "0 - Sistema");
  dao.SetUserCurrentID(3);
  EXPECT_EQ(dao.CurrentUserLabel(), "3 - MARIA DA SILVA");
  dao.SetUserCurrentID(99);
  EXPECT_EQ(dao.CurrentUserLabel(), "99 - ");
}

// The audit label differs from CurrentUserLabel: user 3 appears with the USUARIO value MARIA
// instead of the full NOME, and -1 stays "-1 - " instead of becoming the system. The last case
// needs the id kept in 64 bits, since 0x100000003 cut to 32 bits is 3 and would name the wrong
// user.
TEST_F(DAOBaseTest, AuditRowsAreWrittenInTheBackgroundAfterTheObjectIsGone) {
  struct Case {
    std::int64_t user;
    TLogAction action;
    const char* control;
    const char* usuario;
    const char* acao;
  };
  const Case cases[] = {
      {7, TLogAction::laDelete, "C1", "7 - ", "Excluir"},
      {3, TLogAction::laInsert, "C2", "3 - MARIA", "Incluir"},
      {-1, TLogAction::laUpdate, "C3", "-1 - ", "Alterar"},
      {0x100000003LL, TLogAction::laUpdate, "C4", "4294967299 - ", "Alterar"},  // not user 3
  };
  // Trimming has to come before the cut to 120. Cutting first would keep the three spaces and
  // store 117 letters instead of 120.
  const std::string caption = "   " + std::string(130, 'F');
  {
    // The DAO is destroyed at the end of this block, before the queue is drained, so the pending
    // writes must not depend on the object that logged them.
    TestDAO owner;
    for (const auto& c : cases) owner.Log(std::string(" ") + c.control + " ", c.action, "  detalhes\r\n", caption, c.user);
  }
  // Without this wait the count below could run before the rows are stored.
  DomainTestEnv::drainBackground();

  EXPECT_EQ(count("AUDITORIA"), 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    const std::string where = " from AUDITORIA where CONTROLE = '" + std::string(c.control) + "'";
    EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select CODIGO" + where), -1);
    EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select USUARIO" + where), c.usuario);
    EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select ACAO" + where), c.acao);
    EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select FORMULARIO" + where), std::string(120, 'F'));
    EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select DETALHES" + where), "detalhes");
    // EMISSAO and HORA have to come from one reading of the clock, so both hold the same full
    // timestamp.
    EXPECT_EQ(DomainTestEnv::queryInt(env.main(), "select count(*)" + where +
                                                      " and EMISSAO = '10.03.2025 14:30:15' and HORA = EMISSAO"),
              1);
  }
}

TEST_F(DAOBaseTest, AuditDetailsLongerThanALiteralCanHoldAreWrittenWhole) {
  // The text has apostrophes and two-byte UTF-8 letters throughout and is at least three times the
  // literal limit. A quote lost, or a letter broken at a seam between pieces, would therefore show
  // up in the comparison.
  std::string detail;
  while (detail.size() < 3 * kMaxSqlLiteralBytes) detail += "Alteração d'água; ";
  // A distinct ending, so that a lost tail cannot pass for one more repetition.
  detail += "fim";
  dao.Log("LONG", TLogAction::laUpdate, detail, "Form", 7);
  DomainTestEnv::drainBackground();
  EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select DETALHES from AUDITORIA where CONTROLE = 'LONG'"), detail);
}

// A cut can itself expose a trailing space. The control has 59 letters, a space and an X; cut at
// 60 it ends in the space, which must go as well, leaving 59. The caption does the same at 120 and
// leaves 119.
TEST_F(DAOBaseTest, AuditCaptionAndControlAreTrimmedAfterTheCut) {
  dao.Log(std::string(59, 'K') + " X", TLogAction::laInsert, "d", std::string(119, 'F') + " TAIL", 7);
  DomainTestEnv::drainBackground();

  // The row is found by its user label because the control and the caption are the values being
  // checked.
  const std::string where = " from AUDITORIA where USUARIO = '7 - '";
  EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select FORMULARIO" + where), std::string(119, 'F'));
  EXPECT_EQ(DomainTestEnv::queryText(env.main(), "select CONTROLE" + where), std::string(59, 'K'));
}

TEST_F(DAOBaseTest, GeneratorsAdvanceByTheIncrementAndAMissingOneGivesMinusOne) {
  // The script sets the generator to 10, so a step of 1 gives 11. A step of 0 reads the value
  // without moving it, and the padded name with a step of 5 gives 16.
  EXPECT_EQ(dao.NextGeneratorValue("GEN_CLIENTES", 1), 11);
  EXPECT_EQ(dao.NextGeneratorValue("GEN_CLIENTES", 0), 11);
  EXPECT_EQ(dao.NextGeneratorValue("GEN_CLIENTES", 0), 11);
  EXPECT_EQ(dao.NextGeneratorValue("  GEN_CLIENTES ", 5), 16);

  EXPECT_EQ(dao.NextGeneratorValue("GEN_NADA", 1), -1);
  // Asking for an unknown generator must not create it as a side effect.
  EXPECT_EQ(count("rdb$generators where rdb$generator_name = 'GEN_NADA'"), 0);

  // A name that carries more than an identifier is refused with an exception instead of reaching
  // the statement. The read that follows still gives 16, so nothing advanced.
  EXPECT_THROW(dao.NextGeneratorValue("GEN_CLIENTES, 1) from rdb$database --", 1), std::invalid_argument);
  EXPECT_EQ(dao.NextGeneratorValue("GEN_CLIENTES", 0), 16);
}

TEST_F(DAOBaseTest, SingleValueSelectsGiveTheFirstRowOrTheirEmptyValue) {
  EXPECT_EQ(dao.SelectInteger("select CODIGO from USUARIOS where CODIGO = 3"), 3);
  EXPECT_EQ(dao.SelectString("select NOME from USUARIOS where CODIGO = 3"), "MARIA DA SILVA");
  EXPECT_EQ(dao.SelectDateTime("select CADASTRO from CLIENTES where CODIGO = 5"), EncodeDateTime(2024, 1, 21, 8, 15, 0));
  // Three rows match, and the ordering makes the lowest code the first one.
  EXPECT_EQ(dao.SelectInteger("select CODIGO from CEP order by CODIGO"), 4115200);

  EXPECT_EQ(dao.SelectInteger("select CODIGO from USUARIOS where CODIGO = 4"), 0);
  EXPECT_EQ(dao.SelectString("select NOME from USUARIOS where CODIGO = 4"), "");
  EXPECT_EQ(dao.SelectDateTime("select CADASTRO from CLIENTES where CODIGO = 6"), 0);

  // Blank text counts as no statement and gives the same empty value as a missing row. The check
  // on the log files confirms that neither case is recorded as an error.
  EXPECT_EQ(dao.SelectInteger("  "), 0);
  EXPECT_EQ(dao.SelectString(""), "");
  EXPECT_EQ(dao.SelectDateTime("\r\n"), 0);
  EXPECT_TRUE(env.logFiles().empty());
}

TEST_F(DAOBaseTest, ASelectThatFailsThrowsATypedErrorTheCallerCanCatch) {
  // Each lambda has its own type, so they are wrapped in std::function to give the initializer
  // list a single element type.
  const auto selects = {
      std::function<void()>([&] { dao.SelectInteger("select CODIGO from NOT_A_TABLE"); }),
      std::function<void()>([&] { dao.SelectString("select NOME from NOT_A_TABLE"); }),
      std::function<void()>([&] { dao.SelectDateTime("select CADASTRO from NOT_A_TABLE"); }),
  };
  for (const auto& select : selects) {
    try {
      select();
      // Reached when nothing was thrown; without it a select that silently returned would pass. An
      // exception of another type is not caught here and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const EOrvSelectError& e) {
      EXPECT_STRNE(e.what(), "");
    }
  }
  // the object stays usable
  EXPECT_EQ(dao.SelectInteger("select CODIGO from USUARIOS"), 3);
}

TEST_F(DAOBaseTest, ExecSQLReportsWhetherARowChanged) {
  EXPECT_TRUE(dao.ExecSQL("  update USUARIOS set EMAIL = 'm@x.com' where CODIGO = 3  "));
  EXPECT_EQ(dao.MessageResult(), "");
  EXPECT_EQ(count("USUARIOS where EMAIL = 'm@x.com'"), 1);

  // False covers both an update that matched no row and a statement that failed. MessageResult
  // separates them: it is empty for the first and holds the error text for the second.
  EXPECT_FALSE(dao.ExecSQL("update USUARIOS set EMAIL = 'z' where CODIGO = 99"));
  EXPECT_EQ(dao.MessageResult(), "");  // no row is no error
  EXPECT_FALSE(dao.ExecSQL("update NOT_A_TABLE set X = 1"));
  EXPECT_EQ(dao.MessageResult(), "Objeto não Existente");
}

// Customer 0 means none chosen and gives the current time. An id without a row, such as 6, gives
// the empty date 0 instead, so the two cases stay distinct.
TEST_F(DAOBaseTest, CustomerRegisteredDateIsNowWithoutACustomer) {
  EXPECT_EQ(dao.CustomerRegisteredDate(0), EncodeDateTime(2025, 3, 10, 14, 30, 15));
  EXPECT_EQ(dao.CustomerRegisteredDate(5), EncodeDateTime(2024, 1, 21, 8, 15, 0));
  EXPECT_EQ(dao.CustomerRegisteredDate(6), 0);
}

// The city name is not trimmed, so a leading space is enough to miss. The apostrophe has to
// survive being put into the statement. An empty name, a blank state or a wrong pair gives 0.
TEST_F(DAOBaseTest, CityCodeComparesTheNamesAsGiven) {
  EXPECT_EQ(dao.CityCodeByName("MARINGA", "PR"), 4115200);
  EXPECT_EQ(dao.CityCodeByName("PEROLA D'OESTE", "PR"), 4128203);
  EXPECT_EQ(dao.CityCodeByName(" MARINGA", "PR"), 0);
  EXPECT_EQ(dao.CityCodeByName("MARINGA", "SP"), 0);
  EXPECT_EQ(dao.CityCodeByName("MARINGA", " "), 0);
  EXPECT_EQ(dao.CityCodeByName("", "PR"), 0);
}

TEST_F(DAOBaseTest, AShippingReservationIsFoundAndRegistered) {
  // Two reservations match this barcode and order, and the one with the lower id is returned.
  EXPECT_EQ(dao.ShippingReservationID("7891000", 100), 8);
  EXPECT_EQ(dao.ShippingReservationID("7891000", 101), 0);
  EXPECT_EQ(dao.ShippingReservationID(" ", 100), 0);

  EXPECT_FALSE(dao.RegisterShippingReservation("7891000", 0));
  EXPECT_FALSE(dao.RegisterShippingReservation("0000", 100));
  EXPECT_EQ(count("EXPEDICAO_EMPENHO where REGISTRADO = 1"), 0);

  // One call marks one reservation: 8 is registered while its twin 9 stays open, so two identical
  // pieces need two calls.
  EXPECT_TRUE(dao.RegisterShippingReservation("7891000", 100));
  EXPECT_EQ(count("EXPEDICAO_EMPENHO where REGISTRADO = 1"), 1);
  EXPECT_EQ(count("EXPEDICAO_EMPENHO where REGISTRADO = 1 and EXPEDICAO_EMPEN_ID = 8"), 1);
}

TEST_F(DAOBaseTest, OrderProductionInfoReadsTheOrdersProduction) {
  // Starting at -1 shows that the call really wrote each value, including a zero.
  std::int64_t budget = -1, production = -1, lot = -1;
  EXPECT_TRUE(dao.OrderProductionInfo(100, budget, production, lot));
  EXPECT_EQ(budget, 900);
  EXPECT_EQ(production, 70);
  EXPECT_EQ(lot, 55);

  // Order 101 has no production, which is still a success. The production and lot left over from
  // order 100 must be overwritten with 0; the result is false when the order itself is missing.
  EXPECT_TRUE(dao.OrderProductionInfo(101, budget, production, lot));
  EXPECT_EQ(budget, 901);
  EXPECT_EQ(production, 0);
  EXPECT_EQ(lot, 0);

  EXPECT_FALSE(dao.OrderProductionInfo(102, budget, production, lot));
}

TEST_F(DAOBaseTest, ShippingStatusOfAnOrderItem) {
  struct Case {
    const char* key;
    std::int64_t order;
    bool ok;
    const char* message;
  };
  // Status 0 passes. Status 1 is refused with its name, and status 2 is refused with an empty
  // name, so an unnamed status still blocks. An unknown item, order 0 or a blank key finds nothing
  // to object to and passes. The parts of the message are separated by a bare carriage return, and
  // the notes are trimmed.
  const Case cases[] = {
      {"100-1", 100, true, ""},
      {"100-2", 100, false, "Operação Inválida!\rStatus: Não Enviar\rObservações: aguardar cliente"},
      {"100-3", 100, false, "Operação Inválida!\rStatus: \rObservações: x"},
      {"100-9", 100, true, ""},
      {"100-2", 0, true, ""},
      {"  ", 100, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // A leftover text shows that the message is cleared even when the item passes.
    std::string message = "old";
    EXPECT_EQ(dao.CheckOrderShippingStatus(c.key, c.order, message), c.ok);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(DAOBaseTest, GridPositionsOfAProduct) {
  std::string size = "old";
  // Two tables work together: GRADE names the size at a position and PRODUTO_GRADE says whether
  // the product uses it. Position 1 is therefore refused but still reports its size P, while
  // position 2 has no size and reports an empty one.
  EXPECT_TRUE(dao.IsProductGridPositionEnabled(" CAM01 ", 5, size));
  EXPECT_EQ(size, "GG");
  EXPECT_FALSE(dao.IsProductGridPositionEnabled("CAM01", 1, size));
  EXPECT_EQ(size, "P");
  EXPECT_FALSE(dao.IsProductGridPositionEnabled("CAM01", 2, size));
  EXPECT_EQ(size, "");
  EXPECT_FALSE(dao.IsProductGridPositionEnabled("CAM01", 0, size));
  EXPECT_FALSE(dao.IsProductGridPositionEnabled(" ", 5, size));
  EXPECT_FALSE(dao.IsProductGridPositionEnabled("NOPE", 5, size));

  // The SKU is the product code followed by the size, so CAM01GG leads to GG at position 5. CAM01P
  // finds the switched-off position 1, and XL matches no size and clears the out parameter.
  EXPECT_TRUE(dao.IsSkuGridPositionEnabled("CAM01", " CAM01GG ", size));
  EXPECT_EQ(size, "GG");
  EXPECT_FALSE(dao.IsSkuGridPositionEnabled("CAM01", "CAM01P", size));
  EXPECT_EQ(size, "P");
  EXPECT_FALSE(dao.IsSkuGridPositionEnabled("CAM01", "CAM01XL", size));
  EXPECT_EQ(size, "");
  // blank input lets the SKU pass but not the position
  EXPECT_TRUE(dao.IsSkuGridPositionEnabled("CAM01", "", size));
  EXPECT_TRUE(dao.IsSkuGridPositionEnabled("", "CAM01P", size));
}

TEST_F(DAOBaseTest, LiteralDatesAndTextFiles) {
  EXPECT_EQ(TestDAO::SqlDate(EncodeDateTime(2025, 1, 2, 10, 0, 0)), "'02.01.2025'");
  // Zero is a real day in this date format, 30.12.1899, and is written as such instead of as null.
  EXPECT_EQ(TestDAO::SqlDate(0), "'30.12.1899'");
  EXPECT_EQ(TestDAO::SqlNow(), "'10.03.2025 14:30:15'");

  const std::string file = env.appFolder() + "texto.txt";
  // The older text is longer than the new one, so bytes left behind by an overwrite without
  // truncation would be seen. The temporary stream closes at the end of the statement, before the
  // file is written again.
  std::ofstream(file) << "an older and longer text";
  TestDAO::SaveTextToFile(file, "  São Paulo\n");
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The file starts with the three-byte UTF-8 mark, followed by the text trimmed at both ends.
  EXPECT_EQ(ss.str(), "\xEF\xBB\xBFSão Paulo");
  EXPECT_THROW(TestDAO::SaveTextToFile(env.appFolder() + "no/such/folder.txt", "x"), std::runtime_error);
}

// A row another transaction keeps locked through every attempt (the
// database's lock time-out, as it reports it): the transaction is run again,
// then given up, and a warning names the row asked for; a conflict that
// passes warns of nothing.
TEST_F(DAOBaseTest, ARowKeptLockedThroughEveryAttemptIsLoggedAsAWarningNamingIt) {
  std::vector<std::string> warnings;
  // The line arrives as a view, so it is copied into a string to outlast the call.
  SetWarningSink([&](std::string_view line) { warnings.emplace_back(line); });
  // Builds the error by hand, so the retry can be tested without a second transaction holding a
  // real lock.
  const auto locked = [] {
    return fb::FbError("lock conflict on no wait transaction\n-Acquire lock for relation (VENDEDOR) failed",
                       {335544345, 335544510}, -901, fb::ErrorKind::LockConflict);
  };
  int runs = 0;
  // Sets the description that the warning will quote if the attempts run out.
  dao.Locking("VENDEDOR 7 (pedido 901 do app)");
  // The return type is spelled out because a body that only throws would be deduced as void.
  auto outcome = dao.InOneTransaction([&]() -> bool {
    ++runs;
    throw locked();
  });
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(outcome.committed);
  EXPECT_TRUE(outcome.failure);
  // Must stop the test on failure, since the next line reads the first element.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Registro bloqueado por outra transação: VENDEDOR 7 (pedido 901 do app) (3 tentativas)");

  runs = 0;
  // The first run conflicts and the second commits. The warning count stays at the one from the
  // earlier part.
  outcome = dao.InOneTransaction([&] {
    if (++runs == 1) throw locked();
    return true;
  });
  EXPECT_TRUE(outcome.committed);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(warnings.size(), 1u);
  // The sink refers to a local vector, so it must not stay installed after the test.
  SetWarningSink({});
}

TEST(DAOBaseCreate, WithoutTheParameterFileNoObjectIsMade) {
  DomainTestEnv env{"", false};
  // Removed after the environment has set itself up, so the exception comes from constructing the
  // DAO.
  std::filesystem::remove(env.configFile("OrvMainDB.cfg"));
  EXPECT_THROW(TestDAO(), std::runtime_error);
}

}  // namespace
}  // namespace orv

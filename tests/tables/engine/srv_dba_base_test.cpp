/*
 * Runs the base class of the database objects against a Firebird test database and checks when its
 * transaction begins, commits or rolls back, and which message is left. A Probe does the work, and
 * test::QueryInt then looks from outside its transaction, so it counts committed rows only. The
 * connection parameters come from a DefaultParamsScope, which has to exist before the Probe
 * because the constructor already tries to connect. ExecuteSql answers false with a message when
 * execution fails, but throws when connecting or preparing fails.
 */
#include "srv_dba_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "dmd_conexao.h"
#include "ds_session.h"
#include "fb_unavailable.h"
#include "default_params.h"
#include "raw_query.h"
#include "test_database.h"

namespace orv {
namespace {

// Code 3 holds a lower-case 's' and there is no code 4, which lets the GetVisualizarOutros test
// cover a near match and a missing row.
constexpr const char* kScript = R"(
CREATE TABLE T (A INTEGER NOT NULL, B VARCHAR(20), CONSTRAINT PK_T PRIMARY KEY (A));
CREATE GENERATOR GEN_T;
CREATE TABLE USUARIOS (CODIGO INTEGER NOT NULL, VISUALIZAR_OUTROS VARCHAR(1));
INSERT INTO USUARIOS VALUES (1, 'S');
INSERT INTO USUARIOS VALUES (2, 'N');
INSERT INTO USUARIOS VALUES (3, 's');
)";

// Opens the framework's protected operations to the tests.
class Probe : public TOrvSrvDbaBaseData {
 public:
  using TOrvSrvDbaBase::ExecuteSql;
  using TOrvSrvDbaBase::GetFilialPadrao;
  using TOrvSrvDbaBase::GetIsWhere;
  using TOrvSrvDbaBase::GetVisualizarOutros;
  using TOrvSrvDbaBase::HandleError;
  using TOrvSrvDbaBase::NextSequence;
  using TOrvSrvDbaBase::OpenQuery;
  using TOrvSrvDbaBase::CommitTransaction;
  using TOrvSrvDbaBase::ExecuteCommand;
  using TOrvSrvDbaBase::PrepareCommand;
  // Call it only after a statement has been prepared: ExecComm is dereferenced without a check.
  fb::Statement& command() { return *ExecComm; }
  using TOrvSrvDbaBase::WhereOrAnd;
  // True from the start of a transaction until its commit or rollback, so the tests can tell
  // whether a call ended its own work.
  bool pending() const { return FTransaction != nullptr; }
  const std::string& sql() const { return FSql; }
  // Sets the statement text directly, so WhereOrAnd can be tried without running anything.
  void setSql(std::string sql) { FSql = std::move(sql); }
};

// Overrides only Sequence, so the Insert, Update, Delete and Select under test are those of the
// base class.
class Server : public TOrvSrvBaseServer {
 public:
  std::int64_t Sequence(std::int64_t) override { return 0; }
  std::string message() const { return FMensagem; }
  void setMessage(std::string m) { FMensagem = std::move(m); }
};

class SrvDbaBaseTest : public ::testing::Test {
 protected:
  // Must stay declared before defaults: members are built in order and defaults takes its
  // parameters from db.
  test::TestDatabase db{kScript};
  test::DefaultParamsScope defaults{db.params()};
};

TEST(SrvDbaBaseConnectionTest, FailureAtConstructionLeavesTheMessageAndTheNextStatementRetries) {
  test::TempDir dir;
  fb::ConnectionParams params;
  params.database = dir.file("missing.fdb");
  test::DefaultParamsScope defaults(params);
  Probe p;
  const std::string prefix = std::string(kMsgFalhaConexao) + "\r\r";
  const std::string message = p.GetMensagem();
  // An ASSERT, because substr(prefix.size()) below would throw if the message were shorter than
  // the prefix.
  ASSERT_EQ(message.substr(0, prefix.size()), prefix);
  // the caller is told the database is out of reach; the path is for the log
  EXPECT_EQ(message.substr(prefix.size()), fb::kDatabaseUnavailable) << message;
  // the retry fails too, and that failure reaches the caller
  EXPECT_THROW(p.ExecuteSql("delete from T"), fb::FbError);
  EXPECT_FALSE(p.pending());
}

TEST(SrvDbaBaseConnectionTest, WithoutDefaultParametersTheInstanceStillExists) {
  Probe p;
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  EXPECT_EQ(p.GetMensagem().rfind(std::string(kMsgFalhaConexao) + "\r\r", 0), 0u) << p.GetMensagem();
}

TEST(SrvDbaBaseConnectionTest, ASuccessAfterTheFailureKeepsTheMessageUntilDefault) {
  test::TestDatabase db(kScript);
  test::DefaultParamsScope defaults(db.params());
  const std::string away = db.file() + ".away";
  {
    // The database file is away only while the Probe is built: its first connection fails, and the
    // file is back before ExecuteSql connects again.
    std::filesystem::rename(db.file(), away);
    Probe p;
    std::filesystem::rename(away, db.file());
    const std::string failure = p.GetMensagem();
    ASSERT_EQ(failure.rfind(std::string(kMsgFalhaConexao), 0), 0u);
    EXPECT_TRUE(p.ExecuteSql("insert into T (A, B) values (1, 'x')"));
    EXPECT_EQ(p.GetMensagem(), failure);
    p.Default();
    EXPECT_EQ(p.GetMensagem(), "");
  }
  // ExecuteSql does not commit; the destructor does
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T"), 1);
}

TEST_F(SrvDbaBaseTest, NextSequenceFromAGeneratorAt41) {
  // An increment of 0 only looks ahead: the answer is 42 while the generator stays at 41. With 5
  // the generator moves to 46, and that is the answer.
  struct Case {
    std::int64_t inc, result, after;
  } cases[] = {{0, 42, 41}, {1, 42, 42}, {5, 46, 46}};
  Probe p;
  for (const auto& c : cases) {
    // Generators stand outside transactions and no rollback resets them, so each case sets 41
    // anew.
    db.run("SET GENERATOR GEN_T TO 41;");
    EXPECT_EQ(p.NextSequence("GEN_T", c.inc), c.result) << "Inc " << c.inc;
    EXPECT_EQ(test::QueryInt(db, "select gen_id(GEN_T, 0) from rdb$database"), c.after) << "Inc " << c.inc;
    EXPECT_FALSE(p.pending());
  }
  EXPECT_EQ(p.sql(),
            "select\r\ngen_id(GEN_T, 5) as GEN_T\r\nfrom rdb$generators where rdb$generator_name = 'GEN_T'\r\n");
}

TEST_F(SrvDbaBaseTest, NextSequenceTakesOnlyAPlainGeneratorName) {
  Probe p;
  // The name becomes part of the SQL text, so it must be a plain identifier. The first one would
  // close the gen_id call and add a union; the others hold a quote, are quoted or empty, contain a
  // space or begin with a digit. The generator still at 41 shows that none of them drew a value.
  for (const char* name : {"GEN_T, 0) from rdb$database union select gen_id(GEN_T", "GEN_T'", "\"GEN_T\"", "",
                           "GEN T", "1GEN"}) {
    db.run("SET GENERATOR GEN_T TO 41;");
    EXPECT_THROW(p.NextSequence(name, 1), std::invalid_argument) << name;
    EXPECT_EQ(test::QueryInt(db, "select gen_id(GEN_T, 0) from rdb$database"), 41) << name;
    EXPECT_FALSE(p.pending());
  }
}

TEST_F(SrvDbaBaseTest, NextSequenceOfAMissingGeneratorReachesTheCaller) {
  Probe p;
  EXPECT_THROW(p.NextSequence("GEN_NONE", 1), fb::FbError);
  EXPECT_FALSE(p.pending());
  // The failure is thrown and not stored, so the message stays empty.
  EXPECT_EQ(p.GetMensagem(), "");
}

TEST_F(SrvDbaBaseTest, HandleErrorUpperCasesTrimsAndNamesTheLinkedRecord) {
  // Only ASCII letters are upper-cased, so "ação" becomes "AçãO". A text with "foreign key" in any
  // case is replaced by the linked-record message, preceded by the table name when the text gives
  // one.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"  lock conflict on no wait transaction\r\n", "LOCK CONFLICT ON NO WAIT TRANSACTION"},
      {"ação inválida", "AçãO INVáLIDA"},
      {"violation of Foreign Key constraint \"FK_A\" on table \"CHILD\"", "CHILD. Registro Vinculado(a)."},
      {"foreign key missing", "Registro Vinculado(a)."},
  };
  Probe p;
  for (const auto& c : cases) {
    p.HandleError(c.text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.text;
  }
}

TEST_F(SrvDbaBaseTest, WhereOrAndLooksForWhereInAnyCase) {
  Probe p;
  p.setSql("select A from T WHERE A = 1");
  // The result ends in a space, ready for the condition to be appended.
  EXPECT_EQ(p.WhereOrAnd(), "and ");
  p.setSql("select A from T");
  EXPECT_EQ(p.WhereOrAnd(), "where ");
}

TEST_F(SrvDbaBaseTest, GetFilialPadraoIsTheConfiguredDefaultBranch) {
  EXPECT_EQ(Probe().GetFilialPadrao(), 1);  // no configuration loaded
  test::TempDir dir;
  {
    // The temporary stream closes at the end of this statement, so the file is complete before cfg
    // is built.
    std::ofstream(dir.file("OrvaneAdministrativoServer.ini")) << "[OrvaneADM]\nFilialPadrao=7\n";
    TDmdConexao cfg(dir.path());
    test::DefaultParamsScope back(db.params());  // the configuration replaced the defaults
    EXPECT_EQ(Probe().GetFilialPadrao(), 7);
  }
  // cfg ended with its block, and the configured branch went with it.
  EXPECT_EQ(Probe().GetFilialPadrao(), 1);
}

TEST_F(SrvDbaBaseTest, GetVisualizarOutrosIsTrueOnlyForExactlyS) {
  Probe p;
  EXPECT_TRUE(p.GetVisualizarOutros(1));
  EXPECT_FALSE(p.GetVisualizarOutros(2));
  EXPECT_FALSE(p.GetVisualizarOutros(3));
  EXPECT_FALSE(p.GetVisualizarOutros(4));
}

TEST(SrvDbaBaseQueryTest, GetVisualizarOutrosIsFalseWhenTheQueryFails) {
  // There is no USUARIOS table here, so the query fails, and the failure is answered as false
  // instead of being thrown.
  test::TestDatabase db("CREATE TABLE T (A INTEGER);");
  test::DefaultParamsScope defaults(db.params());
  Probe p;
  EXPECT_FALSE(p.GetVisualizarOutros(1));
}

TEST_F(SrvDbaBaseTest, ExecuteSqlErrorRollsBackAndSetsTheMessage) {
  db.run("INSERT INTO T VALUES (1, 'a');");
  Probe p;
  EXPECT_FALSE(p.ExecuteSql("insert into T (A, B) values (1, 'b')"));
  // The server's text has passed through the upper-casing of HandleError, so the search is in
  // capitals.
  EXPECT_NE(p.GetMensagem().find("VIOLATION OF PRIMARY OR UNIQUE KEY CONSTRAINT \"PK_T\""), std::string::npos)
      << p.GetMensagem();
  EXPECT_FALSE(p.pending());
}

TEST_F(SrvDbaBaseTest, APreparationFailureRollsBackWhatItBeganAndReachesTheCaller) {
  Probe p;
  EXPECT_TRUE(p.ExecuteSql("insert into T (A, B) values (7, 'kept')"));
  EXPECT_TRUE(p.pending());
  // the statement left open is committed when the next one begins
  EXPECT_THROW(p.ExecuteSql("insert into NOWHERE values (1)"), fb::FbError);
  EXPECT_FALSE(p.pending());
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T where A = 7"), 1);
}

TEST_F(SrvDbaBaseTest, WorkLeftOpenIsCommittedAtTheEndButRolledBackWhenAnExceptionEndsIt) {
  {
    Probe p;
    ASSERT_TRUE(p.ExecuteSql("insert into T (A, B) values (1, 'kept')"));
  }
  try {
    Probe p;
    ASSERT_TRUE(p.ExecuteSql("insert into T (A, B) values (2, 'unwound')"));
    // Unwinding destroys p before the handler runs, so its destructor meets the exception in
    // flight and rolls row 2 back.
    throw std::runtime_error("the caller failed half-way");
  } catch (const std::runtime_error&) {
  }
  // an object made and ended while another exception unwinds still commits its own work
  struct Cleanup {
    // The exception is in flight both when this Probe is made and when it ends. Asking merely
    // whether one is in flight would lose row 3; what counts is whether one began during the
    // Probe's life.
    ~Cleanup() {
      Probe p;
      EXPECT_TRUE(p.ExecuteSql("insert into T (A, B) values (3, 'cleanup')"));
    }
  };
  try {
    Cleanup c;
    throw std::runtime_error("unwinding");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T where A = 1"), 1);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T where A = 2"), 0);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T where A = 3"), 1);
}

TEST_F(SrvDbaBaseTest, OpenQueryLeavesTheTransactionToItsCaller) {
  Probe p;
  // Declared after p, so the reader is destroyed first, while the transaction it reads in is still
  // there.
  auto reader = p.OpenQuery("select CODIGO from USUARIOS order by CODIGO");
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->next());
  EXPECT_EQ(reader->getInt32(0), 1);
  EXPECT_TRUE(p.pending());
}

// The command stays after its commit, until the next statement; running it
// again must find its transaction ended, never read the freed one.
TEST_F(SrvDbaBaseTest, ACommandKeptAfterItsCommitDoesNotRunOnAFreedTransaction) {
  Probe p;
  p.PrepareCommand("insert into T (A, B) values (?, 'x')");
  p.command().setInt(0, 1);
  ASSERT_TRUE(p.ExecuteCommand(1)) << p.GetMensagem();
  // ExecuteCommand, called this way, commits its work, whereas ExecuteSql leaves the transaction
  // open.
  EXPECT_FALSE(p.pending());
  p.command().setInt(0, 2);
  EXPECT_FALSE(p.ExecuteCommand(1));
  EXPECT_EQ(p.GetMensagem(), "TRANSACTION IS NOT ACTIVE");
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T"), 1);
  // a reader kept past the commit of its query cannot read through it either
  auto reader = p.OpenQuery("select CODIGO from USUARIOS order by CODIGO");
  ASSERT_NE(reader, nullptr);
  p.CommitTransaction();
  EXPECT_THROW(reader->next(), fb::FbError);
  // The object stays usable: its next statement begins a transaction of its own.
  EXPECT_TRUE(p.ExecuteSql("insert into T (A, B) values (3, 'y')"));
}

// An object holds an attachment only while work of its is open: once that is
// committed, the attachment goes back for the next object, while the object
// lives on.
TEST_F(SrvDbaBaseTest, AnObjectHoldsAnAttachmentOnlyWhileItsWorkIsOpen) {
  // Gives the id of the attachment the query runs on. The transaction is left open on return, so
  // the object keeps that attachment until the test commits.
  const auto which = [](Probe& p) {
    auto reader = p.OpenQuery("select current_connection from rdb$database");
    reader->next();
    return reader->getInt64(0);
  };
  Probe a, b;
  const std::int64_t first = which(a);
  EXPECT_NE(which(b), first) << "a's query is still open on its attachment";
  // b commits before a, so that a's attachment is the last one given back and the one c receives.
  b.CommitTransaction();
  a.CommitTransaction();
  Probe c;
  EXPECT_EQ(which(c), first) << "a let go of its attachment at its commit";
  c.CommitTransaction();

  // work left open stays on its own attachment until its commit, and is
  // committed first when the object begins its next statement
  ASSERT_TRUE(a.ExecuteSql("insert into T (A, B) values (1, 'open')"));
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T"), 0);
  // a took the attachment that c had just returned and holds it through its open insert, so b has
  // to get another.
  EXPECT_NE(which(b), first);
  b.CommitTransaction();
  // Beginning this statement commits the open insert, hence the count of 1 below. The generator is
  // still at 0, and the increment of 0 answers 1 without drawing it.
  EXPECT_EQ(a.NextSequence("GEN_T", 0), 1);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from T"), 1);
}

// Objects kept alive after a statement each, as idle sessions keep theirs,
// hold no attachment between them.
TEST_F(SrvDbaBaseTest, IdleObjectsHoldNoAttachment) {
  std::vector<std::unique_ptr<Probe>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<Probe>());
    EXPECT_TRUE(idle.back()->GetVisualizarOutros(1));
    EXPECT_FALSE(idle.back()->pending());
  }
  // at most the one let go last, waiting in the pool (or taken by this query)
  EXPECT_LE(test::QueryInt(db, "select count(*) from mon$attachments "
                               "where mon$system_flag = 0 and mon$attachment_id <> current_connection"),
            1);
}

TEST_F(SrvDbaBaseTest, DefaultResetsTheMessageTheFilterAndTheSessionUser) {
  auto session = std::make_shared<RemoteSession>();
  session->PutData("UserID", "4294967297");  // only the low 32 bits are kept
  Probe p;
  EXPECT_EQ(p.GetUsuarioLogado(), -1);
  // p was made before the session was bound, so its later 1 comes from Default(), while q picks
  // the id up at construction. 4294967297 is 2^32 + 1, whose low 32 bits are 1.
  SessionScope scope(session);
  p.SetWhere(true);
  p.HandleError("x");
  p.Default();
  EXPECT_FALSE(p.GetIsWhere());
  EXPECT_EQ(p.GetMensagem(), "");
  EXPECT_EQ(p.GetUsuarioLogado(), 1);
  Probe q;
  EXPECT_EQ(q.GetUsuarioLogado(), 1);
}

TEST_F(SrvDbaBaseTest, TheBaseServerOperationsChangeNothing) {
  Server s;
  s.setMessage("old");
  EXPECT_FALSE(s.Insert());
  EXPECT_EQ(s.message(), "");
  // The message is checked only after all three calls, so this shows that together they clear it,
  // not which one does.
  s.setMessage("old");
  EXPECT_FALSE(s.Update());
  EXPECT_FALSE(s.Delete());
  EXPECT_FALSE(s.Select(true));
  EXPECT_EQ(s.message(), "");
}

TEST(SrvDbaBaseJsonTest, SetResponseContentGoesToTheInvocation) {
  TOrvSrvDbaBaseJson json;
  json.SetResponseContent("[1,2]");
  auto metadata = TakeInvocationMetadata();
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->ResponseContent, "[1,2]");
}

}  // namespace
}  // namespace orv

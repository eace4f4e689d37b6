/*
 * Checks how connections to the main database are made, reused and renewed when the parameter file
 * changes, and how the one-statement functions report trouble. Those functions differ in how they
 * fail: SelectInteger, SelectString, ExecuteSQL and SelectDataSet turn a failing statement into an
 * empty or false result, TrySelectInteger marks it with an empty optional, and QueryInteger lets
 * the exception through. The last two tests work without the fixture and set the application
 * folder by hand, so they also have to put it back.
 */
#include "database_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app_paths.h"
#include "orv_query.h"
#include "lib_directories.h"
#include "domain_test_env.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::DomainTestEnv;

// Row 1 pairs a null number with padded text and row 2 has plain values, so null, trimming and
// normal reads can each be checked.
constexpr std::string_view kScript = R"(
create table T (ID integer not null primary key, V integer, S varchar(20));
insert into T values (1, null, '  texto  ');
insert into T values (2, 42, 'b');
)";

class DatabaseManagerTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kScript};
};

TEST_F(DatabaseManagerTest, EveryRequestGivesANewConnectionToTheMainDatabase) {
  auto a = TOrvDatabaseManager::NewConnectionMain();
  auto b = TOrvDatabaseManager::NewConnectionMain();
  EXPECT_NE(a.get(), b.get());
  EXPECT_FALSE(a->Connected());  // attaches on first use
  EXPECT_EQ(a->Params().database, env.main().file());
  // the users parameters serve only the recording of messages: users
  // connections reach the main database
  ASSERT_TRUE(TOrvDatabaseManager::IsActiveConnectionUsers());
  // The two files must differ, or the next check would pass whichever database was used.
  ASSERT_NE(env.users()->file(), env.main().file());
  EXPECT_EQ(TOrvDatabaseManager::NewConnectionUsers()->Params().database, env.main().file());
  // The users parameters still point to their own file, even though NewConnectionUsers does not
  // use it.
  EXPECT_EQ(fb::ConnectionParams::fromLines(*TOrvDatabaseManager::ParamsUsers()).database, env.users()->file());
}

TEST_F(DatabaseManagerTest, AnEditedMainFileTakesEffectAtTheNextConnection) {
  test::TestDatabase other("create table T (ID integer); insert into T values (7);");
  // This read goes through the first database, so the next one has to notice the edited file
  // without a restart of the manager.
  EXPECT_EQ(SelectInteger("select count(*) from T"), 2);
  DomainTestEnv::writeParamFile(env.configFile("OrvMainDB.cfg"), other.params());
  EXPECT_EQ(SelectInteger("select ID from T"), 7);
}

// Statements one after another reuse one attachment; a connection still owns
// its attachment alone, and an edit of the file takes a new one.
TEST_F(DatabaseManagerTest, AttachmentsAreReusedUntilTheMainFileChanges) {
  // Firebird gives each attachment its own number, so equal results mean that the same attachment
  // was used again.
  const std::string which = "select current_connection from rdb$database";
  const std::int32_t first = SelectInteger(which);
  ASSERT_NE(first, 0);
  EXPECT_EQ(SelectInteger(which), first);
  {
    auto held = TOrvDatabaseManager::NewConnectionMain();
    TOrvQuery q(*held);
    // The open query takes the idle attachment, which is why it reports the same number as before.
    // While it is held, a separate statement has to get another one.
    q.Open(which);
    EXPECT_EQ(q.Fields(0).AsInteger(), first);
    EXPECT_NE(SelectInteger(which), first) << "an attachment in use is never lent";
  }
  // The database stays the same and a setting is merely added, yet the change to the file is
  // enough to retire the old attachment. The new one is then reused in its turn.
  std::ofstream(env.configFile("OrvMainDB.cfg"), std::ios::app) << "StatementTimeout=60\n";
  const std::int32_t edited = SelectInteger(which);
  EXPECT_NE(edited, first);
  EXPECT_EQ(SelectInteger(which), edited);
  // and with reuse turned off in the file, each statement attaches anew
  std::ofstream(env.configFile("OrvMainDB.cfg"), std::ios::app) << "PoolIdleTimeout=0\n";
  const std::int32_t off = SelectInteger(which);
  EXPECT_NE(SelectInteger(which), off);
}

TEST_F(DatabaseManagerTest, NewConnectionMainWithAProcFreesTheConnectionAlsoWhenItThrows) {
  int seen = 0;
  TOrvDatabaseManager::NewConnectionMain([&](TOrvConnection& c) {
    // The callback receives a connection that is not yet attached and opens it itself.
    c.Open();
    seen = c.Connected() ? 1 : 0;
  });
  EXPECT_EQ(seen, 1);
  // An exception from the callback reaches the caller with its type intact.
  EXPECT_THROW(TOrvDatabaseManager::NewConnectionMain([](TOrvConnection&) { throw std::runtime_error("x"); }),
               std::runtime_error);
}

TEST_F(DatabaseManagerTest, ExecuteSqlCommitsOrRollsBack) {
  EXPECT_TRUE(ExecuteSQL("  insert into T values (3, 3, 'c')  "));
  EXPECT_EQ(SelectInteger("select count(*) from T"), 3);
  // The duplicate key breaks the primary key and is rolled back. Row 3 keeps its text c, and the
  // functions go on working after both failures.
  EXPECT_FALSE(ExecuteSQL("insert into T values (3, 3, 'dup')"));
  EXPECT_FALSE(ExecuteSQL("update T set V = 1 where"));
  EXPECT_EQ(SelectString("select S from T where ID = 3"), "c");
  EXPECT_FALSE(ExecuteSQL(" \n\t "));
}

TEST_F(DatabaseManagerTest, SingleValueSelectsGiveTheEmptyResultOnNullNoRowOrFailure) {
  struct Case {
    const char* sql;
    std::int32_t integer;
    const char* text;
    bool failed;  // what the Try reads tell apart
  };
  // A zero from SelectInteger may mean null, no row or an error; the last column says which of
  // these TrySelectInteger reports as a failure. It concerns the integer read alone: the text row
  // fails as a number but is still returned, trimmed, as a string.
  const Case cases[] = {
      {"select V from T where ID = 2", 42, "42", false},
      {"select V from T where ID = 1", 0, "", false},      // null
      {"select V from T where ID = 99", 0, "", false},     // no row
      {"select V from T where", 0, "", true},              // syntax error
      {"select V from NO_SUCH_TABLE", 0, "", true},        // missing object
      {"select S from T where ID = 1", 0, "texto", true},  // not a number; text trimmed
      {"   ", 0, "", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectInteger(c.sql), c.integer) << c.sql;
    EXPECT_EQ(SelectString(c.sql), c.text) << c.sql;
    EXPECT_EQ(!TrySelectInteger(c.sql).has_value(), c.failed) << c.sql;
    // Dereferencing an empty optional is undefined, so the value is compared only where one is
    // expected.
    if (!c.failed) {
      EXPECT_EQ(*TrySelectInteger(c.sql), c.integer) << c.sql;
    }
  }
}

TEST_F(DatabaseManagerTest, SelectDataSetHandsTheOpenQueryAndReportsItsFailures) {
  int rows = 0;
  // The query arrives already open on its first row, so the loop starts reading at once. The ids 1
  // and 2 add up to the 3 expected below.
  EXPECT_TRUE(SelectDataSet("select ID from T order by ID", [&](TOrvQuery& q) {
    for (; !q.Eof(); q.Next()) rows += q.Fields(0).AsInteger();
  }));
  EXPECT_EQ(rows, 3);
  // An exception thrown by the callback is turned into false, just like a failing or blank
  // statement.
  EXPECT_FALSE(SelectDataSet("select ID from T", [](TOrvQuery&) { throw std::runtime_error("callback"); }));
  EXPECT_FALSE(SelectDataSet("select nothing from", [](TOrvQuery&) {}));
  EXPECT_FALSE(SelectDataSet("", [](TOrvQuery&) {}));
}

TEST_F(DatabaseManagerTest, QueryIntegerLetsErrorsThrough) {
  EXPECT_EQ(QueryInteger("select V from T where ID = 2"), 42);
  // A missing row is still 0 here; just the errors are treated differently from SelectInteger.
  EXPECT_EQ(QueryInteger("select V from T where ID = 99"), 0);
  EXPECT_THROW(QueryInteger("select V from NO_SUCH_TABLE"), fb::FbError);
}

TEST_F(DatabaseManagerTest, TheDriversFileNamesTheClientLibrary) {
  // Two sections name a library, and the one under FB must win. The home folder and the library
  // name are joined with a slash. The connection is not opened, so the library need not exist.
  std::ofstream(env.configFile("OrvDriversDB.cfg")) << "[Other]\nVendorLib=wrong.so\n[FB]\nVendorHome=/opt/firebird\nVendorLib=libfbclient.so.2\n";
  env.restartManager();
  EXPECT_EQ(TOrvDatabaseManager::NewConnectionMain()->Params().clientLibrary, "/opt/firebird/libfbclient.so.2");
}

TEST(DatabaseManagerFiles, WithoutTheMainFileNoConnectionIsMadeAndBlankStatementsTouchNothing) {
  test::TempDir app("orvapp");
  // Set before Init, which creates its folders below this path.
  SetAppFolder(app.path());
  TORVLibDirectories::Init();
  TDmdManagerConn::CreateInstance();
  ASSERT_NE(TDmdManagerConn::Instance(), nullptr);
  // Creating the manager does not throw when the file is missing. It keeps the reason, including
  // the file name, and the exception comes when a connection is requested.
  EXPECT_NE(TDmdManagerConn::Instance()->LoadError().find("OrvMainDB.cfg"), std::string::npos);
  EXPECT_FALSE(TOrvDatabaseManager::IsActiveConnectionUsers());
  EXPECT_THROW(TOrvDatabaseManager::NewConnectionMain(), std::runtime_error);
  // a blank statement gives its empty result without asking for a connection
  EXPECT_FALSE(ExecuteSQL("   "));
  EXPECT_EQ(SelectInteger(""), 0);
  // A real statement needs a connection, so the missing file surfaces as an exception and not as
  // the false given for a statement that fails.
  EXPECT_THROW(ExecuteSQL("delete from T"), std::runtime_error);
  // nothing is written into ConfigDB
  EXPECT_TRUE(fs::is_empty(app.path() + "/ConfigDB"));
  TDmdManagerConn::ReleaseInstance();
  EXPECT_EQ(TDmdManagerConn::Instance(), nullptr);
  // The folder setting outlives the test while the temporary directory does not, so it is cleared
  // for the tests that follow.
  SetAppFolder("");
}

TEST(DatabaseManagerFiles, InitCreatesTheWorkingFoldersAndLeavesExistingOnes) {
  test::TempDir app("orvapp");
  SetAppFolder(app.path());
  // One folder and a file in it exist beforehand, so the test also shows that Init accepts an
  // existing folder and keeps its content.
  fs::create_directories(app.path() + "/Logs");
  std::ofstream(app.path() + "/Logs/keep.txt") << "x";
  TORVLibDirectories::Init();
  for (const char* f : {"ConfigDB", "images", "images/stores", "Logs", "email"})
    EXPECT_TRUE(fs::is_directory(app.path() + "/" + f)) << f;
  EXPECT_TRUE(fs::exists(app.path() + "/Logs/keep.txt"));
  SetAppFolder("");
}

}  // namespace
}  // namespace orv

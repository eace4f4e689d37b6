#include <gtest/gtest.h>

#include <ibase.h>

#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "fb_connection.h"
#include "fb_params_notes.h"
#include "test_database.h"

namespace orv::fb {
namespace {

using orv::test::TestDatabase;

constexpr const char* kTypesDdl = R"(
create table TIPOS_TESTE (
  ID integer not null primary key,
  C_SMALL smallint,
  C_INT integer,
  C_NUM9 numeric(9,2),
  C_NUM15 numeric(15,4),
  C_DOUBLE double precision,
  C_FLOAT float,
  C_DATE date,
  C_VARCHAR varchar(60),
  C_CHAR char(10),
  C_TEXTBLOB blob sub_type 1,
  C_BINBLOB blob sub_type 0,
  C_BOOL boolean
);
)";

// One row through every column type, written and read back.
TEST(FirebirdTypes, EveryColumnTypeRoundTrips) {
  TestDatabase db(kTypesDdl);
  auto conn = db.connect();
  const double when = 45322.4305555556;  // 31/01/2024 10:20:00
  const std::string binary("\x00\x01\xFF\x80zz", 6);
  {
    auto tx = conn->begin();
    Statement ins(*tx, "insert into TIPOS_TESTE values (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    ASSERT_EQ(ins.paramCount(), 13u);
    ins.setInt(0, 1);
    ins.setInt(1, -32768);
    ins.setInt(2, 2147483647);
    ins.setDecimal(3, "1234567.89");
    ins.setDecimal(4, "-98765.4321");
    ins.setDouble(5, 3.141592653589793);
    ins.setDouble(6, 2.5);
    ins.setDateTime(7, when);
    ins.setString(8, "ação");
    ins.setString(9, "AB");
    ins.setString(10, std::string(70000, 'x'));
    ins.setBytes(11, binary);
    ins.setBool(12, true);
    EXPECT_EQ(ins.execute(), 1);
    tx->commit();
  }
  auto tx = conn->begin();
  Statement sel(*tx, "select * from TIPOS_TESTE where ID = ?");
  sel.setInt(0, 1);
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getInt32("C_SMALL"), -32768);
  EXPECT_EQ(rs->getInt64("C_INT"), 2147483647);
  EXPECT_EQ(rs->getDecimalText(rs->indexOf("C_NUM9")), "1234567.89");
  EXPECT_DOUBLE_EQ(rs->getDouble("C_NUM9"), 1234567.89);
  EXPECT_DOUBLE_EQ(rs->getDouble("C_NUM15"), -98765.4321);  // double precision in dialect 1
  EXPECT_DOUBLE_EQ(rs->getDouble("C_DOUBLE"), 3.141592653589793);
  EXPECT_FLOAT_EQ(static_cast<float>(rs->getDouble("C_FLOAT")), 2.5f);
  EXPECT_NEAR(rs->getDateTime("C_DATE"), when, 1e-8);  // date means timestamp in dialect 1
  EXPECT_EQ(rs->getString("C_VARCHAR"), "ação");
  EXPECT_EQ(rs->getString("C_CHAR"), "AB");  // CHAR padding dropped
  EXPECT_EQ(rs->getString("C_TEXTBLOB"), std::string(70000, 'x'));
  EXPECT_EQ(rs->getBytes("C_BINBLOB"), binary);
  EXPECT_TRUE(rs->getBool("C_BOOL"));
  EXPECT_FALSE(rs->next());
}

TEST(FirebirdTypes, NullIsNotAnEmptyBlob) {
  TestDatabase db("create table B (ID integer not null primary key, DADO blob sub_type 0);");
  auto conn = db.connect();
  auto tx = conn->begin();
  {
    Statement ins(*tx, "insert into B values (?, ?)");
    ins.setInt(0, 1);
    ins.setNull(1);
    ins.execute();
    ins.setInt(0, 2);
    ins.setBytes(1, "");
    ins.execute();
  }
  Statement sel(*tx, "select ID, DADO from B order by ID");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_TRUE(rs->isNull(1));
  ASSERT_TRUE(rs->next());
  EXPECT_FALSE(rs->isNull(1));
  EXPECT_EQ(rs->getBytes(1), "");
}

TEST(FirebirdText, AccentedTextRoundTripsThroughWin1252) {
  TestDatabase db("create table T (ID integer not null, NOME varchar(20), OBS blob sub_type 1);");
  auto conn = db.connect();
  auto tx = conn->begin();
  const char* texts[] = {"São Paulo", "ação", "Ç", "€ çãõéü", "日本"};
  int id = 0;
  for (const char* t : texts) {
    Statement ins(*tx, "insert into T values (?, ?, ?)");
    ins.setInt(0, ++id);
    ins.setString(1, t);
    ins.setString(2, t);
    ins.execute();
  }
  // literals in the statement text are converted too
  tx->execute("insert into T values (99, 'Ação literal', null)");
  Statement sel(*tx, "select NOME, OBS, octet_length(NOME) from T where ID = ?");
  const struct { int id; const char* expected; int bytes; } cases[] = {
      {1, "São Paulo", 9}, {2, "ação", 4}, {3, "Ç", 1}, {4, "€ çãõéü", 7}, {5, "??", 2}, {99, "Ação literal", 12}};
  for (const auto& c : cases) {
    sel.setInt(0, c.id);
    auto rs = sel.open();
    ASSERT_TRUE(rs->next()) << c.id;
    EXPECT_EQ(rs->getString(0), c.expected) << c.id;
    if (c.id != 99) {
      EXPECT_EQ(rs->getString(1), c.expected) << c.id;
    }
    EXPECT_EQ(rs->getInt32(2), c.bytes) << c.id;  // one byte a character in the database
  }
}

// A value is converted to the type the server describes for its parameter.
TEST(FirebirdParams, ValuesConvertToTheDescribedType) {
  TestDatabase db(
      "create table P (ID integer not null, S smallint, V varchar(20), B blob sub_type 1, N numeric(9,3), "
      "D date, F double precision);");
  auto conn = db.connect();
  auto tx = conn->begin();
  Statement ins(*tx, "insert into P values (?,?,?,?,?,?,?)");
  ins.setString(0, "7");        // text into INTEGER
  ins.setInt(1, 12);            // integer into SMALLINT
  ins.setInt(2, 345);           // integer into VARCHAR
  ins.setString(3, "texto");    // text into BLOB
  ins.setDouble(4, 2.0005);     // double into NUMERIC(9,3), rounded
  ins.setDateTime(5, 0.5);      // 30/12/1899 12:00
  ins.setDecimal(6, "1.25");    // decimal into DOUBLE
  ins.execute();
  Statement sel(*tx, "select ID, S, V, B, N, D, F from P");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getInt32(0), 7);
  EXPECT_EQ(rs->getInt32(1), 12);
  EXPECT_EQ(rs->getString(2), "345");
  EXPECT_EQ(rs->getString(3), "texto");
  EXPECT_EQ(rs->getDecimalText(4), "2.001");
  EXPECT_DOUBLE_EQ(rs->getDateTime(5), 0.5);
  EXPECT_DOUBLE_EQ(rs->getDouble(6), 1.25);

  Statement bad(*tx, "insert into P (ID, S) values (?, ?)");
  bad.setInt(0, 8);
  bad.setInt(1, 70000);  // does not fit a SMALLINT
  EXPECT_THROW(bad.execute(), FbError);
  Statement badText(*tx, "insert into P (ID) values (?)");
  badText.setString(0, "doze");
  EXPECT_THROW(badText.execute(), FbError);
  // a text longer than any VARCHAR is refused, never cut by a wrapped length
  Statement tooLong(*tx, "insert into P (ID, V) values (9, ?)");
  tooLong.setString(0, std::string(65536 + 10, 'a'));  // would wrap to 10 bytes
  EXPECT_THROW(tooLong.execute(), FbError);
  Statement count(*tx, "select count(*) from P where ID = 9");
  auto none = count.open();
  ASSERT_TRUE(none->next());
  EXPECT_EQ(none->getInt32(0), 0);
}

// Values without a counterpart in the target type are errors, not wrapped numbers.
TEST(FirebirdParams, OutOfRangeNumbersAndDatesAreErrors) {
  TestDatabase db("create table Q (ID integer not null, N numeric(9,2), F double precision, D date);");
  auto conn = db.connect();
  auto tx = conn->begin();
  struct Case {
    const char* what;
    void (*bind)(Statement&);
  };
  const Case cases[] = {
      {"decimal text with an exponent beyond 64 bits", [](Statement& s) { s.setDecimal(0, "1e300"); }},
      {"decimal text with trailing garbage", [](Statement& s) { s.setDecimal(0, "1e5x"); }},
      {"decimal text with trailing garbage into a double", [](Statement& s) { s.setDecimal(1, "2.5x"); }},
      {"date that is not a number", [](Statement& s) { s.setDateTime(2, std::nan("")); }},
      {"date beyond the year 9999", [](Statement& s) { s.setDateTime(2, 1e12); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Statement ins(*tx, "insert into Q (ID, N, F, D) values (1, ?, ?, ?)");
    ins.setNull(0);
    ins.setNull(1);
    ins.setNull(2);
    c.bind(ins);
    EXPECT_THROW(ins.execute(), FbError);
  }

  tx->execute("insert into Q (ID, F) values (2, 1e300)");
  Statement sel(*tx, "select F from Q where ID = 2");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_THROW(rs->getInt64(0), FbError);
  EXPECT_DOUBLE_EQ(rs->getDouble(0), 1e300);
}

// A time in the last half tenth of a millisecond of a day is written in that
// day, as its last tenth of a millisecond: never as the next day's midnight,
// nor refused on the last day there is.
TEST(FirebirdParams, ATimeAtTheEndOfADayStaysInThatDay) {
  TestDatabase db("create table E (ID integer not null, D date);");
  auto conn = db.connect();
  auto tx = conn->begin();
  constexpr double kTicksPerDay = 864000000;
  const double days[] = {45657, 2958465, -1};  // 31/12/2024, 31/12/9999, 29/12/1899
  for (const double day : days) {
    SCOPED_TRACE(day);
    const double fraction = (kTicksPerDay - 0.4) / kTicksPerDay;
    Statement ins(*tx, "insert into E (ID, D) values (1, ?)");
    ins.setDateTime(0, day < 0 ? day - fraction : day + fraction);
    ins.execute();
    Statement sel(*tx, "select D from E");
    auto rs = sel.open();
    ASSERT_TRUE(rs->next());
    const double read = rs->getDateTime(0);
    EXPECT_EQ(std::trunc(read), day);
    EXPECT_NEAR(std::fabs(read - day), (kTicksPerDay - 1) / kTicksPerDay, 1e-9);
    rs.reset();
    tx->execute("delete from E");
  }
}

// Decimal text bound into a scaled NUMERIC is rounded as the server rounds
// the same text: on the first dropped digit only, half away from zero.
TEST(FirebirdParams, DecimalTextRoundsAsTheServerDoes) {
  TestDatabase db("create table DEC_TESTE (ID integer not null, N numeric(9,2), S numeric(4,1));");
  auto conn = db.connect();
  auto tx = conn->begin();
  const struct {
    const char* text;
    const char* n92;  // into NUMERIC(9,2)
    const char* n41;  // into NUMERIC(4,1), a SMALLINT underneath
  } cases[] = {
      {"1.2347", "1.23", "1.2"},    {"10.3446", "10.34", "10.3"}, {"0.0049", "0.00", "0.0"},
      {"1.235", "1.24", "1.2"},     {"1.2350001", "1.24", "1.2"}, {"-1.2347", "-1.23", "-1.2"},
      {"-1.235", "-1.24", "-1.2"},  {"-0.0049", "0.00", "0.0"},   {"0.005", "0.01", "0.0"},
      {"99.995", "100.00", "100.0"}, {"1.25", "1.25", "1.3"},     {"-1.25", "-1.25", "-1.3"},
      {"12", "12.00", "12.0"},      {"+7.1", "7.10", "7.1"},      {".5", "0.50", "0.5"},
      {"1.2347e1", "12.35", "12.3"}, {"1.2344e1", "12.34", "12.3"}, {"125e-3", "0.13", "0.1"},
      {"-2.675E0", "-2.68", "-2.7"}, {"0.00449e1", "0.04", "0.0"},
  };
  Statement ins(*tx, "insert into DEC_TESTE (ID, N, S) values (?, ?, ?)");
  int id = 0;
  for (const auto& c : cases) {
    ins.setInt(0, ++id);
    ins.setDecimal(1, c.text);
    ins.setDecimal(2, c.text);
    ins.execute();
    // the server's own conversion of the same text
    tx->execute("insert into DEC_TESTE (ID, N, S) values (" + std::to_string(1000 + id) + ", cast('" +
                std::string(c.text) + "' as numeric(9,2)), cast('" + c.text + "' as numeric(4,1)))");
  }
  Statement sel(*tx, "select N, S from DEC_TESTE where ID = ?");
  id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sel.setInt(0, 1000 + ++id);
    auto server = sel.open();
    ASSERT_TRUE(server->next());
    EXPECT_EQ(server->getDecimalText(0), c.n92) << "the server rounds otherwise";
    EXPECT_EQ(server->getDecimalText(1), c.n41) << "the server rounds otherwise";
    server.reset();
    sel.setInt(0, id);
    auto ours = sel.open();
    ASSERT_TRUE(ours->next());
    EXPECT_EQ(ours->getDecimalText(0), c.n92);
    EXPECT_EQ(ours->getDecimalText(1), c.n41);
  }
}

TEST(FirebirdStatements, ReturningAndRowsAffected) {
  TestDatabase db(
      "create table R (ID integer not null primary key, NOME varchar(10));"
      "create generator GEN_R;");
  auto conn = db.connect();
  auto tx = conn->begin();
  Statement ins(*tx, "insert into R (ID, NOME) values (gen_id(GEN_R, 1), ?) returning ID");
  ins.setString(0, "a");
  ins.execute();
  ASSERT_TRUE(ins.hasReturning());
  EXPECT_EQ(ins.getInt32(0), 1);
  ins.setString(0, "b");
  ins.execute();
  EXPECT_EQ(ins.getInt32("ID"), 2);
  EXPECT_EQ(tx->execute("update R set NOME = 'x'"), 2);
  EXPECT_EQ(tx->execute("delete from R where ID = 5"), 0);
}

TEST(FirebirdStatements, GeneratorInDialectOne) {
  TestDatabase db("create generator GEN_PEDIDO; set generator GEN_PEDIDO to 41;");
  auto conn = db.connect();
  auto tx = conn->begin();
  Statement sel(*tx,
                "select\r\ngen_id(GEN_PEDIDO, 1) as GEN_PEDIDO\r\n"
                "from rdb$generators where rdb$generator_name = 'GEN_PEDIDO'\r\n");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getInt64(0), 42);
  Statement dialect(*tx, "select mon$sql_dialect from mon$database");
  auto d = dialect.open();
  ASSERT_TRUE(d->next());
  EXPECT_EQ(d->getInt32(0), 1);
}

TEST(FirebirdErrors, ConstraintViolationsHaveKindAndName) {
  TestDatabase db(R"(
    create table PAI (ID integer not null, constraint PK_PAI primary key (ID));
    create table FILHO (ID integer not null, PAI integer, QTD integer, NOME varchar(10) not null,
      constraint PK_FILHO primary key (ID),
      constraint FK_FILHO_PAI foreign key (PAI) references PAI (ID),
      constraint CK_FILHO_QTD check (QTD >= 0));
    insert into PAI values (1);
    insert into FILHO values (1, 1, 1, 'a');
  )");
  auto conn = db.connect();
  const struct { const char* sql; ErrorKind kind; const char* name; } cases[] = {
      {"insert into PAI values (1)", ErrorKind::UniqueKey, "PK_PAI"},
      {"insert into FILHO values (2, 9, 1, 'b')", ErrorKind::ForeignKey, "FK_FILHO_PAI"},
      {"insert into FILHO values (3, 1, -1, 'c')", ErrorKind::Check, "CK_FILHO_QTD"},
      {"insert into FILHO (ID) values (4)", ErrorKind::NotNull, "NOME"},
      {"delete from PAI", ErrorKind::ForeignKey, "FK_FILHO_PAI"},
      {"select X from NAO_EXISTE", ErrorKind::NotFound, "NAO_EXISTE"},
  };
  for (const auto& c : cases) {
    auto tx = conn->begin();
    try {
      tx->execute(c.sql);
      ADD_FAILURE() << c.sql << " did not fail";
    } catch (const FbError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_FALSE(e.codes().empty());
    }
  }
  // the foreign-key text carries the constraint name intact, in quotes
  auto tx = conn->begin();
  try {
    tx->execute("insert into FILHO values (5, 9, 1, 'e')");
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find("violation of FOREIGN KEY constraint \"FK_FILHO_PAI\""), std::string::npos)
        << e.what();
  }
}

TEST(FirebirdErrors, LockConflictIsReportedNotHung) {
  TestDatabase db("create table L (ID integer not null primary key, V integer); insert into L values (1, 0);");
  ConnectionParams p = db.params();
  p.lockTimeoutSeconds = 1;
  Connection a(p), b(p);
  auto ta = a.begin();
  ta->execute("update L set V = 1 where ID = 1");
  auto tb = b.begin();
  try {
    tb->execute("update L set V = 2 where ID = 1");
    ADD_FAILURE() << "no conflict";
  } catch (const FbError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::LockConflict) << e.what();
  }
}

// A statement that waited for the transaction that deleted its row, which
// then committed, fails with Firebird 3's "cannot update erased record": the
// other writer got through, as in an update conflict, and the same work in a
// new transaction finds the row gone.
TEST(FirebirdErrors, ARowDeletedByTheWriterWaitedForIsALockConflict) {
  TestDatabase db(
      "create table L (ID integer not null primary key, V integer);\n"
      "set term ^ ;\n"
      "create procedure P_L as begin update L set V = 4 where ID = 1; end^\n"
      "set term ; ^\n");
  const char* statements[] = {
      "update L set V = 2 where ID = 1",
      "delete from L where ID = 1",
      "update or insert into L (ID, V) values (1, 3) matching (ID)",
      "execute procedure P_L",  // the procedure's place follows the engine's words
  };
  Connection watcher(db.params());
  // the waiter's statement under way, as the database lists it
  const auto waiting = [&](const std::string& sql) {
    auto tx = watcher.begin();
    Statement running(*tx, "select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$SQL_TEXT = ?");
    running.setString(0, sql);
    auto rs = running.open();
    return rs->next() && rs->getInt32(0) > 0;
  };
  for (const std::string sql : statements) {
    SCOPED_TRACE(sql);
    // A statement is listed as under way a moment before it reaches the row
    // (a procedure's update, or any on a loaded machine): a round where it
    // came after the commit and found no row is played again.
    std::optional<FbError> failure;
    for (int round = 0; round < 5 && !failure; ++round) {
      {
        Connection setup(db.params());
        auto tx = setup.begin();
        tx->execute("update or insert into L (ID, V) values (1, 0) matching (ID)");
        tx->commit();
      }
      Connection deleter(db.params()), waiter(db.params());
      auto deleting = deleter.begin();
      deleting->execute("delete from L where ID = 1");
      auto waited = std::async(std::launch::async, [&]() -> std::optional<FbError> {
        auto tx = waiter.begin();
        try {
          tx->execute(sql);
        } catch (const FbError& e) {
          return e;
        }
        return std::nullopt;
      });
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!waiting(sql) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      deleting->commit();
      failure = waited.get();
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), ErrorKind::LockConflict) << failure->what();
    EXPECT_NE(std::string(failure->what()).find("erased record"), std::string::npos) << failure->what();
  }
}

// Firebird 3 has no statement time-out: a statement waiting on a row lock
// would wait as long as the lock is held. The watchdog cancels it at its limit,
// embedded and over TCP.
void expectCancelledAtItsLimit(const TestDatabase& db) {
  ConnectionParams p = db.params();
  p.lockTimeoutSeconds = 60;  // only the statement's limit can end the wait sooner
  p.statementTimeout = std::chrono::milliseconds(200);
  Connection holder(db.params()), waiter(p);
  auto held = holder.begin();
  held->execute("update L set V = 1 where ID = 1");
  auto tx = waiter.begin();
  try {
    tx->execute("update L set V = 2 where ID = 1");
    ADD_FAILURE() << "not cancelled";
  } catch (const FbError& e) {
    EXPECT_TRUE(e.hasCode(isc_cancelled)) << e.what();
    EXPECT_NE(std::string(e.what()).find("time limit of 200 ms"), std::string::npos) << e.what();
  }
  // the connection and its transaction go on
  held->rollback();
  EXPECT_EQ(tx->execute("update L set V = 2 where ID = 1"), 1);
  tx->commit();
}

constexpr const char* kLockedRow =
    "create table L (ID integer not null primary key, V integer); insert into L values (1, 0);";

TEST(FirebirdTimeLimits, AStatementWaitingOnALockIsCancelledAtItsLimit) {
  expectCancelledAtItsLimit(TestDatabase(kLockedRow));
}

TEST(FirebirdTimeLimits, AStatementWaitingOnALockIsCancelledAtItsLimitOverTcp) {
  auto server = orv::test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server on loopback";
  expectCancelledAtItsLimit(TestDatabase(*server, kLockedRow));
}

TEST(FirebirdConnections, BadTargetsGiveConnectionErrors) {
  orv::test::TempDir dir;
  ConnectionParams missing;
  missing.database = dir.file("nao_existe.fdb");
  ConnectionParams garbage;
  garbage.database = dir.file("lixo.fdb");
  {
    FILE* f = std::fopen(garbage.database.c_str(), "w");
    std::fputs("this is not a database", f);
    std::fclose(f);
  }
  ConnectionParams closedPort;
  closedPort.database = "127.0.0.1/1:" + dir.file("x.fdb");
  closedPort.password = "x";
  for (const auto& p : {missing, garbage, closedPort}) {
    Connection c(p);
    try {
      c.open();
      ADD_FAILURE() << p.database << " opened";
    } catch (const FbError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Connection) << p.database << ": " << e.what();
      EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_FALSE(c.isOpen());
  }
}

TEST(FirebirdConnections, ReopensAfterCloseAndRollsBackWhatIsLeftOpen) {
  TestDatabase db("create table C (ID integer);");
  Connection c(db.params());
  auto tx = c.begin();  // opens on demand
  tx->execute("insert into C values (1)");
  c.close();            // the pending insert is rolled back
  EXPECT_FALSE(tx->isActive());
  auto tx2 = c.begin();
  Statement sel(*tx2, "select count(*) from C");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getInt32(0), 0);
}

// The page cache asked for at creation is kept in the database, for every later attachment.
TEST(FirebirdConnections, ACreatedDatabaseKeepsThePageCacheAskedFor) {
  orv::test::TempDir dir;
  for (const int buffers : {0, 300}) {
    ConnectionParams p;
    p.database = dir.file("b" + std::to_string(buffers) + ".fdb");
    p.user = "SYSDBA";
    p.charset = "WIN1252";
    p.dialect = 1;
    Connection::createDatabase(p, /*forcedWrites=*/false, buffers);
    {
      Connection c(p);
      auto tx = c.begin();
      Statement sel(*tx, "select MON$PAGE_BUFFERS from MON$DATABASE");
      auto rs = sel.open();
      ASSERT_TRUE(rs->next());
      if (buffers > 0) {
        EXPECT_EQ(rs->getInt32(0), buffers);
      } else {
        EXPECT_NE(rs->getInt32(0), 300);
      }
    }
    Connection::dropDatabase(p);
  }
}

TEST(FirebirdServer, TcpPathAgainstTheRealServer) {
  auto server = orv::test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server on loopback";
  TestDatabase db(*server, "create table T (ID integer not null primary key, NOME varchar(20));");
  EXPECT_TRUE(db.params().isRemote());
  auto conn = db.connect();
  auto tx = conn->begin();
  Statement ins(*tx, "insert into T values (?, ?)");
  ins.setInt(0, 1);
  ins.setString(1, "São Paulo");
  ins.execute();
  tx->commit();
  auto tx2 = conn->begin();
  Statement sel(*tx2, "select NOME from T where ID = 1");
  auto rs = sel.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getString(0), "São Paulo");

  ConnectionParams wrong = db.params();
  wrong.password = "senha-errada";
  try {
    Connection c(wrong);
    c.open();
    ADD_FAILURE() << "wrong password accepted";
  } catch (const FbError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
    EXPECT_EQ(std::string(e.what()).find("senha-errada"), std::string::npos);
  }
}

TEST(FirebirdParamsLines, ReadsBothStacksLines) {
  auto p = ConnectionParams::fromLines({"Database=127.0.0.1/3050:/dados/ERP.FDB", "User_Name=SYSDBA",
                                        "Password=segredo", "ServerCharSet=WIN1252", "SQLDialect=1"});
  EXPECT_EQ(p.database, "127.0.0.1/3050:/dados/ERP.FDB");
  EXPECT_TRUE(p.isRemote());
  EXPECT_EQ(p.password, "segredo");
  auto q = ConnectionParams::fromLines(
      {"DriverID=FB", "Server=srv", "Port=3051", "database=/dados/ERP.FDB", "CharacterSet=UTF8", "garbage"});
  EXPECT_EQ(q.database, "srv/3051:/dados/ERP.FDB");
  EXPECT_EQ(q.charset, "UTF8");
  auto local = ConnectionParams::fromLines({"Database=/tmp/x.fdb"});
  EXPECT_FALSE(local.isRemote());
  EXPECT_EQ(describeForLog(p).find("segredo"), std::string::npos);
  EXPECT_EQ(p.toLines()[0], "Database=127.0.0.1/3050:/dados/ERP.FDB");

  // limits and pool settings: whole numbers (a statement limit above zero), else the default stays
  const ConnectionParams d;
  const struct {
    const char* line;
    std::chrono::milliseconds statement;
    std::chrono::seconds idle;
    int maxIdle;
  } settings[] = {
      {"StatementTimeout=30", std::chrono::seconds(30), d.poolIdleTimeout, d.poolMaxIdle},
      {"statementtimeout = 7", std::chrono::seconds(7), d.poolIdleTimeout, d.poolMaxIdle},
      {"StatementTimeout=0", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
      {"StatementTimeout=-5", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
      {"StatementTimeout=1.5", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
      {"StatementTimeout=", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
      {"PoolIdleTimeout=120", d.statementTimeout, std::chrono::seconds(120), d.poolMaxIdle},
      {"PoolIdleTimeout=0", d.statementTimeout, std::chrono::seconds(0), d.poolMaxIdle},
      {"PoolIdleTimeout=x", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
      {"PoolMaxIdle=3", d.statementTimeout, d.poolIdleTimeout, 3},
      {"PoolMaxIdle=-1", d.statementTimeout, d.poolIdleTimeout, d.poolMaxIdle},
  };
  for (const auto& c : settings) {
    const auto read = ConnectionParams::fromLines({c.line});
    EXPECT_EQ(read.statementTimeout, c.statement) << c.line;
    EXPECT_EQ(read.poolIdleTimeout, c.idle) << c.line;
    EXPECT_EQ(read.poolMaxIdle, c.maxIdle) << c.line;
  }
  // the wait for a row lock: whole seconds above zero, else the default
  // stays; above the ceiling, the ceiling; each refusal named with the value used
  const struct {
    const char* line;
    int seconds;
    const char* note;
  } lockWaits[] = {
      {"LockTimeout=2", 2, ""},
      {"locktimeout = 30", 30, ""},
      {"LockTimeout=3600", 3600, ""},
      {"LockTimeout=0", 10, "LockTimeout=0 recusado: deve ser um inteiro de 1 a 3600 s; usado 10"},
      {"LockTimeout=-5", 10, "LockTimeout=-5 recusado: deve ser um inteiro de 1 a 3600 s; usado 10"},
      {"LockTimeout=abc", 10, "LockTimeout=abc recusado: deve ser um inteiro de 1 a 3600 s; usado 10"},
      {"LockTimeout=1s", 10, "LockTimeout=1s recusado: deve ser um inteiro de 1 a 3600 s; usado 10"},
      {"LockTimeout=100000", 3600, "LockTimeout=100000 recusado: acima do teto de 3600 s; usado 3600"},
      {"LockTimeout=99999999999999999999", 3600,
       "LockTimeout=99999999999999999999 recusado: acima do teto de 3600 s; usado 3600"},
  };
  ASSERT_EQ(d.lockTimeoutSeconds, 10);
  for (const auto& c : lockWaits) {
    EXPECT_EQ(ConnectionParams::fromLines({c.line}).lockTimeoutSeconds, c.seconds) << c.line;
    const auto notes = RefusedSettings({"Database=x", c.line});
    EXPECT_EQ(notes, *c.note ? std::vector<std::string>{c.note} : std::vector<std::string>{}) << c.line;
  }
  q.lockTimeoutSeconds = 3;
  EXPECT_EQ(ConnectionParams::fromLines(q.toLines()), q);
}

TEST(FirebirdParamsLines, APasswordIsKeptExactlyAsWritten) {
  for (const std::string password : {"  com brancos  ", "\tx\t", " ", "a=b ", "segredo"}) {
    const auto p = ConnectionParams::fromLines({" Password = anterior", "Password=" + password, "User_Name= ORV "});
    EXPECT_EQ(p.password, password) << "[" << password << "]";
    EXPECT_EQ(p.user, "ORV");
    EXPECT_EQ(ConnectionParams::fromLines(p.toLines()).password, password);
  }
}

}  // namespace
}  // namespace orv::fb

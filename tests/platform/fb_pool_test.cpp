#include "fb_pool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fb_connection.h"
#include "fb_shutdown.h"
#include "test_database.h"

namespace orv::fb {
namespace {

using namespace std::chrono_literals;
using orv::test::TestDatabase;

// Which attachment a connection holds, as the server numbers them.
std::int64_t attachmentId(Connection& c) {
  auto tx = c.begin();
  Statement s(*tx, "select current_connection from rdb$database");
  auto rs = s.open();
  rs->next();
  return rs->getInt64(0);
}

std::int64_t count(const TestDatabase& db, const std::string& sql) {
  Connection c(db.params());
  auto tx = c.begin();
  Statement s(*tx, sql);
  auto rs = s.open();
  rs->next();
  return rs->getInt64(0);
}

bool attached(const TestDatabase& db, std::int64_t id) {
  return count(db, "select count(*) from mon$attachments where mon$attachment_id = " + std::to_string(id)) == 1;
}

// Ends an attachment from another one, as an administrator or a server
// shutdown would.
void endAttachment(const TestDatabase& db, std::int64_t id) {
  Connection c(db.params());
  auto tx = c.begin();
  tx->execute("delete from mon$attachments where mon$attachment_id = " + std::to_string(id));
  tx->commit();
}

class AttachmentPoolTest : public ::testing::Test {
 protected:
  AttachmentPoolTest() {
    params.poolIdleTimeout = 60s;
    params.poolMaxIdle = 2;
  }

  TestDatabase db{"create table T (ID integer not null primary key);"};
  ConnectionParams params = db.params();
  AttachmentPool::TimePoint now{};
  // declared after the database: its idle attachments close before the drop
  std::shared_ptr<AttachmentPool> pool = std::make_shared<AttachmentPool>([this] { return now; });
};

TEST_F(AttachmentPoolTest, AnAttachmentLetGoIsReusedAndNeverShared) {
  std::int64_t first;
  {
    Connection a(params, pool);
    first = attachmentId(a);
  }
  EXPECT_EQ(pool->idleCount(params), 1u);
  Connection b(params, pool), c(params, pool);
  EXPECT_EQ(attachmentId(b), first);
  EXPECT_EQ(pool->idleCount(params), 0u);
  // one owner at a time: the next connection attaches anew
  EXPECT_NE(attachmentId(c), first);
}

TEST_F(AttachmentPoolTest, OpenWorkIsRolledBackAndStatementsFreedOnRelease) {
  std::int64_t id;
  auto keptTx = std::unique_ptr<Transaction>();
  auto keptStatement = std::unique_ptr<Statement>();
  {
    Connection a(params, pool);
    id = attachmentId(a);
    keptTx = a.begin();
    keptTx->execute("insert into T values (1)");
    keptStatement = std::make_unique<Statement>(*keptTx, "select ID from T");
  }
  // what outlived its connection is ended, not reaching the next owner
  EXPECT_FALSE(keptTx->isActive());
  EXPECT_THROW(keptStatement->open(), FbError);
  Connection b(params, pool);
  ASSERT_EQ(attachmentId(b), id);
  EXPECT_EQ(count(db, "select count(*) from T"), 0);
  auto tx = b.begin();
  Statement s(*tx,
              "select (select count(*) from mon$transactions t where t.mon$attachment_id = current_connection), "
              "(select count(*) from mon$statements s where s.mon$attachment_id = current_connection) "
              "from rdb$database");
  auto rs = s.open();
  ASSERT_TRUE(rs->next());
  EXPECT_EQ(rs->getInt64(0), 1) << "only this transaction";
  EXPECT_EQ(rs->getInt64(1), 1) << "only this statement";
}

TEST_F(AttachmentPoolTest, ABrokenAttachmentIsNeverReused) {
  std::int64_t broken;
  {
    // broken while in use: the failure marks it
    Connection a(params, pool);
    broken = attachmentId(a);
    endAttachment(db, broken);
    try {
      attachmentId(a);
      ADD_FAILURE() << "the ended attachment still answered";
    } catch (const FbError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::Connection) << e.what();
    }
  }
  EXPECT_EQ(pool->idleCount(params), 0u);

  std::int64_t idle;
  {
    Connection a(params, pool);
    idle = attachmentId(a);
  }
  // broken while it waited: the ping before it is lent again finds it
  endAttachment(db, idle);
  ASSERT_EQ(pool->idleCount(params), 1u);
  now += 1s;
  Connection b(params, pool);
  const std::int64_t fresh = attachmentId(b);
  EXPECT_NE(fresh, idle);
  EXPECT_NE(fresh, broken);
}

// A right refused on an attachment stays refused on it after the grant is
// given (the attachment keeps what it was told): it is not reused, so the
// next connection sees the grant, as after a restart. Needs a server: the
// embedded engine has no users.
TEST(AttachmentPoolRights, AnAttachmentRefusedARightIsNotReusedSoAGrantReachesTheNextConnection) {
  const auto server = orv::test::serverParams();
  if (!server) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER) to make a database user on";
  TestDatabase db(*server, "create table GRANTED (ID integer); create table LATE (ID integer);");
  const std::string user = "ORVPOOL" + std::to_string(getpid());
  db.run("create or alter user " + user + " password 'pw" + std::to_string(getpid()) + "';");
  db.run("grant select on GRANTED to " + user + ";");
  ConnectionParams params = db.params();
  params.user = user;
  params.password = "pw" + std::to_string(getpid());
  params.poolIdleTimeout = 60s;
  AttachmentPool::TimePoint now{};
  auto pool = std::make_shared<AttachmentPool>([&] { return now; });
  std::int64_t refused = 0;
  {
    Connection a(params, pool);
    refused = attachmentId(a);
    auto tx = a.begin();
    EXPECT_THROW(
        {
          Statement late(*tx, "select count(*) from LATE");
          late.open();
        },
        FbError);
  }
  // what an attachment never asked for is read when it first asks: kept for reuse
  {
    Connection b(params, pool);
    auto tx = b.begin();
    Statement granted(*tx, "select count(*) from GRANTED");
    EXPECT_TRUE(granted.open()->next());
  }
  db.run("grant select on LATE to " + user + ";");
  {
    Connection c(params, pool);
    EXPECT_NE(attachmentId(c), refused);
    auto tx = c.begin();
    Statement late(*tx, "select count(*) from LATE");
    auto rs = late.open();
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt64(0), 0);
  }
  pool->closeAll();
  db.run("drop user " + user + ";");
}

TEST_F(AttachmentPoolTest, AnEditedParameterSetGetsANewAttachment) {
  std::int64_t first;
  {
    Connection a(params, pool);
    first = attachmentId(a);
  }
  ConnectionParams edited = params;
  edited.charset = "ISO8859_1";
  Connection b(edited, pool);
  EXPECT_NE(attachmentId(b), first);
  EXPECT_EQ(pool->idleCount(params), 1u);
}

TEST_F(AttachmentPoolTest, IdleAttachmentsCloseAfterTheirTimeOut) {
  std::int64_t id;
  {
    Connection a(params, pool);
    id = attachmentId(a);
  }
  now += 59s;
  pool->closeExpired();
  EXPECT_EQ(pool->idleCount(params), 1u);
  EXPECT_TRUE(attached(db, id));
  now += 1s;
  pool->closeExpired();
  EXPECT_EQ(pool->idleCount(params), 0u);
  EXPECT_FALSE(attached(db, id));
  // taking one also passes over the expired
  {
    Connection a(params, pool);
    id = attachmentId(a);
  }
  now += 60s;
  Connection b(params, pool);
  EXPECT_NE(attachmentId(b), id);
  EXPECT_FALSE(attached(db, id));
}

TEST_F(AttachmentPoolTest, TheIdleListIsBoundedAndReuseCanBeTurnedOff) {
  std::int64_t ids[3];
  {
    Connection a(params, pool), b(params, pool), c(params, pool);
    ids[0] = attachmentId(a);
    ids[1] = attachmentId(b);
    ids[2] = attachmentId(c);
    a.close();
    now += 1s;
    b.close();
    c.close();
  }
  EXPECT_EQ(pool->idleCount(params), 2u);
  EXPECT_FALSE(attached(db, ids[0])) << "the oldest goes";

  ConnectionParams off = params;
  off.poolIdleTimeout = 0s;
  {
    Connection a(off, pool);
    a.open();
  }
  EXPECT_EQ(pool->idleCount(off), 0u);
}

// A connection lets go between transactions only: never under open work.
TEST_F(AttachmentPoolTest, CloseIfIdleKeepsTheAttachmentWhileATransactionIsOpen) {
  Connection a(params, pool);
  const std::int64_t id = attachmentId(a);
  auto tx = a.begin();
  tx->execute("insert into T values (1)");
  EXPECT_FALSE(a.closeIfIdle());
  EXPECT_TRUE(a.isOpen());
  tx->commit();
  EXPECT_TRUE(a.closeIfIdle());
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(pool->idleCount(params), 1u);
  EXPECT_EQ(count(db, "select count(*) from T"), 1);
  // the next transaction takes an attachment again: the same one, let go last
  EXPECT_EQ(attachmentId(a), id);
  EXPECT_TRUE(a.closeIfIdle());
}

TEST_F(AttachmentPoolTest, AReadOnlyTransactionReadsCommittedWorkAndWritesNothing) {
  Connection writer(params, pool), reader(params, pool);
  auto w = writer.begin();
  w->execute("insert into T values (1)");
  auto r = reader.begin(Access::ReadOnly);
  const auto rows = [&] {
    Statement s(*r, "select count(*) from T");
    auto rs = s.open();
    rs->next();
    return rs->getInt64(0);
  };
  EXPECT_EQ(rows(), 0) << "uncommitted work is not seen, nor waited for";
  w->commit();
  EXPECT_EQ(rows(), 1) << "committed work is seen at the next statement";
  {
    Statement s(*r, "select mon$read_only from mon$transactions where mon$transaction_id = current_transaction");
    auto rs = s.open();
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt64(0), 1);
  }
  EXPECT_THROW(r->execute("insert into T values (2)"), FbError);
}

TEST_F(AttachmentPoolTest, DroppingADatabaseClosesItsIdleAttachments) {
  TestDatabase other("create table U (ID integer);");
  {
    auto c = ConnectionFactory::open(other.params());
    attachmentId(*c);
  }
  EXPECT_GE(AttachmentPool::process()->idleCount(other.params()), 1u);
  Connection::dropDatabase(other.params());
  EXPECT_EQ(AttachmentPool::process()->idleCount(other.params()), 0u);
}

// The client's shutdown at exit is skipped only when no attachment is left
// open: every way one is made and ends is counted.
TEST_F(AttachmentPoolTest, EveryAttachmentIsCountedUntilItEnds) {
  const int before = OpenAttachments();
  {
    Connection a(params, pool);
    attachmentId(a);
    EXPECT_EQ(OpenAttachments(), before + 1) << "in use";
  }
  EXPECT_EQ(OpenAttachments(), before + 1) << "idle in a pool";
  {
    Connection a(params, pool), b(params, pool);
    attachmentId(a);
    attachmentId(b);
    EXPECT_EQ(OpenAttachments(), before + 2) << "one taken from the pool, one new";
  }
  pool->closeAll();
  EXPECT_EQ(OpenAttachments(), before) << "the pool closed";
  {
    Connection a(params);
    attachmentId(a);
    endAttachment(db, attachmentId(a));
    EXPECT_THROW(attachmentId(a), FbError);
  }
  EXPECT_EQ(OpenAttachments(), before) << "broken and let go";
  {
    TestDatabase other("create table U (ID integer);");
    auto c = ConnectionFactory::open(other.params());
    attachmentId(*c);
    c.reset();
    Connection::dropDatabase(other.params());
  }
  EXPECT_EQ(OpenAttachments(), before) << "a database created and dropped";
  Connection held(params);
  attachmentId(held);
  EXPECT_FALSE(LeaveClient()) << "an attachment still open";
}

}  // namespace
}  // namespace orv::fb

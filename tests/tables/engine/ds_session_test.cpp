/*
 * Checks how the user id is looked up through the session that a SessionScope binds to the running
 * thread, and how the invocation metadata is handed over. The tests write the text item "UserID"
 * of a RemoteSession and read it back as a number through TORVSession, or the other way round. A
 * binding ends with its scope, so a test leaves no session behind for the one after it.
 */
#include "ds_session.h"

#include <gtest/gtest.h>

#include <thread>

namespace orv {
namespace {

TEST(TORVSessionTest, WithoutASessionTheUserIsMinusOneAndSettingDoesNothing) {
  EXPECT_EQ(TORVSession::GetUserID(), -1);
  TORVSession::SetUserID(5);
  EXPECT_EQ(TORVSession::GetUserID(), -1);
  EXPECT_EQ(CurrentSession(), nullptr);
}

TEST(TORVSessionTest, ReadsTheUserIdItemOfTheBoundSession) {
  // The whole text must be one integer: "12a" gives -1, not 12, and 9000000000 needs more than 32
  // bits.
  struct Case {
    const char* item;
    std::int64_t expected;
  } cases[] = {{"7", 7}, {"-3", -3}, {"9000000000", 9000000000}, {"", -1}, {"abc", -1}, {"12a", -1}, {"1.5", -1}};
  auto session = std::make_shared<RemoteSession>();
  SessionScope scope(session);
  for (const auto& c : cases) {
    session->PutData("UserID", c.item);
    EXPECT_EQ(TORVSession::GetUserID(), c.expected) << '"' << c.item << '"';
  }
  session->RemoveData("UserID");
  EXPECT_EQ(TORVSession::GetUserID(), -1);
}

TEST(TORVSessionTest, SetUserIdStoresDecimalText) {
  auto session = std::make_shared<RemoteSession>();
  SessionScope scope(session);
  TORVSession::SetUserID(-42);
  EXPECT_EQ(session->GetData("UserID"), "-42");
  EXPECT_EQ(TORVSession::GetUserID(), -42);
}

TEST(SessionScopeTest, NestedScopesRestoreTheOuterSession) {
  auto outer = std::make_shared<RemoteSession>();
  auto inner = std::make_shared<RemoteSession>();
  outer->PutData("UserID", "1");
  inner->PutData("UserID", "2");
  SessionScope a(outer);
  {
    SessionScope b(inner);
    EXPECT_EQ(TORVSession::GetUserID(), 2);
  }
  EXPECT_EQ(TORVSession::GetUserID(), 1);
}

TEST(SessionScopeTest, EachThreadSeesItsOwnSession) {
  auto session = std::make_shared<RemoteSession>();
  session->PutData("UserID", "10");
  SessionScope scope(session);
  // Starts at 0, which a lookup without a session does not give, so the -1 must come from the
  // other thread.
  std::int64_t seenByOtherThread = 0;
  std::thread([&] { seenByOtherThread = TORVSession::GetUserID(); }).join();
  EXPECT_EQ(seenByOtherThread, -1);
  EXPECT_EQ(TORVSession::GetUserID(), 10);
}

TEST(InvocationMetadataTest, IsCreatedOnFirstUseAndHandedOverOnce) {
  // Taking does not create the metadata; only GetInvocationMetadata does.
  EXPECT_FALSE(TakeInvocationMetadata().has_value());
  GetInvocationMetadata().ResponseContent = "{\"ok\":true}";
  auto taken = TakeInvocationMetadata();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->ResponseContent, "{\"ok\":true}");
  EXPECT_FALSE(TakeInvocationMetadata().has_value());
}

}  // namespace
}  // namespace orv

#include "failure_scope.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FailureScope, HttpAnswersAboutTheItemAgainstTheRoadDown) {
  struct Case {
    int status;
    bool read;
    TFailureScope scope;
  };
  const Case cases[] = {
      {400, true, TFailureScope::Item},  {404, true, TFailureScope::Item},  {409, true, TFailureScope::Item},
      {422, true, TFailureScope::Item},  {200, true, TFailureScope::Item},  // refused inside the answer
      {0, true, TFailureScope::Road},    // no answer
      {500, true, TFailureScope::Road},  {502, true, TFailureScope::Road},  {503, true, TFailureScope::Road},
      {429, true, TFailureScope::Road},  {408, true, TFailureScope::Road},  {401, true, TFailureScope::Road},
      {403, true, TFailureScope::Road},  {302, true, TFailureScope::Road},
      {200, false, TFailureScope::Road},  // a maintenance page, an answer cut short
      {422, false, TFailureScope::Road},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HttpFailureScope(c.status, c.read), c.scope) << c.status << (c.read ? "" : " not read");
}

TEST(FailureScope, SmtpRepliesAboutTheMessageAgainstTheRoadDown) {
  struct Case {
    int reply;
    bool toTheMessage;
    TFailureScope scope;
  };
  const Case cases[] = {
      {550, true, TFailureScope::Item},  {553, true, TFailureScope::Item},  {554, true, TFailureScope::Item},
      {450, true, TFailureScope::Road},  {451, true, TFailureScope::Road},  {452, true, TFailureScope::Road},
      {421, true, TFailureScope::Road},  {0, true, TFailureScope::Road},
      {530, true, TFailureScope::Road},   // a login asked for at MAIL FROM
      {535, false, TFailureScope::Road},  // the login refused
      {554, false, TFailureScope::Road},  // the greeting refused
  };
  for (const Case& c : cases)
    EXPECT_EQ(SmtpFailureScope(c.reply, c.toTheMessage), c.scope) << c.reply << (c.toTheMessage ? "" : " before");
}

}  // namespace
}  // namespace orv

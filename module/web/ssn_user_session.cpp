#include "ssn_user_session.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "remote_session.h"

namespace orv {
namespace {

constexpr const char* kUserID = "userID";
constexpr const char* kRegisterUser = "registerUser";

std::shared_ptr<remote::Session> Required() {
  auto session = remote::CurrentSession();
  if (!session) throw std::logic_error("no session on this thread");
  return session;
}

}  // namespace

void TOrvSsnUserSession::SaveUserID(std::int64_t Value) { SaveUserID(*Required(), Value); }

void TOrvSsnUserSession::SaveRegisterUser(bool Value) { SaveRegisterUser(*Required(), Value); }

std::int64_t TOrvSsnUserSession::GetUserID() {
  const auto session = remote::CurrentSession();
  return session ? GetUserID(*session) : -1;
}

std::int64_t TOrvSsnUserSession::GetUserID(const remote::Session& session) {
  const auto text = session.GetData(kUserID);
  if (!text || text->empty()) return -1;
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || ptr != text->data() + text->size()) {
    throw std::runtime_error("userID da sessão não é um número: " + *text);
  }
  return value;
}

bool TOrvSsnUserSession::IsUserRegistred() {
  const auto session = remote::CurrentSession();
  return session && IsUserRegistred(*session);
}

bool TOrvSsnUserSession::IsUserRegistred(const remote::Session& session) {
  return session.GetData(kRegisterUser) == std::optional<std::string>("true");
}

void TOrvSsnUserSession::SaveUserID(remote::Session& session, std::int64_t Value) {
  session.PutData(kUserID, std::to_string(Value));
}

void TOrvSsnUserSession::SaveRegisterUser(remote::Session& session, bool Value) {
  session.PutData(kRegisterUser, Value ? "true" : "false");
}

}  // namespace orv

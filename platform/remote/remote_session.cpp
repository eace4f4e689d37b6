/*
 * Keeps the state of the call in progress in thread-local variables, and a session's named items
 * in a map under that session's own lock. Each scope class swaps its value in when constructed and
 * puts the former one back when destroyed, so scopes may nest but must end in reverse order, on
 * the thread that opened them. The invocation metadata has no scope: it stays on the thread until
 * TakeInvocationMetadata clears it.
 */
#include "remote_session.h"

#include <algorithm>
#include <utility>

namespace orv::remote {
namespace {

thread_local std::shared_ptr<Session> t_session;
thread_local std::optional<InvocationMetadata> t_invocation;
thread_local std::string t_client;

}  // namespace

// Gives a copy made under the lock, so the text stays valid when another thread replaces or
// removes the item.
std::optional<std::string> Session::GetData(std::string_view name) const {
  std::lock_guard lock(dataMutex_);
  const auto it = items_.find(name);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

void Session::PutData(std::string_view name, std::string value) {
  std::lock_guard lock(dataMutex_);
  items_.insert_or_assign(std::string(name), std::move(value));
}

void Session::RemoveData(std::string_view name) {
  std::lock_guard lock(dataMutex_);
  const auto it = items_.find(name);
  if (it != items_.end()) items_.erase(it);
}

SessionScope::SessionScope(std::shared_ptr<Session> session) : previous_(std::move(t_session)) {
  t_session = std::move(session);
}

SessionScope::~SessionScope() { t_session = std::move(previous_); }

std::shared_ptr<Session> CurrentSession() { return t_session; }

ClientScope::ClientScope(std::string address) : previous_(std::exchange(t_client, std::move(address))) {}

ClientScope::~ClientScope() { t_client = std::move(previous_); }

namespace {
thread_local std::chrono::milliseconds* t_answerDelay = nullptr;
}  // namespace

void DelayAnswer(std::chrono::milliseconds pause) {
  // Pauses do not add up: 200 ms and then 50 ms leave 200.
  if (t_answerDelay) *t_answerDelay = std::max(*t_answerDelay, pause);
}

AnswerDelayScope::AnswerDelayScope(std::chrono::milliseconds& pause)
    : previous_(std::exchange(t_answerDelay, &pause)) {}

AnswerDelayScope::~AnswerDelayScope() { t_answerDelay = previous_; }

const std::string& CurrentClient() { return t_client; }

namespace {
thread_local const std::atomic<bool>* t_stopping = nullptr;
}  // namespace

bool StopRequested() { return t_stopping && t_stopping->load(std::memory_order_relaxed); }

void ThrowIfStopRequested() {
  if (StopRequested()) throw StopRequestedError();
}

StopScope::StopScope(const std::atomic<bool>& stopping) : previous_(std::exchange(t_stopping, &stopping)) {}

StopScope::~StopScope() { t_stopping = previous_; }

InvocationMetadata& GetInvocationMetadata() {
  if (!t_invocation) t_invocation.emplace();
  return *t_invocation;
}

std::optional<InvocationMetadata> TakeInvocationMetadata() {
  std::optional<InvocationMetadata> out = std::move(t_invocation);
  // A moved-from optional still holds a value, so without the reset the next GetInvocationMetadata
  // would reuse it.
  t_invocation.reset();
  return out;
}

}  // namespace orv::remote

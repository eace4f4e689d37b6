#pragma once
// What every server method of the module shares: the permission rule that
// marks a class or a method, the bases whose choice fixes how long an instance
// lives, the answer builders, and the binding of the classes to the server.
//
// A server-method class derives from one of the three life-cycle bases and
// states its method table next to it (remote_class.h):
//
//   class smAbout : public TOrvSrvMtdInvocation {
//    public:
//     boost::json::object App();
//     static const remote::ClassInfo& RemoteClass();
//   };
//
// An Invocation instance ends its call's session as it is freed, so no state
// outlives a call and every call brings its credentials again.
#include <boost/json/object.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "remote_server.h"

namespace orv {

// Which right of a rule a caller needs; each selects one column of the
// user's right row.
enum class TORVRuleKind : std::uint8_t {
  rkEnabled,         // HABILITA
  rkInsert,          // INCLUIR
  rkUpdate,          // ALTERAR
  rkDelete,          // EXCLUIR
  RkSearch,          // CONSULTA
  rkComplete,        // BAIXAR
  rkRevertComplete,  // ESTORNO
  rkCancel,          // CANCELAR
  rkRevertCancel,    // ESTORNO_C
  rkPrint,           // IMPRIMIR
};

// The right-row column a kind selects ("HABILITA", ...).
std::string_view RuleKindColumn(TORVRuleKind kind);

// A permission rule on a server-method class or method.
class TORVRuleUser {
 public:
  TORVRuleUser(std::string_view AID, TORVRuleKind AKind);
  const std::string& ID() const { return FID; }
  TORVRuleKind Kind() const { return FKind; }
  bool operator==(const TORVRuleUser&) const = default;

 private:
  std::string FID;  // blanks at either end removed
  TORVRuleKind FKind;
};

class TOrvSrvMtdBase {
 public:
  virtual ~TOrvSrvMtdBase() = default;
  // Sets FResult to false; no method uses it.
  virtual void ResetResult() { FResult = false; }

 protected:
  // The calling session's user id; -1 when it has none.
  static std::int64_t UserID();
  // The digest of the key the calling session's device brought (or was
  // given at its login); empty when none.
  static std::string DeviceDigest();
  // {"data": Value}
  static boost::json::object ResultData(std::string_view Value);
  // A message response with one message (trimmed) and the id and
  // integration id trimmed; empty ones are left out.
  static boost::json::object ResultMessage(bool ASuccess, std::string_view AMessage, std::string_view AId = {},
                                           std::string_view AIntegrationID = {});
  // {"completed": AValue, "message": AMessage trimmed}, "message" also when empty.
  static boost::json::object ResultCompleted(bool AValue, std::string_view AMessage);
  // ResultCompleted followed by "data": AData.
  static boost::json::object ResultCompletedData(bool AValue, std::string_view AMessage, boost::json::object AData);

  bool FResult = false;
};

// One instance for the server's lifetime.
class TOrvSrvMtdServer : public TOrvSrvMtdBase {};
// One instance per session.
class TOrvSrvMtdSession : public TOrvSrvMtdBase {};
// One instance per call; the call's session ends when the instance is freed.
class TOrvSrvMtdInvocation : public TOrvSrvMtdBase {
 public:
  ~TOrvSrvMtdInvocation() override;
};

// The life cycle a server-method class gets from its base; none for a class
// derived from none of the three bases, which is not published.
template <class T>
constexpr std::optional<remote::LifeCycle> LifeCycleOf() {
  if constexpr (std::is_base_of_v<TOrvSrvMtdServer, T>) return remote::LifeCycle::Server;
  else if constexpr (std::is_base_of_v<TOrvSrvMtdSession, T>) return remote::LifeCycle::Session;
  else if constexpr (std::is_base_of_v<TOrvSrvMtdInvocation, T>) return remote::LifeCycle::Invocation;
  else return std::nullopt;
}

// A server-method class as the loader sees it: its table and the life cycle of its base.
struct TOrvServerMethodClass {
  const remote::ClassInfo* info;
  std::optional<remote::LifeCycle> lifeCycle;

  template <class T>
  static TOrvServerMethodClass Of() {
    return {&T::RemoteClass(), LifeCycleOf<T>()};
  }
};

// The binding of one server-method class: the life cycle given ("Session"
// when empty) under the role "Orvane".
class TOrvServerClass {
 public:
  // Throws std::invalid_argument for an unknown life cycle or a class bound before.
  TOrvServerClass(remote::RemoteServer& AServer, const remote::ClassInfo& AClass, std::string_view ALifeCicle);

  const std::string& GetClassName() const { return FClassName; }
  remote::LifeCycle GetLifeCycle() const { return FLifeCycle; }
  const std::string& GetRoleName() const { return FRoleName; }

 private:
  std::string FClassName;
  remote::LifeCycle FLifeCycle;
  std::string FRoleName = "Orvane";
};

class TOrvLoadServerClass {
 public:
  // Binds every class that has a life cycle, in the order given; the others are skipped.
  static std::vector<TOrvServerClass> Load(remote::RemoteServer& AServer,
                                           const std::vector<TOrvServerMethodClass>& AClasses);
};

}  // namespace orv

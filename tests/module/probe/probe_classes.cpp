// The binding's class list for the module's tests in a real web server: the
// module's own classes and smProbe, whose methods take what no published
// class takes yet (a body, two path arguments) or fail.
#include <boost/json/value.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "binding_classes.h"
#include "srv_container_main.h"

namespace orv {
namespace {

class smProbe : public TOrvSrvMtdInvocation {
 public:
  // POST /orv/api/smProbe/Echo: the body back.
  boost::json::value updateEcho(boost::json::value body) { return body; }
  // GET /orv/api/smProbe/Join/<a>/<b>
  std::string Join(std::string a, std::string b) { return a + "|" + b; }
  // GET /orv/api/smProbe/Fail: the module's own failure.
  std::int32_t Fail() { throw std::runtime_error("falha da sonda"); }

  static const remote::ClassInfo& RemoteClass() {
    static const auto info = remote::ClassInfo::Of<smProbe>(
        "smProbe", {remote::Method("updateEcho", &smProbe::updateEcho), remote::Method("Join", &smProbe::Join),
                    remote::Method("Fail", &smProbe::Fail)});
    return info;
  }
};

}  // namespace

std::vector<TOrvServerMethodClass> BindingClasses() {
  auto classes = ModuleServerClasses();
  classes.push_back(TOrvServerMethodClass::Of<smProbe>());
  return classes;
}

// The frame's tests call without credentials (the module's own binding has them).
bool BindingAuthenticates() { return false; }

std::function<TFailedLogins::Millis()> BindingLoginClock() { return {}; }

}  // namespace orv

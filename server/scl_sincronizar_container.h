#pragma once
// The bindings of the sales representatives' app's classes, each per session,
// in the order the app's container publishes them: customers, addresses,
// collections, products, sizes, prices, price tables, phones, the XML quote
// import, quotes, charge types, payment terms, stock, the user's branches,
// payment terms and charge types, receivables and the coded settings.
#include <memory>
#include <string>
#include <vector>

#include "cmm_orvadm_config.h"
#include "remote_server.h"
#include "srv_server_class.h"

namespace orv {

// The coded settings as the app reads them: the named getters, and
// GetConfigStr for the setting codes the app reads only (kAppSettingCodes);
// any other code is refused.
class TOrvLibCmmOrvAdmConfigApp : public TOrvLibCmmOrvAdmConfig {
 public:
  static const remote::ClassInfo& RemoteClass();
  std::string GetConfigStr(const std::string& ACodigo, std::int32_t APos, std::int32_t AFilial);
};

// The setting codes GetConfigStr answers remote callers.
extern const std::vector<std::string> kAppSettingCodes;

class TOrvSrvSclSincronizarContainer {
 public:
  explicit TOrvSrvSclSincronizarContainer(remote::RemoteServer& AServer);

  const std::vector<std::unique_ptr<TSrvServerClass>>& Bindings() const { return FBindings; }

 private:
  std::vector<std::unique_ptr<TSrvServerClass>> FBindings;
};

}  // namespace orv

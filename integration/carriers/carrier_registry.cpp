/*
 * Keeps the table of carriers and, from it, fills the class registry and answers a carrier's
 * number or the list of names. RegisterCarrierClasses adds the carriers and a few query and
 * command names to Classes(); the numbers come from the table alone and need no registration
 * first.
 */
#include <algorithm>

#include "carrier_base.h"
#include "carrier_braspress.h"
#include "carrier_correios.h"
#include "carrier_jt_express.h"
#include "carrier_patrus.h"
#include "carrier_rede_sul.h"
#include "class_registry.h"

namespace orv {
namespace {

template <class T>
void RegisterCarrier(const std::string& name) {
  // The check lets registration run again without adding a name twice.
  if (!Classes().Contains(name)) Classes().Register<T, TOrvFactoryIntegrationBase>(name, ClassKind::PlatformClient);
}

// Each carrier once, in the order of its number: a carrier added goes last,
// so the numbers of the others stay.
struct CarrierClass {
  const char* name;
  void (*add)(const std::string&);
};
constexpr CarrierClass kCarrierClasses[] = {
    {"CorreiosRESTV1", RegisterCarrier<TOrvCorreiosRESTV1>},
    {"BrasPressRESTV1", RegisterCarrier<TOrvBrasPressRESTV1>},
    {"RedeSulRESTV1", RegisterCarrier<TOrvRedeSulRESTV1>},
    {"PatrusTransRESTV1", RegisterCarrier<TOrvPatrusTransRESTV1>},
    {"JTExpressRESTV1", RegisterCarrier<TOrvJTExpressRESTV1>},
};

}  // namespace

const std::vector<std::string>& CarrierClassNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& c : kCarrierClasses) out.emplace_back(c.name);
    return out;
  }();
  return names;
}

int CarrierNumber(const std::string& AClassName) {
  const auto& names = CarrierClassNames();
  const auto it = std::find(names.begin(), names.end(), AClassName);
  // Numbers start at 1, so 0 means an unknown class: "RedeSulRESTV1", at index 2, is 3.
  return it == names.end() ? 0 : static_cast<int>(it - names.begin()) + 1;
}

void RegisterCarrierClasses() {
  // The registry knows the name with "TOrv" in front, while CarrierNumber expects it without:
  // "PatrusTransRESTV1" is registered as "TOrvPatrusTransRESTV1".
  for (const auto& c : kCarrierClasses) c.add(std::string("TOrv") + c.name);
  for (const char* query : {"TOrvQryShippingPendingByID", "TOrvQryInvoiceTracking", "TOrvQryInvoice", "TOrvQryInvoiceItems"})
    if (!Classes().Contains(query)) Classes().Register(query, ClassKind::Query);
  for (const char* command : {"TOrvDMLConhecimentoFreteTracking", "TOrvDMLIntegracaoMovimentoFretes"})
    if (!Classes().Contains(command)) Classes().Register(command, ClassKind::Command);
}

}  // namespace orv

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
void RegisterCarrier(const char* name) {
  if (!Classes().Contains(name)) Classes().Register<T, TOrvFactoryIntegrationBase>(name, ClassKind::PlatformClient);
}

}  // namespace

void RegisterCarrierClasses() {
  RegisterCarrier<TOrvCorreiosRESTV1>("TOrvCorreiosRESTV1");
  RegisterCarrier<TOrvBrasPressRESTV1>("TOrvBrasPressRESTV1");
  RegisterCarrier<TOrvRedeSulRESTV1>("TOrvRedeSulRESTV1");
  RegisterCarrier<TOrvPatrusTransRESTV1>("TOrvPatrusTransRESTV1");
  RegisterCarrier<TOrvJTExpressRESTV1>("TOrvJTExpressRESTV1");
  for (const char* query : {"TOrvQryShippingPendingByID", "TOrvQryInvoiceTracking", "TOrvQryInvoice", "TOrvQryInvoiceItems"})
    if (!Classes().Contains(query)) Classes().Register(query, ClassKind::Query);
  for (const char* command : {"TOrvDMLConhecimentoFreteTracking", "TOrvDMLIntegracaoMovimentoFretes"})
    if (!Classes().Contains(command)) Classes().Register(command, ClassKind::Command);
}

}  // namespace orv

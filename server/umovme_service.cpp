#include "umovme_service.h"

#include "event_loop.h"
#include "srv_orvrep_pedidos.h"
#include "srv_orvrep_sync.h"

namespace orv {

std::int32_t TUMovMeQuoteIntake::CustomerByCpfCnpj(const std::string& cpfCnpj) {
  TOrvSrvDbaOrvAdmClientes customers;
  return customers.GetClienteCpfCnpj(cpfCnpj);
}

std::int32_t TUMovMeQuoteIntake::NewCustomer(const TOrvanePV& record) {
  TOrvSrvDbaOrvAdmPedidos intake;
  return intake.SetNovoCliente(record);
}

std::int32_t TUMovMeQuoteIntake::NewQuote(const TOrvanePV& record, bool isOrcamento, std::int32_t customer,
                                          bool sendEmail, std::string& message) {
  TOrvSrvDbaOrvAdmPedidos intake;
  intake.SetEnviarEmail(sendEmail);
  const std::int32_t quote = intake.SetNovoPedidoVenda(record, isOrcamento, customer, false);
  message = intake.GetMensagem();
  return quote;
}

namespace {

TUMovMePassOptions PassOptions(EventLoop& loop, IUmovMeQuoteIntake& intake) {
  TUMovMePassOptions options;
  options.Intake = &intake;
  options.Http.Cancel = [&loop] { return loop.StopPending(); };
  return options;
}

}  // namespace

TUMovMeService::TUMovMeService(EventLoop& loop)
    : FModule(PassOptions(loop, FIntake)),
      FTimer(std::make_unique<TTimer>(loop, "TmrSincrUMovMe", TDtmSincronizaDadosUMovMe::kInterval,
                                      [this] { FModule.TmrSincrUMovMeTimer(); })) {}

TUMovMeService::~TUMovMeService() { FTimer->SetEnabled(false); }

}  // namespace orv

#include "daily_update.h"

#include <stdexcept>

#include "dmd_conexao.h"
#include "event_loop.h"

namespace orv {
namespace {

constexpr std::int32_t kPromotionUpdate = 100;
std::unique_ptr<TDtmOrvaneADM> g_instance;

}  // namespace

std::int32_t TOrvQryManagedDates::GetCODIGO() const { return Fields(0).AsInteger(); }
TDateTime TOrvQryManagedDates::GetDATA() const { return Fields(1).IsNull() ? TDateTime(0) : Fields(1).AsDateTime(); }

void TOrvQryManagedDates::BuildSQL() {
  SQL() = {"select A.CODIGO, A.DATA", "from ATUALIZA A", "where A.CODIGO = " + SqlInteger(FCODIGO),
           "order by A.CODIGO"};
}

void TOrvDAOAdmDailyUpdates::DailyUpdates(std::int32_t ACompanyID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryManagedDates>(Connection());
  qry->SetCODIGO(kPromotionUpdate);
  TDateTime last = 0;
  if (qry->Open()) {
    last = qry->GetDATA();
  } else if (!qry->MessageResult().empty()) {
    throw std::runtime_error(qry->FailureText());
  }
  qry.reset();
  if (Date() > last) ExecSQL("execute procedure P_ATUALIZA_PRODUTO_PROMOCAO(" + std::to_string(ACompanyID) + ");");
}

void TDtmOrvaneADM::InitInstance(EventLoop& loop) { g_instance = std::make_unique<TDtmOrvaneADM>(loop); }
void TDtmOrvaneADM::ReleaseInstance() { g_instance.reset(); }

TDtmOrvaneADM::TDtmOrvaneADM(EventLoop& loop)
    : FTimerUpdate(std::make_unique<TTimer>(loop, "TimerUpdate", kInterval, &TDtmOrvaneADM::TimerUpdateTimer)) {
  FTimerUpdate->SetEnabled(true);
}

TDtmOrvaneADM::~TDtmOrvaneADM() { FTimerUpdate->SetEnabled(false); }

void TDtmOrvaneADM::TimerUpdateTimer() {
  TOrvDAOAdmDailyUpdates dao;
  dao.DailyUpdates(GetCfg().OrvaneADM.FilialPadrao);
}

}  // namespace orv

#include "daily_update.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "app_paths.h"
#include "dmd_conexao.h"
#include "event_loop.h"
#include "fb_connection.h"
#include "fb_error.h"
#include "format_settings.h"
#include "log_file.h"
#include "srv_container.h"
#include "warning_log.h"

namespace orv {
namespace {

constexpr std::int32_t kPromotionUpdate = 100;
std::unique_ptr<TDtmOrvaneADM> g_instance;
// Per database, the day of its clock the procedure last ran without moving row 100 past it.
std::mutex g_ranMutex;
std::map<std::string, TDateTime> g_ranOn;
std::atomic<bool> g_stuckTold{false};
std::atomic<bool> g_unrecordedTold{false};

// The job's failure where the operator looks; a log that cannot be written stops nothing.
void LogFailure(std::int32_t ACompanyID, const std::string& AWhat, const std::string& ACause) {
  try {
    remote::AppendLogLine(AppFolder() + std::string(kLogOrvAdm),
                          "Atualização diária dos preços promocionais (filial " + std::to_string(ACompanyID) +
                              "): " + AWhat + ": " + ACause);
  } catch (...) {
  }
}

// Once a process: the runs kept in memory alone, with the database's words.
void TellUnrecorded(const std::string& ACause) {
  if (g_unrecordedTold.exchange(true)) return;
  LogWarning("ORV_TAREFAS_DIARIAS não lida ou não gravada (" + ACause +
             "): o dia da atualização diária dos preços promocionais fica só na memória, e um reinício no mesmo "
             "dia a executa de novo; execute service_tables.sql");
}

// Claims the day ADay's run of ATask in the transaction: false when it ran
// that day already or another service holds it now. A day recorded after
// ADay (the database's clock ahead when it was written) is left in ALater and
// claimed over. A missing table throws.
bool ClaimDay(fb::Transaction& tx, const std::string& ATask, TDateTime ADay, std::optional<TDateTime>& ALater) {
  try {
    fb::Statement read(tx, "select DIA from ORV_TAREFAS_DIARIAS where TAREFA = ?");
    read.setString(0, ATask);
    auto r = read.open();
    if (r->next() && !r->isNull(0) && r->getDateTime(0) > ADay) ALater = r->getDateTime(0);
    r.reset();
    fb::Statement update(tx,
                         "update ORV_TAREFAS_DIARIAS set DIA = ? where TAREFA = ? and DIA is distinct from ?");
    update.setDateTime(0, ADay);
    update.setString(1, ATask);
    update.setDateTime(2, ADay);
    if (update.execute() > 0) return true;
    fb::Statement insert(tx,
                         "insert into ORV_TAREFAS_DIARIAS (TAREFA, DIA) select ?, ? from RDB$DATABASE where not "
                         "exists(select 1 from ORV_TAREFAS_DIARIAS where TAREFA = ?)");
    insert.setString(0, ATask);
    insert.setDateTime(1, ADay);
    insert.setString(2, ATask);
    return insert.execute() > 0;
  } catch (const fb::FbError& e) {
    if (e.kind() == fb::ErrorKind::LockConflict || e.kind() == fb::ErrorKind::UniqueKey) return false;
    throw;
  }
}

}  // namespace

std::int32_t TOrvQryManagedDates::GetCODIGO() const { return Fields(0).AsInteger(); }
TDateTime TOrvQryManagedDates::GetDATA() const { return Fields(1).IsNull() ? TDateTime(0) : Fields(1).AsDateTime(); }
TDateTime TOrvQryManagedDates::GetHOJE() const { return Fields(2).AsDateTime(); }

void TOrvQryManagedDates::BuildSQL() {
  // the dates are the database's: today by its clock, in the same statement
  SQL() = {"select A.CODIGO, A.DATA, cast('TODAY' as date) as HOJE", "from RDB$DATABASE",
           "left join ATUALIZA A on (A.CODIGO = " + SqlInteger(FCODIGO) + ")"};
}

void TOrvDAOAdmDailyUpdates::DailyUpdates(std::int32_t ACompanyID) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryManagedDates>(Connection());
  qry->SetCODIGO(kPromotionUpdate);
  if (!qry->Open()) {
    const std::string cause = qry->MessageResult().empty() ? "sem resposta do banco" : qry->FailureText();
    LogFailure(ACompanyID, "a data da última atualização (ATUALIZA " + std::to_string(kPromotionUpdate) +
                               ") não foi lida", cause);
    throw std::runtime_error(cause);
  }
  const TDateTime last = qry->GetDATA(), today = qry->GetHOJE();
  const bool rowMissing = qry->Fields(0).IsNull();
  qry.reset();
  if (today <= last) return;
  const std::string procedure = "P_ATUALIZA_PRODUTO_PROMOCAO(" + std::to_string(ACompanyID) + ")";
  const std::string database = Connection().Params().database;
  // a row the procedure does not move on (or none) would run it every minute: once a day then
  const auto ranToday = [&] {
    if (!g_stuckTold.exchange(true))
      LogFailure(ACompanyID,
                 rowMissing ? "sem a linha " + std::to_string(kPromotionUpdate) + " em ATUALIZA"
                            : "a linha " + std::to_string(kPromotionUpdate) + " de ATUALIZA não avança",
                 procedure + " executado uma vez por dia (pelo relógio do banco), não a cada minuto");
  };
  {
    std::lock_guard lock(g_ranMutex);
    if (const auto ran = g_ranOn.find(database); ran != g_ranOn.end() && ran->second == today) return ranToday();
  }
  bool claimed = true;
  std::optional<TDateTime> later;
  const bool ran = InTransaction([&] {
    // the day's run recorded with it: a restart, or another service, does not run it again
    try {
      later.reset();
      claimed = ClaimDay(*Connection().ActiveTransaction(), procedure, today, later);
    } catch (const std::exception& e) {
      TellUnrecorded(e.what());
    }
    if (!claimed) return false;
    ExecSQL("execute procedure " + procedure + ";");
    return MessageResult().empty();
  });
  if (!claimed) {
    std::lock_guard lock(g_ranMutex);
    g_ranOn[database] = today;
    return ranToday();
  }
  if (later)
    LogFailure(ACompanyID,
               "o dia registrado em ORV_TAREFAS_DIARIAS (" + FormatDateTime("dd/mm/yyyy", *later) +
                   ") é posterior a hoje (" + FormatDateTime("dd/mm/yyyy", today) + ")",
               "o relógio do banco estava adiantado quando foi gravado; executada a atualização de hoje");
  if (!ran) {
    LogFailure(ACompanyID, procedure + " falhou", MessageResult());
    return;
  }
  std::lock_guard lock(g_ranMutex);
  g_ranOn[database] = today;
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

#pragma once
// The daily price-promotion update: once a minute the service looks at the
// date of ATUALIZA row 100 and, while it lies before today, asks the database
// to bring the promotion prices up to date (P_ATUALIZA_PRODUTO_PROMOCAO for
// the default branch; the procedure moves the date on, or it runs once a day).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "dao_base.h"
#include "date_time.h"
#include "db_query_base.h"

namespace orv {

class EventLoop;
class TTimer;

// The date of one ATUALIZA row (null without the row) and the database's
// today, in one row.
class TOrvQryManagedDates : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;
  void SetCODIGO(std::int32_t Value) { FCODIGO = Value; }
  std::int32_t GetCODIGO() const;
  TDateTime GetDATA() const;
  TDateTime GetHOJE() const;

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO = 0;
};

class TOrvDAOAdmDailyUpdates : public TOrvDAOBase {
 public:
  // Runs the procedure for the branch when row 100's date is before the
  // database's today (a missing row or date counts as before), once a day
  // of the database's clock where it does not move row 100 on (or there is
  // none), said once in LogOrvAdm.txt. A failure of
  // the read or of the procedure is named, with the job and its cause, in
  // LogOrvAdm.txt; the procedure's also stays in MessageResult, and a
  // failing read throws.
  void DailyUpdates(std::int32_t ACompanyID);
};

// The module with its one-minute timer on the service's loop.
class TDtmOrvaneADM {
 public:
  static constexpr std::chrono::milliseconds kInterval{60000};

  static void InitInstance(EventLoop& loop);
  static void ReleaseInstance();

  explicit TDtmOrvaneADM(EventLoop& loop);  // the timer enabled
  ~TDtmOrvaneADM();                         // the timer disabled first
  TTimer& TimerUpdate() { return *FTimerUpdate; }
  // One tick: a new data-access object, DailyUpdates with [OrvaneADM] FilialPadrao.
  static void TimerUpdateTimer();

 private:
  std::unique_ptr<TTimer> FTimerUpdate;
};

}  // namespace orv

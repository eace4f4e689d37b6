#pragma once
// The uMov.me pass: every 20 seconds (the service's timer), one pass over the
// configured environments of the ERP's users reads and imports each one's
// executed histories and exports its agent's, customers' and products' data.
// An error ends the pass where it happened; the next tick starts again from
// the first environment, and the histories not acknowledged are read again.
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "dmd_conexao.h"
#include "umovme_exchange.h"

namespace orv {

struct TUMovMePassOptions {
  IUmovMeErp* Intake = nullptr;  // the service's quote intake
  TuMovMeHttpOptions Http;               // its Cancel is the service's stop request
  std::function<TCfgArqIni()> Cfg;       // GetCfg when empty
};

class TDtmSincronizaDadosUMovMe {
 public:
  static constexpr std::chrono::milliseconds kInterval{20000};

  explicit TDtmSincronizaDadosUMovMe(TUMovMePassOptions options);
  // One pass; outside the window (the last minute of the day) it does nothing.
  void TmrSincrUMovMeTimer();

 private:
  TUMovMePassOptions FOptions;
  std::set<std::string> FSetAside;  // histories refused by their own data, or unreadable, in this run
};

}  // namespace orv

#pragma once
// The receivables reminder: while coded setting "71REC" switches it on, a
// one-second timer on the service's loop looks for the persons whose open
// titles fall due a set number of days ahead and have not been reminded, and
// sends each one e-mail listing those titles, through the account the ERP set
// for the branch's receivables. The reminder is recorded (EMAILS, EMAILS_PARA,
// and EMAILS_MOVIMENTO "REC" per title, in one transaction) before it is sent,
// without DATA_ENVIO; the send's outcome completes the record (DATA_ENVIO, and
// EMAILS_PARA only for the addresses the server took) or takes it back. So a
// title is never reminded twice, even when the process dies during the send:
// the job errs towards a reminder lost, never one sent twice. Addresses the
// server refused for now (4xx) are owed the reminder in a record of their own
// (EMAILS_MOVIMENTO "RPE"), sent again by later passes while its titles still
// fall due on the day the job reminds. Each pass that
// tried to send appends to the day's log "LogEmailReceber-yyyymmdd.txt" in the
// folder [Magento] LogFile.
//
// Between passes the job holds back for an hour a person without an address or
// whose mail failed, a branch without an account, and an account its server
// refused; a pass that failed as a whole is not tried again for a minute. A
// stop of the service cuts a send in flight. The settings are read once, when
// the module is made.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "date_time.h"

namespace orv {

class EventLoop;
class TTimer;
class TOrvSrvDbaCfgemails;
struct TOrvIntervData;

struct TEnvioReceberEmailOptions {
  // Holds "html/recpend.html"; the program's folder when empty.
  std::string appFolder;
  // The log folder; [Magento] LogFile by default (empty: the current folder).
  std::function<std::string()> logFolder;
  // Asked between persons and while a send waits: true ends the send and the
  // pass at once.
  std::function<bool()> stopPending;
  // Receives why the settings could not be read (the timer then stays off).
  std::function<void(const std::string&)> logError;
};

class TDmdEnvioReceberEmail {
 public:
  static constexpr std::chrono::milliseconds kInterval{1000};

  // Reads the settings (DataModuleCreate); the timer runs when they switch
  // the job on.
  explicit TDmdEnvioReceberEmail(EventLoop& loop, TEnvioReceberEmailOptions options = {});
  ~TDmdEnvioReceberEmail();  // the timer disabled first
  TDmdEnvioReceberEmail(const TDmdEnvioReceberEmail&) = delete;
  TDmdEnvioReceberEmail& operator=(const TDmdEnvioReceberEmail&) = delete;

  TTimer& TmrEnvioEmail() { return *FTmrEnvioEmail; }
  // Setting "71REC" of branch 1: position 1 "S" switches the timer on,
  // position 2 the days ahead (0 when not a number), position 3 the charge
  // types (a comma list; empty for all).
  void DataModuleCreate();
  // One pass. A missing template or a database error ends it with an
  // exception (the loop logs it).
  void TmrEnvioEmailTimer();

  std::string GetPathHtml() const;
  // The log file of the day of `when`.
  std::string GetPathLog(TDateTime when) const;
  std::int64_t GetCfgDiasEmail() const { return FCfgDiasEmail; }
  const std::string& GetCfgTipoCobrancaEmail() const { return FCfgTipoCobrancaEmail; }

 private:
  class TLogPasso;
  struct TLembrete;
  class TRegistroEmail;
  void Passo(TDateTime inicio);
  // Sends again the reminders the server refused for now, while their titles
  // still fall due on the day the pass reminds.
  void ReenviarPendentes(TLogPasso& log, const TOrvIntervData& intervalo);
  // Sends a recorded reminder and completes its record by the outcome; a
  // failure holds `chaveFalha` back for an hour (the account, when it was the
  // account's).
  void Enviar(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, const TLembrete& lembrete, const std::string& enderecos,
              bool pendente, const std::string& chaveFalha);
  // Whether the key is held back at `now` (an hold that ran out is dropped).
  bool EmEspera(const std::string& key, TDateTime now);
  void Esperar(const std::string& key, TDateTime now);

  TEnvioReceberEmailOptions FOptions;
  std::unique_ptr<TTimer> FTmrEnvioEmail;
  std::int64_t FCfgDiasEmail = 0;
  std::string FCfgTipoCobrancaEmail;

  std::map<std::string, TDateTime> FEsperas;  // held-back persons, branches, accounts: until when
  TDateTime FPassoLiberado = 0;               // after a failed pass, no new one before this
};

}  // namespace orv

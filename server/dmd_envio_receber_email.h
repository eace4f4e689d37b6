#pragma once
// The receivables reminder: while coded setting "71REC" switches it on, a
// one-second timer on the service's loop looks for the persons whose open
// titles fall due from today through a set number of days ahead and have not
// been reminded, and sends each one e-mail per due day listing those titles,
// through the account the ERP set for the branch's receivables.
//
// The database is the reminders' queue. A reminder is recorded before it is
// first sent (EMAILS without DATA_ENVIO, EMAILS_PARA, and EMAILS_MOVIMENTO
// "REC" and "RPE" per title, in one transaction), so its titles are not
// listed again, and it stays owed ("RPE") until the server answers its final
// dot with 250: a drop, a reset, a close, silence, a refusal for now, a stop
// or the process dying leave it owed, and each pass first sends again the
// reminders owed, across days and restarts, from the record: the message's
// bytes and Message-ID kept in the service's ORV_LEMBRETES when the record is
// made (the bytes while it is owed), so a copy is the first try byte for byte. The titles and their due
// day make one record per database, and a send holds its record's row, so
// two services never send one reminder twice. A message is sent the day it
// was made for: one owed on a later day is made anew for that day, and given
// up once its titles are overdue. A reminder is given up, with one line, also
// when the server refused it (or every address of it) for good or none of its
// titles is still open. Each pass that tried
// to send appends to the day's log "LogEmailReceber-yyyymmdd.txt" in the
// folder [Magento] LogFile.
//
// Between passes the job holds back for an hour a person without a valid
// address or whose record could not be written, a branch without an account,
// an account whose server gave no session or went silent (its reminders stay
// owed), and a reminder the server would not take for now (a 4xx to it, a
// 421 among them, or a drop): the pass goes on with the next reminder, on a
// new connection when the server closed it, and the account waits too only
// when every reminder of the pass was put off so. An account whose server
// puts reminders off pass after pass is told once. A pass sends its
// reminders through each account on one connection (one login) while the
// server keeps it. A pass that failed as a whole is not tried again for a
// minute.
//
// What the server refuses of the account is never one reminder's: its login
// or its address as the sender (MAIL FROM) refused, or every reminder of a
// pass refused alike (none taken through the account), keep them owed and
// hold the account for an hour; this is told once, with the server's words,
// in the service's log and the day's log, until the account sends again.
// Only what differs between reminders gives one up: its addresses refused,
// or its message refused while another went through the same account. A
// person without an address is named once a day. A stop of the service cuts a send in
// flight. The settings are read once, when the module is made; a service that
// starts the job beside another running it on the database names it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "date_time.h"

namespace orv {

class EventLoop;
class TTimer;
class TOrvSrvDbaCfgemails;
class TOrvEnviarEmailDireto;

struct TEnvioReceberEmailOptions {
  // Holds "html/recpend.html"; the program's folder when empty.
  std::string appFolder;
  // The log folder; [Magento] LogFile by default (empty: the current folder).
  std::function<std::string()> logFolder;
  // Asked between persons, before a record is made and while a send waits:
  // true ends the send and the pass at once.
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
  // What the server took of a reminder (its 250) while its record did not
  // yet say so.
  struct TEntrega {
    TDateTime enviado = 0;                  // when; 0 for nothing taken
    std::vector<std::string> naoEntregues;  // the addresses it did not take
    std::vector<std::string> adiados;       // of these, those refused for now
  };
  // This service's row among those running the job on the database; the
  // line naming any other.
  void AnunciarServico();
  void Passo(TDateTime inicio);
  // The reminder's message as it goes out, for today, under a Message-ID of its own.
  void Montar(const TOrvSrvDbaCfgemails& conta, TLembrete& lembrete) const;
  // Sends the reminders owed, oldest first, while a title of each is still
  // open; gives up the others.
  void EnviarDevidos(TLogPasso& log);
  // A reminder owed whose message was made for an earlier day: made anew for
  // today, or given up once its titles are overdue. False when not to be sent now.
  bool Refazer(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, TLembrete& lembrete);
  // Takes the record for the send (another service holding it sends it),
  // sends its message as recorded and settles the record by the outcome:
  // complete, still owed (the reminder or its account held back for an
  // hour), or given up.
  void Enviar(TLogPasso& log, const TOrvSrvDbaCfgemails& conta, std::int32_t numero);
  // Writes the record of a reminder the server took (from the database, or
  // kept here when not even that could be written); nothing is sent.
  void Registrar(TLogPasso& log, TRegistroEmail* posse, const TLembrete& lembrete, TEntrega entrega);
  // Gives the reminder up with one line naming its addresses and why (in the
  // send's transaction, when given).
  void Desistir(TLogPasso& log, const TLembrete& lembrete, const std::string& motivo, TRegistroEmail* posse = nullptr);
  // Whether the key is held back at `now` (an hold that ran out is dropped).
  bool EmEspera(const std::string& key, TDateTime now);
  void Esperar(const std::string& key, TDateTime now);

  TEnvioReceberEmailOptions FOptions;
  std::unique_ptr<TTimer> FTmrEnvioEmail;
  std::int64_t FCfgDiasEmail = 0;
  std::string FCfgTipoCobrancaEmail;

  // A reminder the server refused whole for good (its message), judged when
  // the pass ends: given up when another went through its account, else owed.
  struct TRecusa {
    std::int32_t numero = 0;
    std::int32_t conta = 0;
    std::string nomeConta;  // the account as the operator knows it, without its article
    std::vector<std::string> destinos;
    std::string erros;     // the sender's lines
    std::string resposta;  // the server's words
  };
  // The account's refusal, told once (keyed by account and the kind of refusal)
  // until it sends again: the service's log and the day's.
  void AvisarConta(TLogPasso& log, std::int32_t conta, const std::string& chave, const std::string& texto);
  void Avisar(TLogPasso& log, const std::string& texto);
  void JulgarRecusas(TLogPasso& log);
  // The accounts whose server put reminders off in this pass: held back when
  // none of their reminders went; told once when it goes on pass after pass.
  void JulgarAdiamentos(TLogPasso& log);
  // The pass's session through the account: one connection for its reminders.
  TOrvEnviarEmailDireto& Sessao(const TOrvSrvDbaCfgemails& conta, TLogPasso& log);
  void EncerrarSessoes();

  std::map<std::string, TDateTime> FEsperas;  // held-back persons, branches, accounts: until when
  std::vector<TRecusa> FRecusas;              // this pass's
  std::set<std::int32_t> FContasEnviaram;    // accounts the server took a reminder through, this pass
  struct TAdiamento {
    std::string nomeConta;  // without its article
    std::string resposta;   // the server's words, first of the pass
  };
  std::map<std::int32_t, TAdiamento> FContasAdiaram;       // accounts that put a reminder off, this pass
  std::map<std::int32_t, int> FPassagensAdiando;           // account -> passes in a row it put one off
  std::set<std::int32_t> FContasAvisadasAdiamento;         // told, until a pass of it puts none off
  std::map<std::int32_t, std::unique_ptr<TOrvEnviarEmailDireto>> FSessoes;  // this pass's
  std::map<std::int32_t, std::string> FContasAvisadas;  // account -> the refusal told
  std::map<std::string, TDateTime> FSemEndereco;        // persons named without an address: the day
  // Reminders the server took whose record could not be written at all (the
  // database refusing every write): the record's write again, never the
  // mail. Otherwise what the server took is in the record itself.
  std::map<std::int32_t, TEntrega> FEntregues;
  std::string FServico;  // this service's row of ORV_LEMBRETES_SERVICOS; empty for none
  std::string FMaquina;
  TDateTime FVisto = 0;
  TDateTime FPassoLiberado = 0;               // after a failed pass, no new one before this
};

}  // namespace orv

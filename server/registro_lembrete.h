#pragma once
// The receivables reminder's record in the database (see the class below):
// only the reminder job uses it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "date_time.h"
#include "dmd_envio_receber_email.h"
#include "remote_value.h"
#include "srv_dba_base.h"
#include "tables/system/emails.h"

namespace orv {
namespace lembrete {

inline constexpr std::string_view kAssunto = "Lembrete: Título(s) a Vencer";

// "dd/mm/yyyy hh:nn:ss".
std::string Momento(TDateTime value);

}  // namespace lembrete

// A reminder: its record's number and account, its titles and addresses, the
// day its titles fall due, and its message as it goes out, made for a day.
struct TDmdEnvioReceberEmail::TLembrete {
  std::int32_t numero = 0;
  std::int32_t conta = 0;
  std::string texto;  // the body, while its message is made
  std::vector<std::int32_t> lancamentos;
  std::vector<std::string> destinos;
  TDateTime vencimento = 0;  // the day its titles fall due
  TDateTime dia = 0;         // the day its message was made for; 0 for none yet
  std::string mensagem;      // the message's bytes
  std::string messageId;
  std::int32_t origem = 0;  // the record whose addresses refused for now it carries on
  bool emAberto = true;     // a title of it is still open
};

// The reminder's record: EMAILS, one EMAILS_PARA per address, and per title
// one EMAILS_MOVIMENTO "REC" (the title is reminded: it is not listed again)
// and, while the reminder is owed, one "RPE"; and its row of the service's
// own ORV_LEMBRETES: the message's bytes and its Message-ID, the day they
// were made for, and the key of its titles and their due day, which the
// database keeps to one record. It is written owed, without DATA_ENVIO,
// before the mail first goes out, and stays owed until the server answers
// its final dot with 250 (DATA_ENVIO then, and only the addresses the server
// took) or it is given up (the "RPE" rows go and DATA_ENVIO stays empty).
// Addresses refused for now while the others got it go on in a record of
// their own, owed in the same way, with the same bytes. A record no longer
// owed keeps its row without the message's bytes.
//
// A send holds the record's ORV_LEMBRETES row ("with lock") in one
// transaction from before the mail goes until its outcome is written, so two
// services never send one record at once.
class TDmdEnvioReceberEmail::TRegistroEmail : public TOrvSrvDbaBaseData {
 public:
  TRegistroEmail() = default;
  // For a send: a row another service holds is waited for this long.
  explicit TRegistroEmail(int esperaSegundos);

  enum class TAbertura { Aberto, Existente, Falhou };
  // Writes the record, owed: its number set, then its message made by
  // `montar`. Existente when the database already has a record of these
  // titles and due day (another service's); Falhou with the database's reason.
  TAbertura Abrir(TLembrete& lembrete, const std::function<void(TLembrete&)>& montar, std::string& motivo);

  // Its message made anew (for another day, or for a record of an earlier
  // version, which had none). Empty, or the database's reason.
  std::string Refazer(const TLembrete& lembrete);

  enum class TPosse { Tomado, Ocupado, NaoDevido };
  // Takes the record for a send: its row held by this object's transaction,
  // which stays open until Concluir, Adiar, Desistir or Soltar ends it; the
  // record then read whole. Ocupado when another service holds it.
  TPosse Tomar(TLembrete& lembrete, TEntrega& entrega);
  void Soltar() { RollbackTransaction(); }

  // The server took it: drops the addresses that did not get it, sets
  // DATA_ENVIO and settles its titles; `adiado`, when it has addresses,
  // becomes a reminder owed of its own (its number set). In the send's
  // transaction: what the server took is written first, so that when the
  // rest is refused a later pass (of any service, after a restart too) only
  // writes the record and sends nothing. Empty, or the database's reason;
  // `guardado` false when not even that could be written.
  std::string Concluir(const TLembrete& lembrete, const TEntrega& entrega, TLembrete& adiado, bool& guardado);

  // Not taken: it stays owed, without the addresses refused for good; the
  // send's transaction ends.
  std::string Adiar(std::int32_t numero, const std::vector<std::string>& recusados);

  // Given up: its titles are owed no longer; the record stays without
  // DATA_ENVIO. In the send's transaction when one is open.
  std::string Desistir(std::int32_t numero);

  // The reminders owed, oldest first: their numbers and accounts.
  std::vector<std::pair<std::int32_t, std::int32_t>> Devidos();

  // Reads a reminder owed whole (its number set). False when it is owed no longer.
  bool Carregar(TLembrete& lembrete, TEntrega& entrega);

  // The addresses of a record, as kept.
  std::vector<std::string> Destinos(std::int32_t numero);

  // The open titles of a record owed, with the person's columns, as the
  // pass reads them, to make its message anew.
  remote::Table Titulos(std::int32_t numero);

  // The services that ran the reminder job on this database: this one's row
  // written (`eu`, seen now), the rows of processes of this machine that are
  // gone dropped, and the others seen since `desde` given back.
  std::vector<std::string> Servicos(const std::string& eu, const std::string& maquina, TDateTime desde);
  // Empties the messages kept of the records no longer owed (an earlier
  // version kept every one).
  void Esquecer();
  // This service's row, seen now.
  void Visto(const std::string& eu, const std::string& maquina);
  void Sair(const std::string& eu);

 private:
  std::int32_t NovoNumero() { return static_cast<std::int32_t>(TOrvSrvDbaEmails().Sequence(1)); }

  void ApagarServico(const std::string& servico);

  // Reads, in the open transaction, a reminder owed (its number set): its
  // message, addresses and titles, whether one of them is still open, and
  // what the server took of it if it did. False when it is owed no longer.
  bool Ler(TLembrete& lembrete, TEntrega& entrega);

  void LerDestinos(std::int32_t numero, std::vector<std::string>& destinos);

  void InserirMensagem(const TLembrete& lembrete);

  // EMAILS without DATA_ENVIO, its addresses, and its titles reminded and owed.
  std::string Inserir(const TLembrete& lembrete);

  void ApagarEndereco(std::int32_t numero, const std::string& endereco);

  // The record's titles are owed no longer: each keeps its "REC" row (a
  // record of an earlier version may have only "RPE" ones, which become it);
  // its message's bytes go, the rest of its row stays.
  void Quitar(std::int32_t numero);

  void Executar(const char* sql, std::initializer_list<std::int64_t> valores);

  // Runs the work in one transaction: committed when it gives no reason,
  // rolled back otherwise; a database error gives its text.
  template <class Work>
  std::string EmTransacao(Work work);
  // The same in the transaction already open.
  template <class Work>
  std::string NaTransacao(Work work);
};

}  // namespace orv

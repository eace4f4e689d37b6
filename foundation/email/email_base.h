#pragma once
// Settings and items of e-mail sending. Each object checks its values as they
// are set and collects Portuguese validation messages; a sender refuses to
// connect while any of them holds an error.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "smtp_client.h"

namespace orv {

// Holds the validation errors counted on an object and their message lines.
class TOrvEmailBase {
 public:
  TOrvEmailBase() = default;
  virtual ~TOrvEmailBase() = default;

  // Back to the defaults; here, no errors.
  virtual void SetDefault();

  // 'Encontrado(s) "N" erro(s) de validação:' + CR CR + the lines when errors
  // were counted and lines appended; otherwise the lines alone.
  std::string GetMensagemErro() const;
  // The lines alone, without that header: a send's failures as they are.
  const std::string& GetLinhasErro() const { return FMensagemErro; }
  // Appends one line (trimmed, ended by CR LF).
  void SetMensagemErro(std::string_view line);

  bool IsValidar() const { return FTotalErros == 0; }
  void LimparMensagemErro();
  std::int32_t GetTotalErros() const { return FTotalErros; }

 protected:
  // Counts one error and appends its line.
  void AddErro(std::string_view line);
  // Stores the trimmed value; an empty one is an error with this message.
  void SetObrigatorio(std::string& field, std::string_view value, std::string_view mensagem);

 private:
  std::int32_t FTotalErros = 0;
  std::string FMensagemErro;
};

// The mail account: sender address and name, SMTP login and password. The
// password is handed only to the SMTP client; it never goes into a message.
class TOrvEmailUsuarioBase : public TOrvEmailBase {
 public:
  void SetDefault() override;

  void SetEmail(std::string_view value);
  void SetLogin(std::string_view value);
  void SetNome(std::string_view value);
  void SetSenha(std::string_view value);
  const std::string& GetEmail() const { return FEmail; }
  const std::string& GetLogin() const { return FLogin; }
  const std::string& GetNome() const { return FNome; }
  const std::string& GetSenha() const { return FSenha; }

 private:
  std::string FEmail;
  std::string FLogin;
  std::string FNome;
  std::string FSenha;
};

// Stored by ordinal in CFGEMAILS.CRIPTOGRAFIA. ecSSL is TLS from the first
// byte (port 465); the ecTLS modes start in clear and switch with STARTTLS.
// Every mode asks for TLS 1.2 or later.
enum class TOrvSmtpEncryption : std::int32_t { ecNone = 0, ecSSL = 1, ecTLSv1 = 2, ecTLSv1_1 = 3, ecTLSv1_2 = 4 };

class TOrvEmailSmtpBase : public TOrvEmailBase {
 public:
  // Host empty, no authentication, port 25, account defaults; the encryption,
  // the CA file and the time limits keep their values.
  void SetDefault() override;

  void SetServerSmtp(std::string_view value);
  void SetAutenticado(bool value) { FAutenticado = value; }
  void SetAutenticado(std::int16_t value) { FAutenticado = value == 1; }
  void SetPorta(std::int32_t value);
  void SetCriptografia(TOrvSmtpEncryption value) { FCriptografia = value; }
  // A PEM file of certificate authorities trusted besides the system's own.
  void SetArquivoCA(std::string_view value) { FArquivoCA = value; }
  // Time limits of the session (defaults: 30 s to connect, and 60 s without
  // a byte in any phase gives up) and the steady clock they are measured in.
  void SetLimitesTempo(const email::SmtpTimeLimits& value) { FLimitesTempo = value; }
  void SetRelogio(email::SteadyClock value) { FRelogio = std::move(value); }

  const std::string& GetServerSmtp() const { return FServerSmtp; }
  bool GetAutenticado() const { return FAutenticado; }
  std::int32_t GetPorta() const { return FPorta; }
  TOrvSmtpEncryption GetCriptografia() const { return FCriptografia; }
  const std::string& GetArquivoCA() const { return FArquivoCA; }
  const email::SmtpTimeLimits& GetLimitesTempo() const { return FLimitesTempo; }
  const email::SteadyClock& GetRelogio() const { return FRelogio; }
  TOrvEmailUsuarioBase& Usuario() { return FUsuario; }
  const TOrvEmailUsuarioBase& Usuario() const { return FUsuario; }

  // The usual encryption of two public webmail providers, by host name.
  TOrvSmtpEncryption GetCriptografiaServerSmtp() const;
  // True when the login and password would cross the network in clear: login
  // asked for, no encryption, and a server other than this machine.
  bool IsCredenciaisSemCriptografia() const;

 private:
  std::string FServerSmtp;
  bool FAutenticado = false;
  std::int32_t FPorta = 25;
  TOrvEmailUsuarioBase FUsuario;
  TOrvSmtpEncryption FCriptografia = TOrvSmtpEncryption::ecNone;
  std::string FArquivoCA;
  email::SmtpTimeLimits FLimitesTempo;
  email::SteadyClock FRelogio;
};

using TOrvEmailAnexos = std::vector<std::string>;

// What became of one e-mail, set by the sender. The server has taken an
// e-mail only when it answered its final dot with 250; short of that reply
// (a drop, a reset or a close, silence, a stop) it is not sent, and a caller
// that keeps it owed sends it again under the same MessageId.
struct TOrvEmailEntrega {
  enum class TEstado {
    NaoEnviado,  // the server has not taken it
    Enviado,     // the server took it for the recipients in Aceitos
  };
  TEstado Estado = TEstado::NaoEnviado;
  std::vector<std::string> Aceitos;  // recipients the server took (To and Cc)
  struct TRecusa {
    std::string Endereco;
    std::string Motivo;  // the server's reply, or why the address was not used
    bool Temporaria = false;  // refused for now (a 4xx reply): it may be taken later
  };
  std::vector<TRecusa> Recusados;  // also when the e-mail was not sent
  // Not sent because the session was given up: the server silent past the
  // time limit, or a stop.
  bool Interrompido = false;
  // Not sent because the server refused the e-mail itself for good (a 5xx
  // to its DATA or its final dot): it would refuse it again. A refusal that
  // every e-mail through the account gets alike is the account's all the same.
  bool RecusaDefinitiva = false;
  // Not sent because the server refused the account for good: its login or
  // its address as the sender (a 5xx to AUTH or to MAIL FROM). Nothing of
  // the e-mail's own: every e-mail through the account is refused alike.
  bool ContaRecusada = false;
  // The server's refusal that stopped it, its words as they came; empty when
  // none came.
  std::string Resposta;
  // Not sent because the server answered 421 (closing, no mail for now), to
  // its greeting or to a later command.
  bool ServidorIndisponivel = false;
};

// One e-mail. Recipients are addresses separated by ';' or ','; the body is HTML.
class TOrvEmailItem {
 public:
  std::string DestinoPara;
  std::string DestinoCc;
  std::string Assunto;
  std::string Corpo;
  TOrvEmailAnexos Anexos;
  // The left part of its Message-ID, fixed by the caller for an e-mail it
  // may send more than once, so that a mailbox shows one copy however many
  // arrive: the sender writes "Message-ID: <MessageId@account's domain>"
  // (only letters, digits, '.', '-' and '_' kept). Empty: no Message-ID.
  std::string MessageId;
  // The whole message as made beforehand (TOrvEnviarEmailDireto::Montar):
  // when set it goes out byte for byte, to the addresses of DestinoPara and
  // DestinoCc, and Assunto, Corpo, Anexos and MessageId are not used.
  std::string Mensagem;
  TOrvEmailEntrega Entrega;

  void Clear() { *this = TOrvEmailItem(); }
  void AddAnexo(std::string fileName) { Anexos.push_back(std::move(fileName)); }
};

using TOrvEmailItemList = std::vector<std::unique_ptr<TOrvEmailItem>>;

// A sender: the server settings and the e-mails it owns and sends.
class TOrvEnviarEmailBase : public TOrvEmailBase {
 public:
  void SetDefault() override;

  void AddEmailItem(std::unique_ptr<TOrvEmailItem> value) { FEmailItemList.push_back(std::move(value)); }
  void LimparEmailItens() { FEmailItemList.clear(); }
  const TOrvEmailItemList& GetEmailItemList() const { return FEmailItemList; }
  TOrvEmailSmtpBase& ServerSmtp() { return FServerSmtp; }
  const TOrvEmailSmtpBase& ServerSmtp() const { return FServerSmtp; }
  void SetEnviarEmailAgrupado(bool value) { FEnviarEmailAgrupado = value; }
  bool GetEnviarEmailAgrupado() const { return FEnviarEmailAgrupado; }
  // Asked at least once a second while a send waits; true ends the send at
  // once and sends nothing more (a stop of the service).
  void SetCancelar(std::function<bool()> value) { FCancelar = std::move(value); }
  const std::function<bool()>& GetCancelar() const { return FCancelar; }

  // True when the server took at least one e-mail (250 to its final dot).
  virtual bool EnviarEmail() = 0;

 private:
  TOrvEmailItemList FEmailItemList;
  bool FEnviarEmailAgrupado = false;
  TOrvEmailSmtpBase FServerSmtp;
  std::function<bool()> FCancelar;
};

}  // namespace orv

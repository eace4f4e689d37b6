#pragma once
// The SMTP sender: checks its settings, connects once (TLS and login as the
// settings say) and sends every e-mail of its list as multipart/mixed with an
// HTML body in UTF-8 and the attachments that exist. Failures of one e-mail or
// one recipient are recorded in MensagemErro and the rest still go; each
// item's Entrega tells who got it and who did not. An e-mail is sent only
// when the server answered its final dot with 250. A server that stops
// answering (the idle limit) or a cancel ends the send: nothing more is sent.
#include <memory>
#include <string>

#include "date_time.h"
#include "email_base.h"

namespace orv {

class TOrvEnviarEmailDireto : public TOrvEnviarEmailBase {
 public:
  TOrvEnviarEmailDireto();
  ~TOrvEnviarEmailDireto() override;

  // True when the server took at least one e-mail (250 to its final dot). Nothing is
  // sent while the sender, the account or the server settings hold errors.
  bool EnviarEmail() override;

  // The item as it would go out through this account, made once for a
  // message kept and sent again byte for byte (TOrvEmailItem::Mensagem):
  // the Date of `utc`, its Message-ID, From, To, Cc, Subject, and the body
  // as one HTML part in UTF-8 (base64). Attachments are not taken.
  std::string Montar(const TOrvEmailItem& item, TDateTime utc) const;

  // The messages of a failed connection.
  const std::string& GetErros() const { return FErros; }

  // Keeps the session open after EnviarEmail for the next call of this
  // sender (one connection and one login for the e-mails of many calls,
  // where the server keeps it) until EncerrarSessao or the sender goes.
  void SetManterSessao(bool value) { FManterSessao = value; }
  // Ends the session kept open, with QUIT.
  void EncerrarSessao();

  // MIME type of a content kind (0 "text/plain", 1 "text/html", ...,
  // 28 "multipart/mixed", ... 35); empty for an unknown kind.
  static std::string GetContentType(int kind);

 protected:
  // Runs after validation, before the connection is made.
  virtual void BeforeSend() {}

 private:
  std::string FErros;
  bool FManterSessao = false;
  std::unique_ptr<email::SmtpClient> FSessao;
};

}  // namespace orv

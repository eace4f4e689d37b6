#pragma once
// The confirmation e-mail of one sales order or quote, sent to its customer
// (or supplier, or salesman) with the order's salesman in copy: the page
// "html/confped.html" beside the program ("html/confpedfoto.html" when the
// branch prints photos on its order slips) with its placeholders filled, sent
// on the caller's thread through the account the ERP configured for the
// branch and the kind of document. Nothing is recorded.
//
// Also the pieces the receivables reminder shares: reading a branch's mail
// account and setting up the sender from it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "orvane_pv.h"

namespace orv {

class TOrvSrvDbaCfgemails;
class TOrvSrvDbaCfgemailsfilial;
class TOrvSrvDbaTable;
class TOrvEnviarEmailDireto;

// Mail origins of CFGEMAILSFILIAL.
inline constexpr std::int32_t kOrigemEmailOrcamento = 1;
inline constexpr std::int32_t kOrigemEmailPedido = 2;
inline constexpr std::int32_t kOrigemEmailReceber = 3;

// Receives a warning about a mail account (never its password).
using TOrvEmailWarning = std::function<void(const std::string&)>;

class TOrvSrvEmlEnvioPedidosEmail {
 public:
  // `appFolder` holds "html/" (the program's folder when empty); `warning`
  // receives the warning of an account that logs in without encryption (by
  // default appended to the service log).
  explicit TOrvSrvEmlEnvioPedidosEmail(std::string appFolder = {}, TOrvEmailWarning warning = {});
  ~TOrvSrvEmlEnvioPedidosEmail();
  TOrvSrvEmlEnvioPedidosEmail(const TOrvSrvEmlEnvioPedidosEmail&) = delete;
  TOrvSrvEmlEnvioPedidosEmail& operator=(const TOrvSrvEmlEnvioPedidosEmail&) = delete;

  // The server refusing the account itself (its login, or its address as
  // the sender) is told to `warning` once, until a message goes through it.
  // True when the SMTP server took the message (250 to its final dot); the
  // message then names the recipients the server refused, if any. False with
  // an empty message when the document, the recipient's address or the
  // branch's account is missing; false with the sender's text when sending
  // failed (also without the server's reply to the final dot: it is sent
  // once, never again). A missing template or a database error throws.
  bool Enviar(TOrvAdmMovimento AMovimento, std::int32_t ALancamento);
  std::string GetMessage() const { return FMessage; }

 private:
  std::string FMessage;
  std::string FAppFolder;
  TOrvEmailWarning FWarning;
  std::unique_ptr<TOrvSrvDbaCfgemails> FCfgEmail;
  std::unique_ptr<TOrvSrvDbaCfgemailsfilial> FCfgEmailFilial;
};

// Reads the row of the table's key into it: true when found, false when
// there is none; a database error throws with the database's text.
bool SelectRow(TOrvSrvDbaTable& table);

// The account of a branch for a mail origin, the one not bound to a user:
// reads the CFGEMAILSFILIAL row and then the CFGEMAILS row it names. False
// when either is missing.
bool SelectContaEmail(TOrvSrvDbaCfgemailsfilial& filial, TOrvSrvDbaCfgemails& conta, std::int32_t AFilial,
                      std::int32_t AOrigem);

// The account as the operator finds it: "a conta de e-mail N (address,
// servidor host:port)".
std::string NomeContaEmail(const TOrvSrvDbaCfgemails& conta);
// The same without its article ("pela " + ContaEmail(conta)).
std::string ContaEmail(const TOrvSrvDbaCfgemails& conta);

// Sets the sender's server and account from the CFGEMAILS row. Its EMAIL is
// read as a customer's address list is: one mailbox, "address" or
// "Name <address>", the address checked as a recipient's and plain ASCII, as
// it goes into From; the name, or else the address, its display name. False
// when it is no such mailbox (it is then set without its line breaks, and a
// send refuses it). When login and password would travel in clear, `warning`
// gets a line naming the account and its server.
bool ConfigurarRemetente(const TOrvSrvDbaCfgemails& conta, TOrvEnviarEmailDireto& sender,
                         const TOrvEmailWarning& warning);

}  // namespace orv

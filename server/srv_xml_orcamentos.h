#pragma once
// The sales representatives' app's upload of the orders it took offline: one
// XML document ("pedidos", one "pedido" element per order) in, one XML answer
// ("retPedidos") out, with, per order in document order, the quote it became
// or why it was refused:
//
//   not the session user's        <erro>Pedido Nº <n> é Inválido. Campo "<element>": <reason></erro>
//   refused by the item check     <erro>Pedido Nº <n> é Inválido. <reason></erro> per failed check
//   already imported              <orcamento><quote></orcamento>
//   imported                      <pedido><n></pedido><orcamento><quote></orcamento>
//   refused by the database       <pedido><n></pedido><erro><reason></erro>
//   not taken, the service stops  <pedido><n></pedido><erro>kNaoImportadoParada</erro>
//
// The service's stop is looked at between orders: the orders imported stay
// (each commits alone) and every later one is answered as not imported.
//
// An order acts for the session's user (order_scope.h): it is written for the
// user's salesman (the one it names only when the user may see other
// salesmen's data), on the user's branches, price tables, payment terms and
// charge types. An order is recognised as imported before by its hash code,
// or by its number, salesman and emission date. Its customer is found by document
// (CPF/CNPJ) and used as stored, or created with its web addresses, the
// salesman's note and a delivery address. Everything one order writes (the
// customer and what goes with it, the quote, its items, the per-size
// surcharges of setting "421FAT", the delivery type and, with "001SRP", the
// quote update procedure) commits together or not at all; then, with
// "001SRP", the quote e-mail goes out. An order refused leaves nothing behind
// and does not stop the next one. Two sessions sending the same order at once
// are taken one after the other (TOrderClaim): the second finds the quote.
// Orders of one new customer, in any process, make one customer by the
// database's rule (customer_document_rule.h); an order that meets the rule's
// row locked is tried again, and after the last attempt refused
// (<pedido><n></pedido><erro><reason></erro>). A size of the product's grid
// whose quantity is not a number is refused like a negative one.
//
// The document is read with pugixml, never with a DTD: a document that holds
// a DOCTYPE, is larger than kMaxXmlBytes or is not well formed is refused
// whole (remote::ArgumentError, the caller's mistake: nothing written), and so
// is one in an encoding other than UTF-8 or a declared ISO-8859-1 (converted). The app sends its texts with raw
// ampersands, so every "&" is taken as the character itself. The answer is
// written by pugixml, every value escaped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "remote_class.h"
#include "srv_dba_base.h"
#include "srv_orvrep_pedidos.h"

namespace orv {

inline constexpr std::size_t kMaxXmlBytes = 8u << 20;
inline constexpr std::string_view kNaoImportadoParada = "Pedido não importado: o serviço está parando. Envie-o novamente.";

class TOrvSrvXmlOrcamentos : public TOrvSrvDbaBaseXml {
 public:
  static const remote::ClassInfo& RemoteClass();

  std::string SetXml(const std::string& Xml);

  // Who sends the quote e-mail (the intake's sender by default); tests put a
  // recorder here.
  void SetEmailSender(TOrvEmailSender sender) { FEmailSender = std::move(sender); }

 private:
  TOrvEmailSender FEmailSender;
};

}  // namespace orv

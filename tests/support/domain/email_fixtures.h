#pragma once
// The e-mail jobs of the service: the generated tables the order confirmation
// and the receivables reminder read and write (PEDIDO, ORCAMENTO, CLIENTES,
// FORNECEDOR, VENDEDOR, FILIAL, DOCUMENTOS, COND_PGTO, LIVRE, CFGEMAILS,
// CFGEMAILSFILIAL, EMAILS, EMAILS_PARA, EMAILS_MOVIMENTO) and the app's
// receivables view (ddl::kOrvRepReceber) and the service's own tables; one mail account for branch 2 on
// the loopback SMTP capture; and readers of what the capture received.
#include <cstdint>
#include <string>

#include "smtp_test_server.h"

namespace orv::test {

inline constexpr const char* kMailPassword = "Segredo#1";

std::string EmailJobsSchema();
// Account 10 ("vendas@orvane.com.br", login "vendas", no login asked, no
// encryption) on 127.0.0.1:port, for branch 2's quotes, orders and
// receivables (origins 1, 2 and 3, every user).
std::string MailAccountRows(std::uint16_t port);

// A server that asks for a login and refuses the account's.
SmtpServerOptions RefusingLoginOptions();

// The decoded subject, and the HTML body as UTF-8 (read in its charset).
std::string MailSubject(const SmtpReceivedMessage& message);
std::string MailBody(const SmtpReceivedMessage& message);

}  // namespace orv::test

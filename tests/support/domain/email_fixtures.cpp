/*
 * Prepares the database and SMTP server settings for mail job tests and decodes the messages that
 * server received. EmailJobsSchema has to run before MailAccountRows, whose rows go into its
 * tables. The subject and body readers work on the raw message text with CRLF line ends.
 */
#include "email_fixtures.h"

#include "codepage.h"
#include "fixture_tables.h"
#include "service_tables_sql.h"
#include "tables/test_schema.h"

namespace orv::test {

std::string EmailJobsSchema() {
  std::string script;
  for (const char* table :
       {"PEDIDO", "ORCAMENTO", "CLIENTES", "FORNECEDOR", "VENDEDOR", "FILIAL", "DOCUMENTOS", "COND_PGTO", "LIVRE",
        "CFGEMAILS", "CFGEMAILSFILIAL", "EMAILS", "EMAILS_PARA", "EMAILS_MOVIMENTO"}) {
    script += FindTableSchema(table)->ddl;
  }
  // with the index the start-up names where EMAILS_PARA has none (ServiceIndexesOnErpTables)
  script += "create index ORV_EMAILS_PARA_EMAIL on EMAILS_PARA (EMAIL);\n";
  return script + ddl::Script({ddl::kOrvRepReceber}) + std::string(kServiceTablesSql);
}

// The port is that of the test's SMTP server on this machine. The password is placed between SQL
// quotes unescaped, so kMailPassword must not contain a quote.
std::string MailAccountRows(std::uint16_t port) {
  return "insert into CFGEMAILS (IDEMAIL, EMAIL, LOGIN, PASSWRD, SERVERSMTP, AUTENTICADO, PORTA_ENVIO, TIPO_CONTA, "
         "CRIPTOGRAFIA) values (10, 'vendas@orvane.com.br', 'vendas', '" +
         std::string(kMailPassword) + "', '127.0.0.1', 0, " + std::to_string(port) +
         ", 0, 0);\n"
         "insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) values (2, 1, -1, 10);\n"
         "insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) values (2, 2, -1, 10);\n"
         "insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) values (2, 3, -1, 10);\n";
}

// The user equals the LOGIN in MailAccountRows, so the refusal rests on the password:
// kMailPassword must differ from this one.
SmtpServerOptions RefusingLoginOptions() {
  SmtpServerOptions options;
  options.authMechanisms = {"PLAIN"};
  options.requireAuth = true;
  options.user = "vendas";
  options.password = "outra";
  return options;
}

std::string MailSubject(const SmtpReceivedMessage& message) {
  const std::string& data = message.data;
  auto at = data.find("\r\nSubject: ");
  if (at == std::string::npos) return {};
  // Skips the 11 characters searched for: CRLF and "Subject: ".
  at += 11;
  std::string value;
  while (true) {
    const auto eol = data.find("\r\n", at);
    value += data.substr(at, eol - at);
    // A next line starting with a space continues the subject, and that space is kept: "Pedido"
    // followed by " 123" gives "Pedido 123".
    if (eol == std::string::npos || eol + 2 >= data.size() || data[eol + 2] != ' ') break;
    at = eol + 2;
  }
  return value.find("=?") == std::string::npos ? value : DecodeHeaderWords(value);
}

// Reads the first HTML part, up to the next line that starts with "--". Only headers from
// Content-Type down to the blank line are examined, so the transfer encoding must follow it.
// Anything not base64 is decoded as quoted-printable, and a charset other than UTF-8 is taken as
// Latin-1.
std::string MailBody(const SmtpReceivedMessage& message) {
  const std::string& data = message.data;
  const auto part = data.find("Content-Type: text/html");
  if (part == std::string::npos) return {};
  const auto start = data.find("\r\n\r\n", part);
  const auto end = data.find("\r\n--", start + 4);
  const std::string headers = data.substr(part, start - part);
  const std::string encoded = data.substr(start + 4, end - start - 4);
  const std::string body = headers.find("Content-Transfer-Encoding: base64") != std::string::npos
                               ? DecodeBase64(encoded)
                               : DecodeQuotedPrintable(encoded);
  return headers.find("charset=UTF-8") != std::string::npos ? body : text::latin1ToUtf8(body);
}

}  // namespace orv::test

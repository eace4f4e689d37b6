/*
 * Checks which mail account TOrvDAOAdmSendMail uses and what reaches the server. The caller fills
 * in the fields and calls SendMail, which finds an account in CFGEMAILS through the links in
 * CFGEMAILSFILIAL and sends through it. The tests judge by the messages and connections that a
 * local SMTP test server recorded. That server must exist before the accounts are inserted,
 * because each account carries its port. The cancel function is static, so it applies to the whole
 * process and has to be removed after use.
 */
#include "dao_adm_send_mail.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <sstream>
#include <thread>

#include "domain_test_env.h"
#include "email_fixtures.h"
#include "fixture_tables.h"
#include "smtp_test_server.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

constexpr const char* kSenha = "Segredo#1";
constexpr const char* kSenhaErrada = "Errada#9";

// Account 10 holds exactly this login. Account 15 has the same user with another password, so the
// server refuses it.
test::SmtpServerOptions ServerOptions() {
  test::SmtpServerOptions o;
  o.authMechanisms = {"PLAIN", "LOGIN"};
  o.user = "vendas@orvane.com.br";
  o.password = kSenha;
  return o;
}

// Accounts on the test server, linked by branch, mail origin and user.
std::string Accounts(std::uint16_t port) {
  const std::string p = std::to_string(port);
  // The copy address goes into the SQL as given, so callers pass either a quoted literal or null.
  // The other texts are quoted here.
  auto account = [&](int id, const char* email, const char* login, const char* password, int auth, const char* cc) {
    return "insert into CFGEMAILS (IDEMAIL, EMAIL, LOGIN, PASSWRD, SERVERSMTP, AUTENTICADO, PORTA_ENVIO, TIPO_CONTA, "
           "CRIPTOGRAFIA, EMAIL_CC) values (" +
           std::to_string(id) + ", '" + email + "', '" + login + "', '" + password + "', '127.0.0.1', " +
           std::to_string(auth) + ", " + p + ", 0, 0, " + cc + ");\n";
  };
  // User -1 marks a link that belongs to no particular user.
  auto link = [](int branch, int origin, int user, int id) {
    return "insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL) values (" + std::to_string(branch) +
           ", " + std::to_string(origin) + ", " + std::to_string(user) + ", " + std::to_string(id) + ");\n";
  };
  // Branch 1 with origin 2 has two general accounts, and 12 is linked before 10. Taking the first
  // link inserted would therefore pick a different account than taking the lowest IDEMAIL.
  return account(10, "Vendas Orvane", "vendas@orvane.com.br", kSenha, 1, "'gerencia@orvane.com.br'") +
         account(12, "Outra Conta", "outra@orvane.com.br", "x", 0, "null") +
         account(11, "Joao Vendedor", "joao@orvane.com.br", "x", 0, "null") +
         account(13, "Filial Dois", "filial2@orvane.com.br", "x", 0, "null") +
         account(14, "Financeiro", "financeiro@orvane.com.br", "x", 0, "null") +
         account(15, "Senha Errada", "vendas@orvane.com.br", kSenhaErrada, 1, "null") +  //
         link(1, 2, -1, 12) + link(1, 2, -1, 10) + link(1, 2, 7, 11) + link(2, 2, -1, 13) + link(1, 3, -1, 14) +
         link(3, 2, -1, 15);
}

class SendMailTest : public ::testing::Test {
 protected:
  // SetUp runs after the members are constructed, so the server's port is known and the tables
  // exist.
  void SetUp() override { env.main().run(Accounts(server.port())); }

  // The blanks and empty entries in both lists are part of the test: addresses must arrive
  // trimmed, and empty ones must add no recipient and no Cc header. A new object is used for each
  // send, so no field carries over.
  void Send(std::int32_t company, std::int32_t origin, std::int32_t user, TOrvArrayOfString attachments = {}) {
    TOrvDAOAdmSendMail dao;
    dao.CompanyID = company;
    dao.MailSourceID = origin;
    dao.UserID = user;
    dao.Recipients = {" cliente@example.com ", "", "outro@example.com"};
    dao.CC = {" ", ""};
    dao.Subject = "Pedido 123";
    dao.Content = "<p>Pedido 123</p>";
    dao.Attachments = std::move(attachments);
    dao.SendMail();
  }

  // Whether any file under the program folder holds the text.
  bool AnyFileHolds(const std::string& text) const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.appFolder())) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      if (ss.str().find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Declared before the environment, so it is started first and destroyed last.
  test::SmtpTestServer server{ServerOptions()};
  DomainTestEnv env{ddl::Script({ddl::kCfgEmails, ddl::kCfgEmailsFilial}), false};
};

// A link must match branch, origin and user exactly. User 7 has a link of his own and gets account
// 11, while user 8 gets nothing although the branch has general accounts: those of user -1 are no
// fallback.
TEST_F(SendMailTest, TheAccountIsChosenByBranchOriginAndUser) {
  struct Case {
    std::int32_t company, origin, user;
    const char* from;  // empty: nothing is sent
    const char* authUser;
    const char* fromHeader;
    std::vector<std::string> recipients;
  };
  const std::vector<std::string> to = {"cliente@example.com", "outro@example.com"};
  const Case cases[] = {
      // the lowest IDEMAIL of the link; its EMAIL_CC is the only copy recipient
      {1, 2, -1, "vendas@orvane.com.br", "vendas@orvane.com.br", "From: \"Vendas Orvane\" <vendas@orvane.com.br>",
       {"cliente@example.com", "outro@example.com", "gerencia@orvane.com.br"}},
      {1, 2, 7, "joao@orvane.com.br", "", "From: \"Joao Vendedor\" <joao@orvane.com.br>", to},
      {2, 2, -1, "filial2@orvane.com.br", "", "From: \"Filial Dois\" <filial2@orvane.com.br>", to},
      {1, 3, -1, "financeiro@orvane.com.br", "", "From: \"Financeiro\" <financeiro@orvane.com.br>", to},
      {1, 1, -1, "", "", "", {}},
      {1, 2, 8, "", "", "", {}},
      {9, 2, -1, "", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.company) + "/" + std::to_string(c.origin) + "/" + std::to_string(c.user));
    // The server keeps its messages and connections across the cases, so each case compares with
    // the counts taken just before its send.
    const std::size_t before = server.messages().size();
    const int connections = server.connections();
    Send(c.company, c.origin, c.user);
    const auto messages = server.messages();
    if (std::string(c.from).empty()) {
      EXPECT_EQ(messages.size(), before);
      // Without an account the send ends before any connection is opened.
      EXPECT_EQ(server.connections(), connections);
      continue;
    }
    ASSERT_EQ(messages.size(), before + 1);
    const auto& m = messages.back();
    EXPECT_EQ(m.mailFrom, c.from);
    EXPECT_EQ(m.authUser, c.authUser);
    EXPECT_EQ(m.recipients, c.recipients);
    EXPECT_NE(m.data.find(std::string(c.fromHeader) + "\r\n"), std::string::npos) << m.data;
    // The third recipient comes only from the account's EMAIL_CC, so the Cc header must be there
    // for three recipients and absent for two.
    EXPECT_EQ(m.data.find("Cc:") != std::string::npos, c.recipients.size() == 3);
  }
}

// The file that does not exist is skipped and the mail still goes out with the other one. Neither
// a lost mail nor a mention of the missing name is accepted.
TEST_F(SendMailTest, AMissingAttachmentDoesNotStopTheOthers) {
  const std::string anexo = env.appFolder() + "email/orcamento.pdf";
  std::ofstream(anexo, std::ios::binary) << "%PDF-1.4";
  Send(1, 2, -1, {anexo, env.appFolder() + "email/nao-existe.pdf"});
  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].data.find("orcamento.pdf"), std::string::npos);
  EXPECT_EQ(messages[0].data.find("nao-existe.pdf"), std::string::npos);
}

TEST_F(SendMailTest, TheAccountPasswordGoesOnlyToTheServersLogin) {
  Send(1, 2, -1);
  Send(3, 2, -1);  // refused at AUTH: nothing sent, nothing raised
  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].authUser, "vendas@orvane.com.br");
  EXPECT_EQ(messages[0].data.find(kSenha), std::string::npos);
  EXPECT_EQ(test::MailBody(messages[0]).find(kSenha), std::string::npos);
  // Two connections but one message show that the second send did reach the server and failed
  // there.
  EXPECT_EQ(server.connections(), 2);
  // The search covers the whole program folder, so neither the successful login nor the refused
  // one may leave a password in a file written there.
  EXPECT_FALSE(AnyFileHolds(kSenha));
  EXPECT_FALSE(AnyFileHolds(kSenhaErrada));
}

// The process's cancel (the server's stop, on the module) cuts a send to a
// server gone silent short; without one a send runs to its own limits.
TEST(SendMailStop, TheProcesssCancelCutsASendShort) {
  test::SmtpServerOptions options = ServerOptions();
  // At this setting the server accepts the connection but sends no greeting. An SMTP client has to
  // wait for that line before it may speak, so the send hangs at its first read.
  options.stall = test::SmtpServerOptions::Stall::Greeting;
  test::SmtpTestServer silent(options);
  DomainTestEnv env{ddl::Script({ddl::kCfgEmails, ddl::kCfgEmailsFilial}), false};
  env.main().run(Accounts(silent.port()));
  // Atomic because this thread sets it while the cancel function reads it during the send.
  std::atomic<bool> stopping{false};
  TOrvDAOAdmSendMail::SetCancel([&stopping] { return stopping.load(); });
  // SendMail blocks until it finishes or is cancelled, so it runs on a thread of its own and
  // leaves this one free to trigger the stop.
  auto sent = std::async(std::launch::async, [] {
    TOrvDAOAdmSendMail dao;
    dao.CompanyID = 1;
    dao.MailSourceID = 2;
    dao.UserID = -1;
    dao.Recipients = {"cliente@example.com"};
    dao.Subject = "Pedido 123";
    dao.Content = "<p>Pedido 123</p>";
    dao.SendMail();
  });
  while (silent.connections() == 0) std::this_thread::yield();
  // The loop above has seen the connection, so the cancel meets a send in progress and not one
  // that has yet to start.
  stopping = true;
  // its own limits are half a minute and more away
  EXPECT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The cancel function refers to a local variable and must be removed before that goes out of
  // scope. The check above is an EXPECT and not an ASSERT, so this line runs even when the send
  // was not cut short in time.
  TOrvDAOAdmSendMail::SetCancel(nullptr);
  EXPECT_TRUE(silent.messages().empty());
}

}  // namespace
}  // namespace orv

// The receivables reminder job on the service's loop: which titles are
// chosen, the one e-mail per person through the loopback SMTP capture, the
// record that keeps a title from being reminded twice and a reminder owed
// until the server takes it, the day's log, and
// how failures are held back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <utility>
#include <csignal>
#include <set>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/service_tables.h"
#include "default_params.h"
#include "dmd_envio_receber_email.h"
#include "email_fixtures.h"
#include "event_loop.h"
#include "fixed_clock.h"
#include "raw_query.h"
#include "smtp_test_server.h"
#include "tcp_test_listener.h"
#include "test_database.h"
#include "text_utils.h"

namespace orv {
namespace {

using test::MailBody;
using test::MailSubject;

const std::string kReceivablesEmailTemplate =
    "<p>[RAZAO_CLIENTE]|[NUM_DIAS]|[DIAS_EXTENSO]|[FANTASIA_FILIAL]|[FONE_FILIAL]|[EMAIL_FILIAL]|[HTTP_FILIAL]</p>"
    "<td>[NUM_PED]</td><td>[NUM_DOC]</td><td>[EMIS]</td><td>[VENC]</td><td>[VALOR]</td><td>[NUM_PAR]</td>";

struct Title {
  int lancamento;
  const char* vencimento;
  int pessoa = 5;
  const char* tipoCobranca = "BOL";
  const char* emails = "cli@example.com";
  double valor = 100;
};

std::string TitleRow(const Title& t) {
  const auto n = std::to_string(t.lancamento);
  return "insert into FX_ORVREP_RECEBER_PENDENTES values (" + n + ", 'DOC-" + n + "', " +
         std::to_string(t.lancamento % 10) + ", '01.02.2026', '" + t.vencimento + "', " + std::to_string(t.valor) +
         ", " + std::to_string(t.lancamento + 500) + ", 'CLI', " + std::to_string(t.pessoa) +
         ", 2, 'Loja & Cia', '4433', 'www.loja.com', 'loja@example.com', " +
         (t.emails ? "'" + std::string(t.emails) + "'" : std::string("null")) + ", 'Pessoa " +
         std::to_string(t.pessoa) + "', '" + t.tipoCobranca + "');\n";
}

std::string Setting(const char* on, const char* days, const char* types) {
  return std::string("insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO1, DESCRICAO2) values ('71REC', 1, '") +
         on + "', '" + days + "', '" + types + "');\n";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The commands of this verb the server got, over every connection.
std::size_t Commands(const test::SmtpTestServer& server, std::string_view verb) {
  std::size_t n = 0;
  for (const auto& c : server.commands()) n += StartsWithText(c.line, verb) ? 1 : 0;
  return n;
}

class ReceivablesEmailTest : public ::testing::Test {
 protected:
  ReceivablesEmailTest() {
    db.run(test::MailAccountRows(smtp.port()));
    std::filesystem::create_directories(folder + "html");
    std::ofstream(folder + "html/recpend.html", std::ios::binary) << kReceivablesEmailTemplate;
  }

  TEnvioReceberEmailOptions Options(std::function<bool()> stopPending = {}) {
    TEnvioReceberEmailOptions options;
    options.appFolder = folder;
    options.logFolder = [this] { return logFolder; };
    options.logError = [this](const std::string& text) { errors.push_back(text); };
    options.stopPending = std::move(stopPending);
    return options;
  }

  // The module, its settings read now from "71REC".
  std::unique_ptr<TDmdEnvioReceberEmail> Module(const std::string& setting, std::function<bool()> stopPending = {}) {
    db.run(setting);
    return std::make_unique<TDmdEnvioReceberEmail>(loop, Options(std::move(stopPending)));
  }

  std::string Log() const { return ReadFile(logs.path() + "/LogEmailReceber-20260314.txt"); }
  static test::SmtpServerOptions BiasMailboxFull() {
    test::SmtpServerOptions options;
    options.fullMailboxes = {"bia@example.com"};
    return options;
  }
  // A reminder to ana and bia through `server` (BiasMailboxFull) of a
  // title due `days` ahead: ana's sent, bia's owed; the module that sent it.
  std::unique_ptr<TDmdEnvioReceberEmail> OweBia(const test::SmtpTestServer& server, int days = 0) {
    SendThrough(server);
    db.run(TitleRow({1, days ? "15.03.2026" : "14.03.2026", 5, "BOL", "ana@example.com; bia@example.com"}));
    auto job = Module(Setting("S", days ? "1" : "0", ""));
    job->TmrEnvioEmailTimer();
    EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 1);
    return job;
  }
  // The account sends through `server` from now on.
  void SendThrough(const test::SmtpTestServer& server) {
    db.run("update CFGEMAILS set PORTA_ENVIO = " + std::to_string(server.port()) + ";");
  }
  long long Query(std::string_view sql) const { return test::QueryInt(db, sql); }

  // One case of a table, on a database of its own.
  struct Case {
    test::TestDatabase db{test::EmailJobsSchema()};
    test::DefaultParamsScope scope{db.params()};
    long long Query(std::string_view sql) const { return test::QueryInt(db, sql); }
    // The account sends through this port from now on.
    void SendThrough(std::uint16_t port) {
      db.run("update CFGEMAILS set PORTA_ENVIO = " + std::to_string(port) + ";");
    }
  };
  // The account on `port`, then `rows`; the clock back at 14/03/2026 10:00
  // and that day's log emptied.
  std::unique_ptr<Case> NewCase(std::uint16_t port, const std::string& rows) {
    clock.set(EncodeDateTime(2026, 3, 14, 10, 0, 0));
    std::filesystem::remove(logs.path() + "/LogEmailReceber-20260314.txt");
    auto fresh = std::make_unique<Case>();
    fresh->db.run(test::MailAccountRows(port) + rows);
    return fresh;
  }

  void Advance(std::chrono::milliseconds d) {
    steady += d;
    clock.sleepFor(d);
  }

  test::FixedClock clock{EncodeDateTime(2026, 3, 14, 10, 0, 0)};
  std::chrono::steady_clock::time_point steady{};
  std::vector<std::string> loopErrors;
  EventLoop loop{[this](const std::string& text) { loopErrors.push_back(text); }, [this] { return steady; }};
  test::SmtpTestServer smtp;
  test::TestDatabase db{test::EmailJobsSchema()};
  test::DefaultParamsScope params{db.params()};
  test::TempDir app{"orvrec"};
  test::TempDir logs{"orvreclog"};
  std::string folder = app.path() + "/";
  std::string logFolder = logs.path();
  std::vector<std::string> errors;
};

TEST_F(ReceivablesEmailTest, TheSettingSwitchesTheOneSecondTimer) {
  auto off = Module(Setting("N", "2", "BOL,PIX"));
  EXPECT_FALSE(off->TmrEnvioEmail().Enabled());
  EXPECT_EQ(off->GetCfgDiasEmail(), 2);
  EXPECT_EQ(off->GetCfgTipoCobrancaEmail(), "BOL,PIX");
  off.reset();

  db.run("delete from LIVRE;" + TitleRow({1, "16.03.2026"}));
  auto on = Module(Setting("S", "dois", ""));
  EXPECT_TRUE(on->TmrEnvioEmail().Enabled());
  EXPECT_EQ(on->TmrEnvioEmail().Interval(), std::chrono::milliseconds(1000));
  EXPECT_EQ(on->GetCfgDiasEmail(), 0);  // not a number
  EXPECT_EQ(loop.RunDue(), 0);
  Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(loop.RunDue(), 1);
  EXPECT_TRUE(smtp.messages().empty());  // due in two days, not today
  db.run(TitleRow({2, "14.03.2026"}));
  Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(loop.RunDue(), 1);
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(MailSubject(smtp.messages()[0]), "Lembrete: Título(s) a Vencer");
  EXPECT_TRUE(errors.empty());
}

TEST_F(ReceivablesEmailTest, OneMailPerPersonWithEveryTitleAndEachTitleOnce) {
  db.run(TitleRow({3, "16.03.2026", 5, "BOL", "ana@example.com; bia@example.com", 1234.5}) +
         TitleRow({1, "16.03.2026", 5, "PIX", "ana@example.com; bia@example.com", 10}) +
         TitleRow({2, "16.03.2026", 5, "BOL", "ana@example.com; bia@example.com", 0.5}) +
         TitleRow({4, "17.03.2026", 5}) +
         "update FX_ORVREP_RECEBER_PENDENTES set NOME_PESSOA = '<Ana & Bia> D’Ávila – “€”';");
  auto job = Module(Setting("S", "2", ""));
  job->TmrEnvioEmailTimer();

  auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"ana@example.com", "bia@example.com"}));
  EXPECT_EQ(mails[0].mailFrom, "vendas@orvane.com.br");
  EXPECT_EQ(MailSubject(mails[0]), "Lembrete: Título(s) a Vencer");
  EXPECT_EQ(MailBody(mails[0]),
            "<p>&lt;Ana &amp; Bia&gt; D’Ávila – “€”|2|DOIS|Loja &amp; Cia|4433|loja@example.com|www.loja.com</p>"
            "<td>501<br>502<br>503<br></td><td>DOC-1<br>DOC-2<br>DOC-3<br></td>"
            "<td>01/02/2026<br>01/02/2026<br>01/02/2026<br></td><td>16/03/2026<br>16/03/2026<br>16/03/2026<br></td>"
            "<td>10,00<br>0,50<br>1.234,50<br></td><td>1<br>2<br>3<br></td>");

  EXPECT_EQ(Query("select count(*) from EMAILS where ENVIADO_DE = 10 and ASSUNTO = 'Lembrete: Título(s) a Vencer' "
                  "and DATA_ENVIO = '14.03.2026 10:00:00'"),
            1);
  EXPECT_EQ(Query("select count(*) from EMAILS_PARA P join EMAILS E on E.EMAIL = P.EMAIL "
                  "where P.DESCRICAO_EMAIL in ('ana@example.com', 'bia@example.com')"),
            2);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC' and LANCAMENTO in (1, 2, 3)"), 3);

  job->TmrEnvioEmailTimer();  // nothing left to remind
  EXPECT_EQ(smtp.messages().size(), 1u);
  const std::string log = Log();
  EXPECT_TRUE(
      log.starts_with("//////////////////////////////////////////////////////\n"
                      "Log de Envio de e-mails | Contas a Receber\n"
                      "Data Inicio: 14/03/2026 10:00:00\n"
                      "//////////////////////////////////////////////////////\n"
                      "14/03/2026 10:00:00: Lembrete: Título(s) a Vencer para ana@example.com; bia@example.com\n"))
      << log;
  EXPECT_EQ(Count(log, "Log de Envio"), 1u);
}

// The days ahead choose the titles falling due from today through that day,
// one mail per due day, saying the days left.
TEST_F(ReceivablesEmailTest, DaysAheadAndChargeTypesChooseTheTitles) {
  const struct {
    const char* days;
    const char* types;
    std::vector<std::vector<std::string>> mails;  // the documents of each mail
  } cases[] = {
      {"0", "", {{"DOC-11", "DOC-12", "DOC-13"}}},
      {"0", "BOL,PIX", {{"DOC-11", "DOC-12"}}},
      {"0", "DIN", {}},
      {"1", "BOL", {{"DOC-11"}, {"DOC-14"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.days) + " " + c.types);
    test::TestDatabase fresh(test::EmailJobsSchema());
    test::DefaultParamsScope scope(fresh.params());
    test::SmtpTestServer server;
    fresh.run(test::MailAccountRows(server.port()) + Setting("S", c.days, c.types) +
              TitleRow({11, "14.03.2026", 5, "BOL"}) + TitleRow({12, "14.03.2026", 5, "PIX"}) +
              TitleRow({13, "14.03.2026", 5, "CHQ"}) + TitleRow({14, "15.03.2026", 5, "BOL"}) +
              TitleRow({15, "16.03.2026", 5, "BOL"}) + TitleRow({16, "13.03.2026", 5, "BOL"}));
    TDmdEnvioReceberEmail job(loop, Options());
    job.TmrEnvioEmailTimer();
    const auto mails = server.messages();
    ASSERT_EQ(mails.size(), c.mails.size());
    for (std::size_t m = 0; m < mails.size(); ++m) {
      std::string expected;
      for (const auto& d : c.mails[m]) expected += d + "<br>";
      EXPECT_NE(MailBody(mails[m]).find("<td>" + expected + "</td>"), std::string::npos) << MailBody(mails[m]);
      const std::string left = "|" + std::to_string(m) + "|";
      EXPECT_NE(MailBody(mails[m]).find(left), std::string::npos) << MailBody(mails[m]);
    }
  }
}

TEST_F(ReceivablesEmailTest, EveryPassThatTriedToSendIsAppendedToTheDaysLog) {
  std::ofstream(logs.path() + "/LogEmailReceber-20260314.txt") << "earlier\n";
  db.run(TitleRow({1, "14.03.2026", 5}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  Advance(std::chrono::minutes(5));
  db.run(TitleRow({2, "14.03.2026", 6, "BOL", "seis@example.com"}));
  job->TmrEnvioEmailTimer();
  job->TmrEnvioEmailTimer();  // nothing to send: nothing written
  EXPECT_EQ(smtp.messages().size(), 2u);
  const std::string log = Log();
  EXPECT_TRUE(log.starts_with("earlier\n")) << log;
  EXPECT_EQ(Count(log, "Log de Envio de e-mails | Contas a Receber"), 2u);
  EXPECT_NE(log.find("Data Inicio: 14/03/2026 10:05:00"), std::string::npos);
  EXPECT_NE(log.find("14/03/2026 10:00:00: Lembrete: Título(s) a Vencer para cli@example.com\n"), std::string::npos);
  EXPECT_NE(log.find("14/03/2026 10:05:00: Lembrete: Título(s) a Vencer para seis@example.com\n"), std::string::npos);
}

TEST_F(ReceivablesEmailTest, AMailGoesOutOnlyOnceItsRecordIsWritten) {
  // The number the generator gives next is taken: EMAILS refuses the record.
  db.run(TitleRow({1, "14.03.2026", 5}) + "insert into EMAILS (EMAIL, ASSUNTO) values (1, 'outro');");
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.connections(), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO"), 0);
  EXPECT_NE(Log().find("14/03/2026 10:00:00: Lembrete: Título(s) a Vencer para cli@example.com não enviado: o registro "
                       "do e-mail falhou: "),
            std::string::npos)
      << Log();
  Advance(std::chrono::minutes(59));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.connections(), 0);
  // an hour later the next number is free
  Advance(std::chrono::minutes(2));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO M join EMAILS E on E.EMAIL = M.EMAIL "
                  "where M.LANCAMENTO = 1 and E.DATA_ENVIO is not null"),
            1);
}

// The server took the reminder (its 250) but its record could not be
// written: it is the server's, so a later pass, also of a service started
// again, writes the record again and sends nothing more.
TEST_F(ReceivablesEmailTest, AReminderTheServerTookIsNotSentAgainWhileItsRecordFails) {
  // the record's end (its DATA_ENVIO) refused while FALHA_TESTE has a row
  db.run("create table FALHA_TESTE (X integer);\n"
         "create exception E_FALHA_TESTE 'registro recusado';\n"
         "set term ^ ;\n"
         "create trigger T_FALHA_TESTE for EMAILS before update as begin\n"
         "  if (new.DATA_ENVIO is not null and exists (select 1 from FALHA_TESTE)) then exception E_FALHA_TESTE;\n"
         "end^\n"
         "set term ; ^\n");
  db.run(TitleRow({1, "14.03.2026", 5}) + "insert into FALHA_TESTE values (1);");
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_NE(Log().find("enviado e não registrado"), std::string::npos) << Log();
  // a service started again meanwhile sends nothing either
  job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 1u) << Log();
  db.run("delete from FALHA_TESTE;");
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 1u) << Log();
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO M join EMAILS E on E.EMAIL = M.EMAIL "
                  "where M.LANCAMENTO = 1 and M.MOVIMENTO = 'REC' and E.DATA_ENVIO is not null"),
            1)
      << Log();
}

TEST_F(ReceivablesEmailTest, ARefusedAddressIsRecordedAsNotReached) {
  test::SmtpServerOptions options;
  options.refusedRecipients = {"bia@example.com"};
  test::SmtpTestServer refusing(options);
  SendThrough(refusing);
  db.run(TitleRow({1, "14.03.2026", 5, "BOL", "ana@example.com; bia@example.com"}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();

  ASSERT_EQ(refusing.messages().size(), 1u);
  EXPECT_EQ(refusing.messages()[0].recipients, (std::vector<std::string>{"ana@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS_PARA where DESCRICAO_EMAIL = 'ana@example.com'"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_PARA where DESCRICAO_EMAIL = 'bia@example.com'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 1"), 1);
  const std::string log = Log();
  EXPECT_NE(log.find("14/03/2026 10:00:00: Lembrete: Título(s) a Vencer para ana@example.com\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\"bia@example.com\"  550 5.1.1 <bia@example.com>: Recipient address rejected"),
            std::string::npos)
      << log;
}

// A reminder the server did not take goes again from its record as its
// first try went, byte for byte (the Date and Message-ID with the rest), its
// body UTF-8 with accents and characters beyond Windows-1252: after a drop
// in the message (the part the server read is the copy's start), after a
// reset or a close after the dot, and from a service started again.
TEST_F(ReceivablesEmailTest, AReminderSentFromItsRecordIsTheFirstTryByteForByte) {
  using Stall = test::SmtpServerOptions::Stall;
  const struct {
    const char* name;
    Stall stall;
    bool restart;
  } cases[] = {
      {"a drop in the message", Stall::DropInMessage, false},
      {"a reset after the dot", Stall::ResetAfterDot, false},
      {"a close after the dot, then a restart", Stall::CloseAfterDot, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder + "html/recpend.html", std::ios::binary)
        << "<p>Atenção, [RAZAO_CLIENTE]: ≥ ✓ Ω em [NUM_DIAS] dia(s)</p><td>[NUM_DOC]</td>";
    test::SmtpServerOptions options;
    options.stall = c.stall;
    test::SmtpTestServer failing(options);
    test::SmtpTestServer healthy;
    const auto fresh =
        NewCase(failing.port(), Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}) +
                                    "update FX_ORVREP_RECEBER_PENDENTES set NOME_PESSOA = 'Ação D’Ávila';");
    auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    const bool dropped = c.stall == Stall::DropInMessage;
    ASSERT_EQ(dropped ? failing.droppedMessages().size() : failing.messages().size(), 1u);
    const std::string first = dropped ? failing.droppedMessages()[0] : failing.messages()[0].data;

    fresh->SendThrough(healthy.port());
    if (c.restart) job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    Advance(std::chrono::minutes(61));
    job->TmrEnvioEmailTimer();
    const auto copies = healthy.messages();
    ASSERT_EQ(copies.size(), 1u);
    const auto& copy = copies[0];
    if (dropped)
      EXPECT_TRUE(copy.data.starts_with(first)) << first << "\n----\n" << copy.data;
    else
      EXPECT_EQ(copy.data, first);
    EXPECT_EQ(test::HeaderValue(copy.data, "Message-ID"), test::HeaderValue(first, "Message-ID"));
    EXPECT_NE(copy.data.find("charset=UTF-8"), std::string::npos);
    EXPECT_EQ(MailBody(copy), "<p>Atenção, Ação D’Ávila: ≥ ✓ Ω em 0 dia(s)</p><td>DOC-1<br></td>");
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
  }
}

// Until `done`, or a bound no healthy run comes near.
template <class Done>
bool WaitFor(Done done) {
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done() && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
  return done();
}

// Two services on one database (a second started by mistake), each on its
// own connections: the titles and their due day make one record, whichever
// service makes it, and a send holds its record, so each reminder goes once,
// under one Message-ID. While the server refuses the session (421) both read
// the same titles before either records them; once it is healthy both send
// what is owed; and, healthy, one service's pass runs while the other's send
// is under way.
TEST_F(ReceivablesEmailTest, TwoServicesSendEachReminderOnce) {
  test::SmtpServerOptions options;
  options.greetingReply = "421 4.3.2 Service not available";
  test::SmtpTestServer closed(options);
  SendThrough(closed);
  // a record's write waits while BLOQUEIO's row of its number's parity is held
  db.run(Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}) +
         TitleRow({2, "14.03.2026", 6, "BOL", "seis@example.com"}) +
         "create table BLOQUEIO (N integer, X integer);\n"
         "insert into BLOQUEIO values (0, 0);\n"
         "insert into BLOQUEIO values (1, 0);\n"
         "set term ^ ;\n"
         "create trigger T_BLOQUEIO for EMAILS before insert as begin\n"
         "  update BLOQUEIO set X = X where N = mod(new.EMAIL, 2);\n"
         "end^\n"
         "set term ; ^\n");
  std::function<void()> duringSend;
  int sessionsBefore = 0;
  auto a = std::make_unique<TDmdEnvioReceberEmail>(loop, Options([&] {
    if (duringSend && smtp.connections() > sessionsBefore) std::exchange(duringSend, nullptr)();
    return false;
  }));
  auto b = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  {
    const auto holder = db.connect();
    auto hold = holder->begin();
    ASSERT_EQ(hold->execute("update BLOQUEIO set X = 1"), 2);
    std::thread first([&] { a->TmrEnvioEmailTimer(); });
    std::thread second([&] { b->TmrEnvioEmailTimer(); });
    // both passes are writing a record of person 5
    EXPECT_TRUE(WaitFor([&] {
      return Query("select count(*) from MON$STATEMENTS where MON$STATE = 1 and MON$SQL_TEXT starting with "
                   "'insert'") >= 2;
    }));
    hold->rollback();
    first.join();
    second.join();
  }
  EXPECT_TRUE(closed.messages().empty());
  EXPECT_EQ(Query("select count(*) from EMAILS"), 2);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 2);
  // the pass whose record met the other's key left the person to it: no
  // failure of its own is told
  EXPECT_EQ(Count(Log(), "o registro do e-mail falhou"), 0u) << Log();

  // healthy: both services send what is owed, one of them each reminder
  SendThrough(smtp);
  Advance(std::chrono::minutes(61));
  a->TmrEnvioEmailTimer();
  b->TmrEnvioEmailTimer();
  std::vector<std::string> to, ids;
  for (const auto& m : smtp.messages()) {
    to.push_back(m.recipients.at(0));
    ids.push_back(test::HeaderValue(m.data, "Message-ID"));
  }
  EXPECT_EQ(to, (std::vector<std::string>{"cli@example.com", "seis@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);

  // a new reminder: b's pass runs while a's send is under way
  db.run(TitleRow({3, "14.03.2026", 7, "BOL", "sete@example.com"}));
  sessionsBefore = smtp.connections();
  bool bRan = false;
  duringSend = [&] {
    b->TmrEnvioEmailTimer();
    bRan = true;
  };
  a->TmrEnvioEmailTimer();
  EXPECT_TRUE(bRan);
  ASSERT_EQ(smtp.messages().size(), 3u);
  EXPECT_EQ(smtp.messages()[2].recipients, (std::vector<std::string>{"sete@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS"), 3);
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
}

// The key of a record lets the operator's release through: a reminder whose
// rows the operator deleted (its EMAILS_MOVIMENTO, EMAILS_PARA and EMAILS)
// is made again at the next pass, with a record and a Message-ID of its own.
TEST_F(ReceivablesEmailTest, AReminderTheOperatorReleasedIsMadeAgain) {
  db.run(TitleRow({1, "14.03.2026", 5}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  db.run("delete from EMAILS_MOVIMENTO;\ndelete from EMAILS_PARA;\ndelete from EMAILS;\n");
  Advance(std::chrono::minutes(5));
  job->TmrEnvioEmailTimer();
  const auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_NE(test::HeaderValue(mails[1].data, "Message-ID"), test::HeaderValue(mails[0].data, "Message-ID"));
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is not null"), 1);
  EXPECT_EQ(Query("select count(*) from ORV_LEMBRETES"), 1);
}

// A service that starts while another runs the reminder job on the database
// names it, once; one started alone, after the other stopped, or beside the
// row of a process of this machine that is gone or of a service not seen for
// minutes, names nobody.
TEST_F(ReceivablesEmailTest, ASecondServiceIsNamedAtStart) {
  db.run(Setting("S", "0", ""));
  auto first = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  EXPECT_TRUE(errors.empty());
  auto second = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Outro serviço envia os lembretes de contas a receber neste banco de dados: "))
      << errors[0];
  EXPECT_NE(errors[0].find(" processo " + std::to_string(getpid()) + " "), std::string::npos) << errors[0];
  EXPECT_NE(Log().find(errors[0]), std::string::npos) << Log();

  second.reset();
  first.reset();
  errors.clear();
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  db.run("insert into ORV_LEMBRETES_SERVICOS values ('morto', '" + std::string(host) + "', " + std::to_string(gone) +
         ", '14.03.2026 09:59:00');\n"
         "insert into ORV_LEMBRETES_SERVICOS values ('antigo', 'outra', 1, '14.03.2026 09:50:00');\n");
  auto alone = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  EXPECT_TRUE(errors.empty()) << errors.front();
  alone.reset();

  db.run("insert into ORV_LEMBRETES_SERVICOS values ('vizinho', 'outra', 1, '14.03.2026 09:59:00');\n");
  auto beside = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("vizinho (visto em 14/03/2026 09:59:00)"), std::string::npos) << errors[0];
}

// What is due is said as of the day the reminder goes: a reminder made on
// the 14th for titles due on the 16th that the server did not take goes on
// the 15th made anew, due in one day, under a Message-ID of its own; one
// whose titles fell due on the 14th is given up on the 15th with a line
// saying they are overdue, not sent as due in 0 days.
TEST_F(ReceivablesEmailTest, AnOverdueReminderSaysItIsOverdue) {
  const struct {
    const char* days;
    const char* due;
    const char* first;  // what the first try says
    const char* next;   // what the copy of the 15th says; none for given up
  } cases[] = {
      {"2", "16.03.2026", "|2|DOIS|", "|1|UM|"},
      {"0", "14.03.2026", "|0||", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.due);
    test::SmtpServerOptions options;
    options.stall = test::SmtpServerOptions::Stall::ResetAfterDot;
    test::SmtpTestServer failing(options);
    test::SmtpTestServer healthy;
    const auto fresh = NewCase(failing.port(), Setting("S", c.days, "") + TitleRow({1, c.due, 5}));
    std::filesystem::remove(logs.path() + "/LogEmailReceber-20260315.txt");
    auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    ASSERT_EQ(failing.messages().size(), 1u);
    EXPECT_NE(MailBody(failing.messages()[0]).find(c.first), std::string::npos) << MailBody(failing.messages()[0]);

    fresh->SendThrough(healthy.port());
    clock.set(EncodeDateTime(2026, 3, 15, 9, 0, 0));
    job->TmrEnvioEmailTimer();
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
    const std::string log = ReadFile(logs.path() + "/LogEmailReceber-20260315.txt");
    if (c.next) {
      ASSERT_EQ(healthy.messages().size(), 1u);
      EXPECT_NE(MailBody(healthy.messages()[0]).find(c.next), std::string::npos) << MailBody(healthy.messages()[0]);
      EXPECT_NE(test::HeaderValue(healthy.messages()[0].data, "Message-ID"),
                test::HeaderValue(failing.messages()[0].data, "Message-ID"));
      EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
    } else {
      EXPECT_EQ(healthy.connections(), 0);
      EXPECT_NE(log.find("09:00:00: Lembrete: Título(s) a Vencer para cli@example.com não será enviado (e-mail "),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("): seus títulos venceram em 14/03/2026"), std::string::npos) << log;
    }
  }
}

// A server has taken a reminder only when it answered its final dot with 250.
// Without that reply (the connection dropped in the middle of the message,
// whether the job had handed all of a 1 KB reminder to its kernel or was
// still writing a large one; or reset or closed after the dot) the reminder
// stays owed and goes again, with the same Message-ID, so a mailbox that did
// get the first copy shows one.
TEST_F(ReceivablesEmailTest, AReminderWithoutTheReplyToItsFinalDotGoesAgainWithTheSameMessageId) {
  using Stall = test::SmtpServerOptions::Stall;
  const struct {
    const char* name;
    Stall stall;
    bool large;  // more than the loopback buffers hold: the dot is never written
  } cases[] = {
      {"drop in the message", Stall::DropInMessage, false},
      {"drop in a large message", Stall::DropInMessage, true},
      {"reset after the dot", Stall::ResetAfterDot, false},
      {"close after the dot", Stall::CloseAfterDot, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder + "html/recpend.html", std::ios::binary)
        << kReceivablesEmailTemplate << std::string(c.large ? 16 << 20 : 600, 'x');
    test::SmtpServerOptions options;
    options.stall = c.stall;
    test::SmtpTestServer failing(options);
    test::SmtpTestServer healthy;
    const auto fresh = NewCase(failing.port(), Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}));
    auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();

    const bool dropped = c.stall == Stall::DropInMessage;
    ASSERT_EQ(failing.droppedMessages().size(), dropped ? 1u : 0u);
    ASSERT_EQ(failing.messages().size(), dropped ? 0u : 1u);
    const std::string firstCopy = dropped ? failing.droppedMessages()[0] : failing.messages()[0].data;
    const std::string id = test::HeaderValue(firstCopy, "Message-ID");
    EXPECT_TRUE(id.starts_with("<lembrete.") && id.ends_with("@orvane.com.br>")) << id;
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 1);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE' and LANCAMENTO = 1"), 1);
    const std::string log = Log();
    EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para cli@example.com não enviado; será enviado de novo (e-mail "),
              std::string::npos)
        << log.substr(0, 2000);
    EXPECT_EQ(log.find("pode ter sido entregue"), std::string::npos) << log.substr(0, 2000);

    // the server takes mail again: after the hour the reminder goes, once
    fresh->SendThrough(healthy.port());
    Advance(std::chrono::minutes(30));
    job->TmrEnvioEmailTimer();
    EXPECT_EQ(healthy.connections(), 0);
    Advance(std::chrono::minutes(31));
    job->TmrEnvioEmailTimer();
    ASSERT_EQ(healthy.messages().size(), 1u);
    EXPECT_EQ(test::HeaderValue(healthy.messages()[0].data, "Message-ID"), id);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO M join EMAILS E on E.EMAIL = M.EMAIL "
                                    "where M.LANCAMENTO = 1 and M.MOVIMENTO = 'REC' and E.DATA_ENVIO is not null"),
              1);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);

    Advance(std::chrono::minutes(61));
    job->TmrEnvioEmailTimer();
    job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    EXPECT_EQ(healthy.messages().size(), 1u);
    EXPECT_EQ(failing.connections(), 1);
  }
}

// A whole day with the mail server refusing the session (421), losing each
// message for now (451 at the dot) or out of reach loses no reminder: each is
// written as owed the day its titles are due to be reminded, is tried about
// once an hour (not at every pass), and goes once on the next day the server
// takes mail, from a service started again. Every line of the day names the
// addresses it was for.
TEST_F(ReceivablesEmailTest, ADayOfTheServerFailingLosesNoReminder) {
  const struct {
    const char* name;
    const char* greeting;
    const char* finalDot;
    bool unreachable;
    int triesAnHour;  // MAIL FROM (a pass's reminders share a connection), or connections where none came
    const char* why;  // in the line of a reminder not sent
    const char* mailFrom = "";
    const char* data = "";
  } cases[] = {
      // the account waits
      {"421 greeting", "421 4.3.2 Service not available", "", false, 1,
       "o servidor SMTP está indisponível e recusou a sessão: Erro de Conexão SMTP"},
      // each reminder waits
      {"451 at the final dot", "", "451 4.3.0 Local error in processing", false, 2,
       "Erro ao enviar e-mail para \"cli@example.com\""},
      // a 421 to a message is about that message: the next goes on a new connection
      {"421 at the final dot", "", "421 4.7.0 Try again later", false, 2, "Erro ao enviar e-mail para"},
      {"unreachable", "", "", true, 0, "Erro de Conexão SMTP"},
      // a 4xx to MAIL FROM, a 4xx to DATA: none is about the reminder
      {"451 to MAIL FROM", "", "", false, 2, "Erro ao enviar e-mail para \"cli@example.com\"", "451 4.7.1 Greylisted"},
      // a login asked for at MAIL FROM: the account waits
      {"530 to MAIL FROM", "", "", false, 1, "Erro ao enviar e-mail para", "530 5.7.0 Authentication required"},
      {"451 to DATA", "", "", false, 2, "Erro ao enviar e-mail para", "", "451 4.3.0 Try again later"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmtpServerOptions options;
    if (*c.greeting) options.greetingReply = c.greeting;
    if (*c.finalDot) options.finalDotReply = c.finalDot;
    options.mailFromReply = c.mailFrom;
    options.dataReply = c.data;
    test::SmtpTestServer failing(options);
    test::RefusedTcpPort refused;
    test::SmtpTestServer healthy;
    const auto fresh = NewCase(c.unreachable ? refused.port() : failing.port(),
                               Setting("S", "2", "") + TitleRow({1, "16.03.2026", 5}) +
                                   TitleRow({2, "16.03.2026", 6, "BOL", "seis@example.com"}) +
                                   TitleRow({3, "16.03.2026", 6, "BOL", "seis@example.com"}));
    auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 2);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 3);
    while (Now() < EncodeDateTime(2026, 3, 14, 23, 45, 0)) {
      Advance(std::chrono::minutes(10));
      job->TmrEnvioEmailTimer();
    }
    EXPECT_TRUE(failing.messages().empty());
    // about once an hour over the 14 hours, not at each of the 84 passes
    const auto tries = std::max<std::size_t>(failing.connections(), Commands(failing, "MAIL FROM:"));
    EXPECT_GE(tries, 13u * c.triesAnHour);
    EXPECT_LE(tries, 15u * c.triesAnHour);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 2);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 3);
    const std::string log = Log();
    for (const char* address : {"cli@example.com", "seis@example.com"})
      EXPECT_NE(log.find(std::string("Lembrete: Título(s) a Vencer para ") + address +
                         " não enviado; será enviado de novo (e-mail "),
                std::string::npos)
          << address << "\n" << log;
    // what happened, in the server's words; nothing reads as invalid data
    EXPECT_NE(log.find(std::string("): ") + c.why), std::string::npos) << log.substr(0, 2000);
    if (*c.greeting) EXPECT_NE(log.find(c.greeting), std::string::npos) << log.substr(0, 2000);
    EXPECT_EQ(log.find("erro(s) de validação"), std::string::npos) << log.substr(0, 2000);

    // the next day, a service started again, the server healthy
    fresh->SendThrough(healthy.port());
    clock.set(EncodeDateTime(2026, 3, 15, 9, 0, 0));
    job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    Advance(std::chrono::hours(2));
    job->TmrEnvioEmailTimer();
    std::vector<std::string> to;
    for (const auto& m : healthy.messages()) to.push_back(m.recipients.at(0));
    EXPECT_EQ(to, (std::vector<std::string>{"cli@example.com", "seis@example.com"}));
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 3);
  }
}

// A 4xx to one message is "try this one later" (RFC 5321 4.5.4.1), not the
// account's: with the server answering 421 to every other MAIL FROM (and
// closing), each reminder put off waits an hour while the pass goes on with
// the next on a new connection, and 100 reminders due in two days are each
// sent once, none given up; the operator is told once that the account keeps
// putting reminders off.
TEST_F(ReceivablesEmailTest, AnAccountAnswering421LosesNoReminder) {
  test::SmtpServerOptions options;
  options.mailFromReply = "421 4.7.0 Try again later, closing connection";
  options.mailFromReplyEvery = 2;
  test::SmtpTestServer halfClosing(options);
  SendThrough(halfClosing);
  std::string titles;
  for (int person = 1; person <= 100; ++person)
    titles += TitleRow({person, "16.03.2026", person, "BOL", ("p" + std::to_string(person) + "@example.com").c_str()});
  db.run(titles);
  auto job = Module(Setting("S", "2", ""));
  while (Now() < EncodeDateTime(2026, 3, 16, 23, 40, 0)) {
    job->TmrEnvioEmailTimer();
    Advance(std::chrono::minutes(20));
  }
  std::multiset<std::string> to;
  for (const auto& m : halfClosing.messages()) to.insert(m.recipients.at(0));
  std::multiset<std::string> everyone;
  for (int person = 1; person <= 100; ++person) everyone.insert("p" + std::to_string(person) + "@example.com");
  EXPECT_EQ(to, everyone);
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 100);
  std::string days;
  for (const char* day : {"20260314", "20260315", "20260316"})
    days += ReadFile(logs.path() + "/LogEmailReceber-" + day + ".txt");
  EXPECT_EQ(days.find("não será enviado"), std::string::npos);
  EXPECT_NE(days.find("não enviado; será enviado de novo (e-mail "), std::string::npos);
  // a new connection after each 421, never one a reminder
  EXPECT_LT(halfClosing.connections(), 110);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_NE(errors[0].find("Lembretes de contas a receber: o servidor SMTP adia lembretes enviados pela conta de "
                           "e-mail 10 (vendas@orvane.com.br, servidor 127.0.0.1:" +
                           std::to_string(halfClosing.port()) +
                           ") passagem após passagem: 421 4.7.0 Try again later, closing connection."),
            std::string::npos)
      << errors[0];
}

// A pass sends its reminders through an account on one connection, with one
// login, ended by QUIT; the next pass makes its own.
TEST_F(ReceivablesEmailTest, APassSendsItsRemindersOnOneConnection) {
  test::SmtpServerOptions options;
  options.authMechanisms = {"PLAIN"};
  options.requireAuth = true;
  options.user = "vendas";
  options.password = test::kMailPassword;
  test::SmtpTestServer server(options);
  SendThrough(server);
  db.run("update CFGEMAILS set AUTENTICADO = 1;");
  std::string titles;
  for (int person = 1; person <= 5; ++person)
    titles += TitleRow({person, "14.03.2026", person, "BOL", ("p" + std::to_string(person) + "@example.com").c_str()});
  db.run(titles);
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(server.messages().size(), 5u);
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(Commands(server, "AUTH "), 1u);
  EXPECT_EQ(Commands(server, "QUIT"), 1u);
  for (const auto& m : server.messages()) EXPECT_EQ(m.authUser, "vendas");

  db.run(TitleRow({6, "14.03.2026", 6, "BOL", "p6@example.com"}) + TitleRow({7, "14.03.2026", 7, "BOL", "p7@example.com"}));
  Advance(std::chrono::minutes(1));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(server.messages().size(), 7u);
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(Commands(server, "QUIT"), 2u);
}

// A reminder is given up only when the server refused what is its own for
// good: every address of it, or its message (a 5xx to its DATA or final dot)
// while another reminder went through the same account in the pass. One line
// names the addresses and why, its record stays without DATA_ENVIO and its
// titles are not reminded again; the other reminder goes.
TEST_F(ReceivablesEmailTest, AReminderRefusedForGoodIsGivenUpWithOneLine) {
  const struct {
    const char* name;
    const char* finalDot;   // the reply to the message to cli
    bool addressRefused;    // 550 to its one address
    const char* why;
    const char* data = "";  // the reply to the DATA of the message to cli
  } cases[] = {
      {"the message", "554 5.7.1 Message rejected", false, "o servidor o recusou de vez: "},
      {"every address", "250 2.0.0 OK", true, "o servidor recusou de vez todos os endereços: "},
      {"its data", "250 2.0.0 OK", false, "o servidor o recusou de vez: ", "554 5.7.1 Transaction failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmtpServerOptions options;
    options.finalDotReply = c.finalDot;
    options.dataReply = c.data;
    options.messageRepliesTo = {"cli@example.com"};
    if (c.addressRefused) options.refusedRecipients = {"cli@example.com"};
    test::SmtpTestServer refusing(options);
    const auto fresh = NewCase(refusing.port(), Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}) +
                                                    TitleRow({2, "14.03.2026", 6, "BOL", "seis@example.com"}));
    errors.clear();
    TDmdEnvioReceberEmail job(loop, Options());
    job.TmrEnvioEmailTimer();
    for (int i = 0; i < 3; ++i) {
      Advance(std::chrono::minutes(61));
      job.TmrEnvioEmailTimer();
    }
    EXPECT_EQ(Commands(refusing, "MAIL FROM:"), 2u);  // each tried once
    ASSERT_EQ(refusing.messages().size(), 1u);
    EXPECT_EQ(refusing.messages()[0].recipients, (std::vector<std::string>{"seis@example.com"}));
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 1);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 2);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
    const std::string log = Log();
    EXPECT_EQ(Count(log, "cli@example.com não"), 1u) << log;
    EXPECT_NE(log.find("10:00:00: Lembrete: Título(s) a Vencer para cli@example.com não será enviado (e-mail "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("): ") + c.why), std::string::npos) << log;
    EXPECT_TRUE(errors.empty());  // nothing of the account's
  }
}

// What the server refuses of the account is never one reminder's: its
// address as the sender (a 553 or a 550 to MAIL FROM, a 530 asking for a
// login), its login (535), or every message of the pass refused alike (554
// to every DATA). The four reminders stay owed, the account is tried again
// each hour, and the operator reads it once in the service's log, with the
// server's words. Fixed, every reminder is sent once.
TEST_F(ReceivablesEmailTest, ARefusalOfTheAccountKeepsEveryReminderOwed) {
  const struct {
    const char* name;
    const char* mailFrom;
    const char* data;
    bool login;             // the server asks for a login and refuses the account's
    const char* words;      // the server's, in the service's log
    int triesAnHour;        // connections while it refuses
  } cases[] = {
      {"553 to MAIL FROM", "553 5.7.1 Sender address rejected", "", false, "553 5.7.1 Sender address rejected", 1},
      {"550 to MAIL FROM", "550 5.7.1 Relay not permitted", "", false, "550 5.7.1 Relay not permitted", 1},
      {"530 to MAIL FROM", "530 5.7.0 Authentication required", "", false, "530 5.7.0 Authentication required", 1},
      {"535 to the login", "", "", true, "535 5.7.8 Authentication credentials invalid", 1},
      {"554 to every DATA", "", "554 5.7.1 Account blocked", false, "554 5.7.1 Account blocked", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmtpServerOptions options = c.login ? test::RefusingLoginOptions() : test::SmtpServerOptions{};
    options.mailFromReply = c.mailFrom;
    options.dataReply = c.data;
    test::SmtpTestServer refusing(options);
    test::SmtpTestServer healthy;
    std::string titles;
    for (int person = 5; person <= 8; ++person)
      titles += TitleRow({person, "14.03.2026", person, "BOL", ("p" + std::to_string(person) + "@example.com").c_str()});
    const auto fresh = NewCase(refusing.port(), Setting("S", "0", "") + titles);
    if (c.login) fresh->db.run("update CFGEMAILS set AUTENTICADO = 1;");
    errors.clear();
    TDmdEnvioReceberEmail job(loop, Options());
    job.TmrEnvioEmailTimer();
    // within the hour nothing goes; its retry after the hour is refused again
    for (const int minutes : {30, 31, 10}) {
      Advance(std::chrono::minutes(minutes));
      job.TmrEnvioEmailTimer();
    }
    EXPECT_TRUE(refusing.messages().empty());
    EXPECT_EQ(refusing.connections(), 2 * c.triesAnHour);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 4);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 4);
    ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors.back());
    EXPECT_NE(errors[0].find(c.words), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("a conta de e-mail 10 (vendas@orvane.com.br, servidor 127.0.0.1:" +
                             std::to_string(refusing.port()) + ")"),
              std::string::npos)
        << errors[0];
    if (*c.data)
      EXPECT_NE(errors[0].find("o servidor SMTP recusou todos os 4 lembrete(s) enviado(s) pela conta de e-mail 10 ("),
                std::string::npos)
          << errors[0];
    const std::string log = Log();
    EXPECT_EQ(log.find("não será enviado"), std::string::npos) << log;
    EXPECT_EQ(Count(log, "Lembretes de contas a receber: o servidor SMTP recus"), 1u) << log;
    for (int person = 5; person <= 8; ++person)
      EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para p" + std::to_string(person) + "@example.com não enviado"),
                std::string::npos)
          << log;

    // the operator mends it: at its hour each reminder goes, once
    fresh->SendThrough(healthy.port());
    if (c.login) fresh->db.run("update CFGEMAILS set AUTENTICADO = 0;");
    Advance(std::chrono::minutes(61));
    job.TmrEnvioEmailTimer();
    Advance(std::chrono::minutes(61));
    job.TmrEnvioEmailTimer();
    std::multiset<std::string> to;
    for (const auto& m : healthy.messages()) to.insert(m.recipients.at(0));
    EXPECT_EQ(to, (std::multiset<std::string>{"p5@example.com", "p6@example.com", "p7@example.com", "p8@example.com"}));
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
    EXPECT_EQ(fresh->Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
    EXPECT_EQ(errors.size(), 1u);
  }
}

// A full mailbox (452) refuses one of three addresses for now: the other two
// get the reminder; the third is tried again on later passes, alone, also
// after a restart, until the server takes it.
TEST_F(ReceivablesEmailTest, AnAddressRefusedForNowIsTriedAgainAloneOnALaterPass) {
  test::SmtpServerOptions options;
  options.fullMailboxes = {"bia@example.com"};
  test::SmtpTestServer full(options);
  SendThrough(full);
  db.run(TitleRow({1, "14.03.2026", 5, "BOL", "ana@example.com; bia@example.com; cid@example.com"}) +
         TitleRow({2, "14.03.2026", 5, "BOL", "ana@example.com; bia@example.com; cid@example.com"}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(full.messages().size(), 1u);
  EXPECT_EQ(full.messages()[0].recipients, (std::vector<std::string>{"ana@example.com", "cid@example.com"}));
  const auto pending = [&] {
    return Query("select count(*) from EMAILS E join EMAILS_PARA P on P.EMAIL = E.EMAIL "
                 "where E.DATA_ENVIO is null and P.DESCRICAO_EMAIL = 'bia@example.com' and "
                 "(select count(*) from EMAILS_MOVIMENTO M where M.EMAIL = E.EMAIL and M.MOVIMENTO = 'RPE') = 2");
  };
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS E join EMAILS_PARA P on P.EMAIL = E.EMAIL "
                  "where E.DATA_ENVIO is not null and P.DESCRICAO_EMAIL in ('ana@example.com', 'cid@example.com')"),
            2);
  // both records name both titles; the one owed to bia also marks them owed
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 4);
  std::string log = Log();
  EXPECT_NE(log.find("10:00:00: Lembrete: Título(s) a Vencer para ana@example.com; cid@example.com\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("\"bia@example.com\"  452 4.2.2 <bia@example.com>: Mailbox full"), std::string::npos) << log;
  EXPECT_NE(log.find("10:00:00: Lembrete: Título(s) a Vencer para bia@example.com recusado por ora pelo servidor; "
                     "será enviado de novo (e-mail "),
            std::string::npos)
      << log;

  // within the hour nothing goes; after it, the mailbox is still full
  Advance(std::chrono::minutes(30));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 1);
  Advance(std::chrono::minutes(31));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 2);
  EXPECT_EQ(full.messages().size(), 1u);
  EXPECT_EQ(pending(), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 4);

  // a service started again, the mailbox emptied: bia alone gets it, once
  SendThrough(smtp);
  job.reset();
  auto restarted = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  restarted->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(smtp.messages()[0].recipients, (std::vector<std::string>{"bia@example.com"}));
  EXPECT_EQ(smtp.messages()[0].data, full.messages()[0].data);  // the same message, byte for byte
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS E join EMAILS_PARA P on P.EMAIL = E.EMAIL join EMAILS_MOVIMENTO M on "
                  "M.EMAIL = E.EMAIL where E.DATA_ENVIO is not null and P.DESCRICAO_EMAIL = 'bia@example.com' and "
                  "M.MOVIMENTO = 'REC'"),
            2);
  Advance(std::chrono::minutes(61));
  restarted->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 1u);
  log = Log();
  EXPECT_NE(log.find("11:01:00: Lembrete: Título(s) a Vencer para bia@example.com\n"), std::string::npos) << log;
}

// A reminder owed to an address refused for now goes on being tried on the
// days after the one it was made, while a title of it is still open; once
// none is (paid), it is given up with one line.
TEST_F(ReceivablesEmailTest, AReminderOwedIsGivenUpOnceItsTitlesAreNoLongerOpen) {
  test::SmtpTestServer full(BiasMailboxFull());
  auto job = OweBia(full, 1);
  ASSERT_EQ(full.messages().size(), 1u);

  clock.set(EncodeDateTime(2026, 3, 15, 10, 0, 0));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 2);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 1);

  db.run("delete from FX_ORVREP_RECEBER_PENDENTES;");
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 2);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS E join EMAILS_PARA P on P.EMAIL = E.EMAIL "
                  "where E.DATA_ENVIO is null and P.DESCRICAO_EMAIL = 'bia@example.com'"),
            1);
  EXPECT_EQ(Query("select count(*) from EMAILS"), 2);
  const std::string log = ReadFile(logs.path() + "/LogEmailReceber-20260315.txt");
  EXPECT_EQ(Count(log, "não será enviado"), 1u) << log;
  EXPECT_NE(log.find("11:01:00: Lembrete: Título(s) a Vencer para bia@example.com não será enviado (e-mail "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("): seus títulos não estão mais em aberto"), std::string::npos) << log;
}

// A reminder owed whose account is gone is given up with one line naming the
// person, not held back pass after pass with none.
TEST_F(ReceivablesEmailTest, AReminderOwedWhoseAccountIsGoneIsGivenUpWithALine) {
  test::SmtpTestServer full(BiasMailboxFull());
  auto job = OweBia(full);
  db.run("delete from CFGEMAILS;");
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  const std::string log = ReadFile(logs.path() + "/LogEmailReceber-20260314.txt");
  EXPECT_EQ(Count(log, "não será enviado"), 1u) << log;
  EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para bia@example.com não será enviado (e-mail "), std::string::npos)
      << log;
  EXPECT_NE(log.find("não existe mais"), std::string::npos) << log;
}

// SIGTERM while the server is silent after the final dot: the pass ends at
// once, the loop takes the signal, and the reminder stays owed.
TEST_F(ReceivablesEmailTest, AStopCutsASendInFlight) {
  test::SmtpServerOptions options;
  options.stall = test::SmtpServerOptions::Stall::FinalDot;
  test::SmtpTestServer silent(options);
  SendThrough(silent);
  db.run(TitleRow({1, "14.03.2026", 5}) + TitleRow({2, "14.03.2026", 6, "BOL", "seis@example.com"}));
  bool quit = false;
  loop.OnSignal(SIGTERM, [&] { quit = true; loop.Quit(); }, true);
  bool raised = false;
  auto job = Module(Setting("S", "0", ""), [&] {
    if (silent.stalled() && !raised) {
      raised = true;
      raise(SIGTERM);  // the stop comes while the send waits
    }
    return loop.StopPending();
  });
  Advance(std::chrono::seconds(1));
  loop.RunDue();

  EXPECT_TRUE(quit);
  EXPECT_EQ(silent.messages().size(), 1u);
  EXPECT_EQ(silent.connections(), 1);  // person 6 is left for the next start
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 1 and MOVIMENTO = 'RPE'"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 2"), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para cli@example.com não enviado; será enviado de novo (e-mail "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Envio interrompido: o serviço está parando"), std::string::npos) << log;
}

TEST_F(ReceivablesEmailTest, AFailingAccountOrPersonIsTriedAgainAfterAnHour) {
  // Person 5's address is no address; person 6 has none; 7 and 8 are fine.
  db.run(TitleRow({1, "14.03.2026", 5, "BOL", "sem-arroba"}) + TitleRow({2, "14.03.2026", 6, "BOL", nullptr}) +
         TitleRow({3, "14.03.2026", 7, "BOL", "sete@example.com"}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);  // person 7 only
  EXPECT_NE(Log().find("10:00:00: Lembrete: Título(s) a Vencer para sem-arroba não enviado: nenhum endereço de e-mail "
                       "válido\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 1"), 0);

  // Now the account's server refuses its login: the account waits.
  test::SmtpTestServer refusing(test::RefusingLoginOptions());
  db.run("update CFGEMAILS set AUTENTICADO = 1, PORTA_ENVIO = " + std::to_string(refusing.port()) + ";" +
         "update FX_ORVREP_RECEBER_PENDENTES set EMAIL_PESSOA = 'cinco@example.com' where CODIGO_PESSOA = 5;" +
         "update FX_ORVREP_RECEBER_PENDENTES set EMAIL_PESSOA = 'seis@example.com' where CODIGO_PESSOA = 6;" +
         TitleRow({4, "14.03.2026", 8, "BOL", "oito@example.com"}));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(refusing.connections(), 1);  // person 8; the next person of that account waits with it
  EXPECT_NE(Log().find("Lembrete: Título(s) a Vencer para oito@example.com não enviado; será enviado de novo (e-mail "),
            std::string::npos);
  EXPECT_NE(Log().find("Erro de Conexão SMTP"), std::string::npos);
  EXPECT_EQ(Log().find(test::kMailPassword), std::string::npos);

  Advance(std::chrono::minutes(59));
  for (int i = 0; i < 3; ++i) job->TmrEnvioEmailTimer();
  EXPECT_EQ(refusing.connections(), 1);

  db.run("update CFGEMAILS set AUTENTICADO = 0, PORTA_ENVIO = " + std::to_string(smtp.port()) + ";");
  Advance(std::chrono::minutes(2));
  job->TmrEnvioEmailTimer();
  std::vector<std::string> to;
  for (const auto& m : smtp.messages()) to.push_back(m.recipients.at(0));
  // the reminder owed first
  EXPECT_EQ(
      to, (std::vector<std::string>{"sete@example.com", "oito@example.com", "cinco@example.com", "seis@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO"), 4);
}

// A person whose record has no address gets no reminder, and the day's log
// names it once a day, not at every pass that meets it.
TEST_F(ReceivablesEmailTest, APersonWithoutAnAddressIsNamedOnceADay) {
  db.run(TitleRow({1, "16.03.2026", 6, "BOL", nullptr}) + TitleRow({2, "16.03.2026", 7, "BOL", "sete@example.com"}));
  auto job = Module(Setting("S", "2", ""));
  for (int pass = 0; pass < 4; ++pass) {
    job->TmrEnvioEmailTimer();
    Advance(std::chrono::minutes(61));
  }
  ASSERT_EQ(smtp.messages().size(), 1u);
  const std::string line = "Lembrete: Título(s) a Vencer para Pessoa 6 (CLI 6) não enviado: sem endereço de e-mail";
  EXPECT_EQ(Count(Log(), line), 1u) << Log();
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 1"), 0);
  clock.set(EncodeDateTime(2026, 3, 15, 10, 0, 0));
  job->TmrEnvioEmailTimer();
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(Count(ReadFile(logs.path() + "/LogEmailReceber-20260315.txt"), line), 1u);
}

TEST_F(ReceivablesEmailTest, ABranchWithoutAnAccountSendsNothingAndLogsNothing) {
  db.run(TitleRow({1, "14.03.2026", 5}) + "delete from CFGEMAILSFILIAL where IDORIGEM = 3;");
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(logs.path() + "/LogEmailReceber-20260314.txt"));
}

TEST_F(ReceivablesEmailTest, LoginInClearToAnotherMachineIsLoggedAsAWarning) {
  db.run(TitleRow({1, "14.03.2026", 5}) + "update CFGEMAILS set AUTENTICADO = 1, SERVERSMTP = '127.0.0.2';");
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  const std::string log = Log();
  EXPECT_NE(
      log.find("14/03/2026 10:00:00: Aviso: a conta de e-mail 10 envia login e senha sem criptografia ao servidor "
               "127.0.0.2:" +
               std::to_string(smtp.port()) + "\n"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find(test::kMailPassword), std::string::npos);
}

TEST_F(ReceivablesEmailTest, AFailedPassIsLoggedByTheLoopAndWaitsAMinute) {
  db.run(TitleRow({1, "14.03.2026", 5}));
  std::filesystem::remove(folder + "html/recpend.html");
  auto job = Module(Setting("S", "0", ""));
  Advance(std::chrono::seconds(1));
  loop.RunDue();
  ASSERT_EQ(loopErrors.size(), 1u);
  EXPECT_NE(loopErrors[0].find("recpend.html"), std::string::npos) << loopErrors[0];
  for (int i = 0; i < 30; ++i) {
    Advance(std::chrono::seconds(1));
    loop.RunDue();
  }
  EXPECT_EQ(loopErrors.size(), 1u);
  std::ofstream(folder + "html/recpend.html", std::ios::binary) << kReceivablesEmailTemplate;
  Advance(std::chrono::seconds(31));
  loop.RunDue();
  EXPECT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(loopErrors.size(), 1u);
}

TEST_F(ReceivablesEmailTest, AnEmptyLogFolderIsTheCurrentFolder) {
  db.run(TitleRow({1, "14.03.2026", 5}));
  logFolder.clear();
  auto job = Module(Setting("S", "0", ""));
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(logs.path());
  job->TmrEnvioEmailTimer();
  std::filesystem::current_path(previous);
  EXPECT_NE(Log().find("para cli@example.com"), std::string::npos);
  EXPECT_EQ(job->GetPathLog(EncodeDateTime(2026, 3, 14, 0, 0, 0)), "LogEmailReceber-20260314.txt");
  logFolder = "/var/log/orv";
  EXPECT_EQ(job->GetPathLog(EncodeDateTime(2026, 3, 14, 0, 0, 0)), "/var/log/orv/LogEmailReceber-20260314.txt");
}

// Reminders the previous release left owed (EMAILS without DATA_ENVIO, its
// addresses, "REC" and "RPE" per title, and no message of ours kept): once
// the server takes mail they go, made for the day they go, the days left to
// their titles' due day said.
TEST_F(ReceivablesEmailTest, AReminderOwedByThePreviousReleaseIsSentAfterTheUpgrade) {
  std::string rows = Setting("S", "2", "");
  const struct {
    int email;
    int pessoa;
    const char* address;
    std::vector<int> titulos;
  } owed[] = {{41, 5, "ana@example.com", {1, 2}}, {42, 6, "bia@example.com", {3}}, {43, 7, "cia@example.com", {4}}};
  for (const auto& o : owed) {
    const std::string n = std::to_string(o.email);
    rows += "insert into EMAILS (EMAIL, ENVIADO_DE, ASSUNTO, TEXTO) values (" + n +
            ", 10, 'Lembrete: Título(s) a Vencer', 'corpo antigo');\n"
            "insert into EMAILS_PARA (EMAIL_PARA, EMAIL, DESCRICAO_EMAIL) values (" + n + ", " + n + ", '" +
            o.address + "');\n";
    for (const int t : o.titulos) {
      rows += TitleRow({t, "16.03.2026", o.pessoa, "BOL", o.address});
      for (const char* kind : {"REC", "RPE"})
        rows += "insert into EMAILS_MOVIMENTO (MOVIMENTO, LANCAMENTO, EMAIL) values ('" + std::string(kind) + "', " +
                std::to_string(t) + ", " + n + ");\n";
    }
  }
  db.run(rows);
  ASSERT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 4);
  auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  job->TmrEnvioEmailTimer();

  const auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 3u) << Log();
  for (std::size_t i = 0; i < mails.size(); ++i) {
    EXPECT_EQ(mails[i].recipients, std::vector<std::string>{owed[i].address});
    EXPECT_NE(MailBody(mails[i]).find("|2|DOIS|"), std::string::npos) << MailBody(mails[i]);
    EXPECT_NE(MailBody(mails[i]).find("16/03/2026<br>"), std::string::npos) << MailBody(mails[i]);
  }
  EXPECT_NE(MailBody(mails[0]).find("DOC-1<br>DOC-2<br>"), std::string::npos) << MailBody(mails[0]);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS"), 3);  // no record made anew for those titles
  EXPECT_EQ(Log().find("não será enviado"), std::string::npos) << Log();

  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 3u);
}

// A day whose reminders could not be recorded (the service's table made only
// the next morning) is not lost: each person is named that day, and the next
// day, their titles not yet due, each gets its reminder once, saying the days
// now left. Titles already due are not reminded.
TEST_F(ReceivablesEmailTest, ARemindersDayIsNotLostWhenItsTableComesLate) {
  std::string rows = Setting("S", "2", "");
  for (int p = 5; p <= 8; ++p) {
    const std::string address = "p" + std::to_string(p) + "@example.com";
    rows += TitleRow({p, "16.03.2026", p, "BOL", address.c_str()});
  }
  rows += TitleRow({9, "14.03.2026", 9, "BOL", "p9@example.com"});  // due today, with the days ahead at 2
  db.run(rows);
  const TServiceTable* table = FindServiceTable("ORV_LEMBRETES");
  ASSERT_NE(table, nullptr);
  db.run("drop table ORV_LEMBRETES;");

  auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  job->TmrEnvioEmailTimer();
  EXPECT_TRUE(smtp.messages().empty());
  EXPECT_EQ(Query("select count(*) from EMAILS"), 0);
  const std::string day = Log();
  for (int p = 5; p <= 8; ++p)
    EXPECT_NE(day.find("para p" + std::to_string(p) + "@example.com não enviado: o registro do e-mail falhou: "),
              std::string::npos)
        << day;
  EXPECT_NE(day.find("ORV_LEMBRETES"), std::string::npos) << day;

  clock.set(EncodeDateTime(2026, 3, 15, 9, 0, 0));
  for (const std::string& statement : table->Statements) db.run(statement);
  job->TmrEnvioEmailTimer();
  const auto mails = smtp.messages();
  ASSERT_EQ(mails.size(), 4u) << ReadFile(logs.path() + "/LogEmailReceber-20260315.txt");
  for (std::size_t i = 0; i < mails.size(); ++i) {
    EXPECT_EQ(mails[i].recipients, std::vector<std::string>{"p" + std::to_string(i + 5) + "@example.com"});
    EXPECT_NE(MailBody(mails[i]).find("|1|UM|"), std::string::npos) << MailBody(mails[i]);
  }
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is not null"), 4);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 9"), 0);

  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  clock.set(EncodeDateTime(2026, 3, 16, 9, 0, 0));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(smtp.messages().size(), 4u);
}

// Without the table, reminders owed from the previous release are named a
// line each, with the people of the day, and the pass goes on.
TEST_F(ReceivablesEmailTest, WithoutTheServiceTableEachReminderIsNamedInALine) {
  db.run(Setting("S", "0", "") +
         "insert into EMAILS (EMAIL, ENVIADO_DE, ASSUNTO) values (41, 10, 'Lembrete: Título(s) a Vencer');\n"
         "insert into EMAILS_PARA (EMAIL_PARA, EMAIL, DESCRICAO_EMAIL) values (41, 41, 'ana@example.com');\n"
         "insert into EMAILS_MOVIMENTO (MOVIMENTO, LANCAMENTO, EMAIL) values ('REC', 1, 41);\n"
         "insert into EMAILS_MOVIMENTO (MOVIMENTO, LANCAMENTO, EMAIL) values ('RPE', 1, 41);\n" +
         TitleRow({1, "15.03.2026", 5, "BOL", "ana@example.com"}) +
         TitleRow({2, "14.03.2026", 6, "BOL", "bia@example.com"}) + "drop table ORV_LEMBRETES;\n");
  auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  job->TmrEnvioEmailTimer();
  EXPECT_TRUE(loopErrors.empty());
  EXPECT_TRUE(smtp.messages().empty());
  const std::string log = Log();
  EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para ana@example.com não enviado; será enviado de novo (e-mail 41): "
                     "o registro do e-mail falhou: "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para bia@example.com não enviado: o registro do e-mail falhou: "),
            std::string::npos)
      << log;
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 1);
}

// The account's address (CFGEMAILS.EMAIL) goes into the kept From as a
// customer's address goes into To: one mailbox, checked, its name encoded.
// One that is no address (a line break and a header after it, 8-bit) makes
// no record and sends nothing, with a line naming the account.
TEST_F(ReceivablesEmailTest, TheAccountsAddressIsCheckedAsACustomersIs) {
  const struct {
    const char* name;
    std::string email;         // as an SQL expression
    const char* envelope;      // MAIL FROM; none for refused
    const char* from;          // the From header
  } cases[] = {
      {"plain", "'vendas@orvane.com.br'", "vendas@orvane.com.br", "\"vendas@orvane.com.br\" <vendas@orvane.com.br>"},
      {"with a name", "'Cobrança Loja <cobranca@orvane.com.br>'", "cobranca@orvane.com.br",
       "=?UTF-8?B?Q29icmFuw6dhIExvamE=?= <cobranca@orvane.com.br>"},  // "Cobrança Loja"
      {"blanks around", "'  vendas@orvane.com.br '", "vendas@orvane.com.br",
       "\"vendas@orvane.com.br\" <vendas@orvane.com.br>"},
      {"a header after it", "'a@b.c' || ascii_char(13) || ascii_char(10) || 'Bcc: evil@x.y'", nullptr, nullptr},
      {"8-bit domain", "'vendas@lojação.com.br'", nullptr, nullptr},
      {"two addresses", "'a@b.c; d@e.f'", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SmtpTestServer server;
    const auto fresh = NewCase(server.port(), Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}) +
                                                  "update CFGEMAILS set EMAIL = " + c.email + ";\n");
    auto job = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
    job->TmrEnvioEmailTimer();
    const auto mails = server.messages();
    if (!c.envelope) {
      EXPECT_TRUE(mails.empty());
      EXPECT_EQ(fresh->Query("select count(*) from EMAILS"), 0);
      const std::string log = Log();
      EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para cli@example.com não enviado: o endereço da conta de "
                         "e-mail 10 não é um endereço de e-mail válido: "),
                std::string::npos)
          << log;
      EXPECT_EQ(log.find("\nBcc"), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(mails.size(), 1u) << Log();
    if (mails.empty()) continue;
    EXPECT_EQ(mails[0].mailFrom, c.envelope);
    const std::string from = test::HeaderValue(mails[0].data, "From");
    EXPECT_EQ(from, c.from);
  }
}

// What is kept does not grow with the bytes of every message: a reminder's
// message is kept while it is owed and emptied once it is not (taken, or
// given up), its record staying; one owed to addresses refused for now keeps
// the bytes it goes with. A service started empties those a previous release
// kept of reminders no longer owed.
TEST_F(ReceivablesEmailTest, AMessagesBytesAreKeptOnlyWhileItIsOwed) {
  const auto kept = [&](const char* where) {
    return Query(std::string("select count(*) from ORV_LEMBRETES L where octet_length(L.MENSAGEM) > 0 and ") + where);
  };
  test::SmtpServerOptions refusing;
  refusing.finalDotReply = "554 5.7.1 Message rejected";
  refusing.messageRepliesTo = {"cid@example.com"};
  test::SmtpTestServer rejecting(refusing);
  test::SmtpTestServer full(BiasMailboxFull());
  auto job = OweBia(full);
  EXPECT_EQ(Query("select count(*) from ORV_LEMBRETES"), 2);
  EXPECT_EQ(kept("L.ORIGEM = 0"), 0);  // ana's, taken
  EXPECT_EQ(kept("L.ORIGEM > 0"), 1);  // bia's, owed

  SendThrough(smtp);
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(smtp.messages()[0].data, full.messages()[0].data);
  EXPECT_EQ(kept("1 = 1"), 0);
  EXPECT_EQ(Query("select count(*) from ORV_LEMBRETES where MESSAGE_ID <> ''"), 2);

  // given up (its message refused while another went through the account): its bytes go as well
  SendThrough(rejecting);
  db.run(TitleRow({2, "14.03.2026", 6, "BOL", "cid@example.com"}) +
         TitleRow({3, "14.03.2026", 7, "BOL", "dea@example.com"}));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(rejecting.messages().size(), 1u);
  EXPECT_EQ(rejecting.messages()[0].recipients, (std::vector<std::string>{"dea@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from ORV_LEMBRETES"), 4);
  EXPECT_EQ(kept("1 = 1"), 0);

  // as a previous release left them: every message kept
  db.run("update ORV_LEMBRETES set MENSAGEM = 'mensagem antiga';\n"
         "insert into EMAILS (EMAIL, ENVIADO_DE, ASSUNTO) values (90, 10, 'Lembrete: Título(s) a Vencer');\n"
         "insert into EMAILS_MOVIMENTO (MOVIMENTO, LANCAMENTO, EMAIL) values ('RPE', 4, 90);\n"
         "insert into ORV_LEMBRETES (EMAIL, VENCIMENTO, TITULOS, ORIGEM, DIA, MESSAGE_ID, MENSAGEM) values "
         "(90, '14.03.2026', 'x', 0, '14.03.2026', '<x@y>', 'devida');\n");
  job = Module("");
  EXPECT_EQ(kept("1 = 1"), 1);
  EXPECT_EQ(kept("L.EMAIL = 90"), 1);
}

}  // namespace
}  // namespace orv

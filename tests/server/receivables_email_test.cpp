// The receivables reminder job on the service's loop: which titles are
// chosen, the one e-mail per person through the loopback SMTP capture, the
// record that keeps a title from being reminded twice, the day's log, and
// how failures are held back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "default_params.h"
#include "dmd_envio_receber_email.h"
#include "email_fixtures.h"
#include "event_loop.h"
#include "fixed_clock.h"
#include "raw_query.h"
#include "smtp_test_server.h"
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
  // The account sends through `server` from now on.
  void SendThrough(const test::SmtpTestServer& server) {
    db.run("update CFGEMAILS set PORTA_ENVIO = " + std::to_string(server.port()) + ";");
  }
  long long Query(std::string_view sql) const { return test::QueryInt(db, sql); }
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

TEST_F(ReceivablesEmailTest, DaysAheadAndChargeTypesChooseTheTitles) {
  const struct {
    const char* days;
    const char* types;
    std::vector<std::string> documents;  // of the one mail, or none
  } cases[] = {
      {"0", "", {"DOC-11", "DOC-12", "DOC-13"}},
      {"0", "BOL,PIX", {"DOC-11", "DOC-12"}},
      {"0", "DIN", {}},
      {"1", "", {"DOC-14"}},
  };
  for (const auto& c : cases) {
    test::TestDatabase fresh(test::EmailJobsSchema());
    test::DefaultParamsScope scope(fresh.params());
    test::SmtpTestServer server;
    fresh.run(test::MailAccountRows(server.port()) + Setting("S", c.days, c.types) +
              TitleRow({11, "14.03.2026", 5, "BOL"}) + TitleRow({12, "14.03.2026", 5, "PIX"}) +
              TitleRow({13, "14.03.2026", 5, "CHQ"}) + TitleRow({14, "15.03.2026", 5, "BOL"}));
    TDmdEnvioReceberEmail job(loop, Options());
    job.TmrEnvioEmailTimer();
    const auto mails = server.messages();
    if (c.documents.empty()) {
      EXPECT_TRUE(mails.empty()) << c.days << " " << c.types;
      continue;
    }
    ASSERT_EQ(mails.size(), 1u) << c.days << " " << c.types;
    std::string expected;
    for (const auto& d : c.documents) expected += d + "<br>";
    EXPECT_NE(MailBody(mails[0]).find("<td>" + expected + "</td>"), std::string::npos) << MailBody(mails[0]);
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

// The service dies after the server took the mail and before the job heard
// of it: a service started again on the database sends nothing twice.
TEST_F(ReceivablesEmailTest, AMailInFlightIsNotSentAgainByAServiceStartedAfterwards) {
  test::SmtpServerOptions options;
  options.stall = test::SmtpServerOptions::Stall::Command;
  options.stallVerb = "QUIT";  // the 250 for the message came; the session hangs after it
  test::SmtpTestServer hanging(options);
  SendThrough(hanging);
  db.run(TitleRow({1, "14.03.2026", 5}) + TitleRow({2, "14.03.2026", 5}));
  std::atomic<bool> release{false}, ended{false};
  auto inFlight = Module(Setting("S", "0", ""), [&] { return release.load(); });
  std::thread pass([&] {
    inFlight->TmrEnvioEmailTimer();
    ended = true;
  });
  while (!hanging.stalled() && !ended) std::this_thread::yield();
  EXPECT_TRUE(hanging.stalled());

  // what a restart finds: the record without DATA_ENVIO, a mail that may have gone
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is null"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 2);
  TDmdEnvioReceberEmail restarted(loop, Options());
  restarted.TmrEnvioEmailTimer();
  EXPECT_EQ(hanging.messages().size(), 1u);
  EXPECT_EQ(hanging.connections(), 1);

  release = true;
  pass.join();
  EXPECT_EQ(Query("select count(*) from EMAILS where DATA_ENVIO is not null"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 2);
}

// The server drops the connection in the middle of the message, before the
// job wrote it all (more than the loopback buffers hold) and so its final dot:
// the reminder certainly did not go. Its record is taken back and it goes
// once the person's hour of waiting is over.
TEST_F(ReceivablesEmailTest, AReminderCutBeforeItsFinalDotWasWrittenGoesAgain) {
  std::ofstream(folder + "html/recpend.html", std::ios::binary) << kReceivablesEmailTemplate << std::string(16 << 20, 'x');
  test::SmtpServerOptions options;
  options.stall = test::SmtpServerOptions::Stall::DropInMessage;
  test::SmtpTestServer dropping(options);
  SendThrough(dropping);
  db.run(TitleRow({1, "14.03.2026", 5}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(dropping.connections(), 1);
  EXPECT_TRUE(dropping.messages().empty());
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO"), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Erro ao enviar e-mail para \"cli@example.com\""), std::string::npos) << log.substr(0, 2000);
  EXPECT_EQ(log.find("pode ter sido entregue"), std::string::npos) << log.substr(0, 2000);

  SendThrough(smtp);
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO M join EMAILS E on E.EMAIL = M.EMAIL "
                  "where M.LANCAMENTO = 1 and E.DATA_ENVIO is not null"),
            1);
}

// The server took the message and its final dot, then reset or closed the
// connection before its reply: the reminder may have gone, and neither a
// later pass nor a service started again sends it a second time.
TEST_F(ReceivablesEmailTest, AReminderTheServerTookIsNotSentAgainWhenTheConnectionEndsBeforeItsReply) {
  for (const auto stall : {test::SmtpServerOptions::Stall::ResetAfterDot, test::SmtpServerOptions::Stall::CloseAfterDot}) {
    SCOPED_TRACE(stall == test::SmtpServerOptions::Stall::ResetAfterDot ? "reset" : "close");
    test::TestDatabase fresh(test::EmailJobsSchema());
    test::DefaultParamsScope scope(fresh.params());
    test::SmtpServerOptions options;
    options.stall = stall;
    test::SmtpTestServer ending(options);
    fresh.run(test::MailAccountRows(ending.port()) + Setting("S", "0", "") + TitleRow({1, "14.03.2026", 5}));
    const std::string dayLog = logs.path() + "/LogEmailReceber-20260314.txt";
    std::filesystem::remove(dayLog);
    TDmdEnvioReceberEmail job(loop, Options());
    job.TmrEnvioEmailTimer();
    EXPECT_EQ(ending.messages().size(), 1u);
    EXPECT_EQ(test::QueryInt(fresh, "select count(*) from EMAILS where DATA_ENVIO is null"), 1);
    EXPECT_EQ(test::QueryInt(fresh, "select count(*) from EMAILS_PARA where DESCRICAO_EMAIL = 'cli@example.com'"), 1);
    EXPECT_EQ(test::QueryInt(fresh, "select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC' and LANCAMENTO = 1"), 1);
    const std::string log = ReadFile(dayLog);
    EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para cli@example.com pode ter sido entregue"), std::string::npos)
        << log;

    Advance(std::chrono::minutes(61));
    job.TmrEnvioEmailTimer();
    TDmdEnvioReceberEmail restarted(loop, Options());
    restarted.TmrEnvioEmailTimer();
    EXPECT_EQ(ending.messages().size(), 1u);
    EXPECT_EQ(ending.connections(), 1);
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
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 2);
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
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'REC'"), 2);

  // a service started again, the mailbox emptied: bia alone gets it, once
  SendThrough(smtp);
  job.reset();
  auto restarted = std::make_unique<TDmdEnvioReceberEmail>(loop, Options());
  restarted->TmrEnvioEmailTimer();
  ASSERT_EQ(smtp.messages().size(), 1u);
  EXPECT_EQ(smtp.messages()[0].recipients, (std::vector<std::string>{"bia@example.com"}));
  EXPECT_EQ(MailBody(smtp.messages()[0]), MailBody(full.messages()[0]));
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

// A reminder still owed to an address is not sent once its titles no longer
// fall due on the day the job reminds (paid, or the day has passed).
TEST_F(ReceivablesEmailTest, AReminderRefusedForNowIsDroppedOnceItsTitlesNoLongerFallDue) {
  test::SmtpServerOptions options;
  options.fullMailboxes = {"bia@example.com"};
  test::SmtpTestServer full(options);
  SendThrough(full);
  db.run(TitleRow({1, "14.03.2026", 5, "BOL", "ana@example.com; bia@example.com"}));
  auto job = Module(Setting("S", "0", ""));
  job->TmrEnvioEmailTimer();
  ASSERT_EQ(full.messages().size(), 1u);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 1);

  db.run("delete from FX_ORVREP_RECEBER_PENDENTES;");
  Advance(std::chrono::minutes(61));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(full.connections(), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where MOVIMENTO = 'RPE'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS_PARA where DESCRICAO_EMAIL = 'bia@example.com'"), 0);
  EXPECT_EQ(Query("select count(*) from EMAILS"), 1);
  EXPECT_NE(Log().find("11:01:00: Lembrete: Título(s) a Vencer para bia@example.com não enviado: o servidor o recusou "
                       "por ora, e seus títulos já não vencem daqui a 0 dia(s); o e-mail "),
            std::string::npos)
      << Log();
}

// SIGTERM while the server is silent after the final dot: the pass ends at
// once, the loop takes the signal, and the reminder stays recorded as one
// that may have gone.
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
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 1"), 1);
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO where LANCAMENTO = 2"), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Lembrete: Título(s) a Vencer para cli@example.com pode ter sido entregue"), std::string::npos)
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
  EXPECT_NE(Log().find("\"sem-arroba\"  Endereço de e-mail inválido"), std::string::npos) << Log();

  // Now the account's server refuses its login: the account waits.
  test::SmtpTestServer refusing(test::RefusingLoginOptions());
  db.run("update CFGEMAILS set AUTENTICADO = 1, PORTA_ENVIO = " + std::to_string(refusing.port()) + ";" +
         "update FX_ORVREP_RECEBER_PENDENTES set EMAIL_PESSOA = 'cinco@example.com' where CODIGO_PESSOA = 5;" +
         "update FX_ORVREP_RECEBER_PENDENTES set EMAIL_PESSOA = 'seis@example.com' where CODIGO_PESSOA = 6;" +
         TitleRow({4, "14.03.2026", 8, "BOL", "oito@example.com"}));
  job->TmrEnvioEmailTimer();
  EXPECT_EQ(refusing.connections(), 1);  // person 8; the next person of that account waits with it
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
  EXPECT_EQ(
      to, (std::vector<std::string>{"sete@example.com", "cinco@example.com", "seis@example.com", "oito@example.com"}));
  EXPECT_EQ(Query("select count(*) from EMAILS_MOVIMENTO"), 4);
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

}  // namespace
}  // namespace orv

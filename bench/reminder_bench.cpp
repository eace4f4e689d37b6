// A day's receivables reminders: one pass that records and sends 500 of
// them (one title each, to a loopback SMTP server), on a database with no
// reminder before and on one with a year of them (500 a day, as a pass of
// this release leaves them: EMAILS sent, an address each, a "REC" title
// each, and its ORV_LEMBRETES row). The goal: the year within 1.1 times the
// empty tables. The counter kept_bytes is what ORV_LEMBRETES holds of a
// reminder once it went (its row's data: fixed columns, Message-ID, key and
// blobs, before the engine's compression); times 182,500, a year's table.
// Embedded database. Compare medians of interleaved repetitions:
//   reminder_bench --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                  --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "default_params.h"
#include "dmd_envio_receber_email.h"
#include "email_fixtures.h"
#include "event_loop.h"
#include "fixed_clock.h"
#include "raw_query.h"
#include "smtp_test_server.h"
#include "test_database.h"
#include "text_utils.h"

namespace {

using namespace orv;

constexpr int kPerDay = 500;
constexpr int kYear = 365;
// history's keys, above those a pass draws
constexpr int kHistory = 10000000;

const char* const kTemplate =
    "<p>[RAZAO_CLIENTE]|[NUM_DIAS]|[DIAS_EXTENSO]|[FANTASIA_FILIAL]|[FONE_FILIAL]|[EMAIL_FILIAL]|[HTTP_FILIAL]</p>"
    "<td>[NUM_PED]</td><td>[NUM_DOC]</td><td>[EMIS]</td><td>[VENC]</td><td>[VALOR]</td><td>[NUM_PAR]</td>";

std::string DayRows() {
  // the ERP's titles are read by person and due day through its indexes
  std::string rows =
      "create index FX_RECEBER_PESSOA on FX_ORVREP_RECEBER_PENDENTES (CODIGO_PESSOA, DATA_VENCIMENTO);\n"
      "create index FX_RECEBER_LANCAMENTO on FX_ORVREP_RECEBER_PENDENTES (LANCAMENTO);\n"
      "insert into LIVRE (CODIGO, FILIAL, DESCRICAO, DESCRICAO1, DESCRICAO2) values ('71REC', 1, 'S', '0', '');\n";
  for (int i = 1; i <= kPerDay; ++i) {
    const std::string n = std::to_string(i);
    rows += "insert into FX_ORVREP_RECEBER_PENDENTES values (" + n + ", 'DOC-" + n +
            "', 1, '01.02.2026', '14.03.2026', 100, " + n + ", 'CLI', " + n +
            ", 2, 'Loja', '4433', 'www.loja.com', 'loja@example.com', 'p" + n + "@example.com', 'Pessoa " + n +
            "', 'BOL');\n";
  }
  return rows;
}

// A year of reminders sent, as this release keeps them.
std::string YearRows() {
  const std::string k = "(" + std::to_string(kHistory) + " + :i)";
  return "set term ^ ;\n"
         "execute block as declare i integer = 0; begin\n"
         "  while (i < " + std::to_string(kPerDay * kYear) + ") do begin\n"
         "    insert into EMAILS (EMAIL, ENVIADO_DE, DATA_ENVIO, ASSUNTO, TEXTO) values (" + k +
         ", 10, cast('13.03.2025' as timestamp) + :i / " + std::to_string(kPerDay) +
         ", 'Lembrete: Título(s) a Vencer', 'corpo');\n"
         "    insert into EMAILS_PARA (EMAIL_PARA, EMAIL, DESCRICAO_EMAIL) values (" + k + ", " + k +
         ", 'h' || :i || '@example.com');\n"
         "    insert into EMAILS_MOVIMENTO (MOVIMENTO, LANCAMENTO, EMAIL) values ('REC', " + k + ", " + k + ");\n"
         "    insert into ORV_LEMBRETES (EMAIL, VENCIMENTO, TITULOS, ORIGEM, DIA, MESSAGE_ID, MENSAGEM) values (" + k +
         ", cast('13.03.2025' as timestamp) + :i / " + std::to_string(kPerDay) + ", 'h' || :i, 0, '13.03.2025', '<lembrete.' || :i || "
         "'@orvane.com.br>', '');\n"
         "    i = i + 1;\n"
         "  end\n"
         "end^\n"
         "set term ; ^\n";
}

struct World {
  explicit World(bool year) {
    db.run(test::MailAccountRows(smtp.port()) + DayRows() + (year ? YearRows() : std::string()));
    std::filesystem::create_directories(app.path() + "/html");
    std::ofstream(app.path() + "/html/recpend.html", std::ios::binary) << kTemplate;
  }
  test::SmtpTestServer smtp;
  test::TestDatabase db{test::EmailJobsSchema()};
  test::TempDir app{"orvrecbench"};
  test::TempDir logs{"orvrecbenchlog"};
};

World& Of(bool year) {
  static World* empty = nullptr;
  static World* history = nullptr;
  World*& world = year ? history : empty;
  if (!world) world = new World(year);
  return *world;
}

void BM_DayOfReminders(benchmark::State& state) {
  World& world = Of(state.range(0) != 0);
  test::DefaultParamsScope scope(world.db.params());
  test::FixedClock clock(EncodeDateTime(2026, 3, 14, 10, 0, 0));
  std::chrono::steady_clock::time_point steady{};
  EventLoop loop([](const std::string&) {}, [&steady] { return steady; });
  TEnvioReceberEmailOptions options;
  options.appFolder = world.app.path() + "/";
  const std::string logFolder = world.logs.path();
  options.logFolder = [logFolder] { return logFolder; };
  TDmdEnvioReceberEmail job(loop, options);
  double kept = 0;
  for (auto _ : state) {
    job.TmrEnvioEmailTimer();
    state.PauseTiming();
    if (test::QueryInt(world.db, "select count(*) from EMAILS where DATA_ENVIO is not null and EMAIL < " +
                                     std::to_string(kHistory)) != kPerDay)
      state.SkipWithError("not every reminder went");
    kept = static_cast<double>(test::QueryInt(
               world.db, "select coalesce(sum(56 + octet_length(MESSAGE_ID) + octet_length(TITULOS) + octet_length(MENSAGEM) + "
                         "coalesce(octet_length(NAO_ENTREGUES), 0) + coalesce(octet_length(ADIADOS), 0)), 0) "
                         "from ORV_LEMBRETES where EMAIL < " +
                             std::to_string(kHistory))) /
           kPerDay;
    const std::string day = " where EMAIL < " + std::to_string(kHistory) + ";\n";
    world.db.run("delete from ORV_LEMBRETES" + day + "delete from EMAILS_MOVIMENTO" + day + "delete from EMAILS_PARA" +
                 day + "delete from EMAILS" + day);
    state.ResumeTiming();
  }
  state.counters["kept_bytes"] = kept;
}
BENCHMARK(BM_DayOfReminders)->Arg(0)->Arg(1)->ArgName("year")->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();

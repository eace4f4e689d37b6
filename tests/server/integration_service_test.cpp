#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "event_loop.h"
#include "fixed_clock.h"
#include "http_client.h"
#include "http_test_server.h"
#include "integration_service.h"
#include "test_database.h"

namespace orv {
namespace {

TEST(EventLoopStop, AWaitingStopSignalIsSeenBeforeTheLoopTakesIt) {
  EventLoop loop([](const std::string&) {});
  int stops = 0, others = 0;
  loop.OnSignal(SIGTERM, [&] { ++stops; }, true);
  loop.OnSignal(SIGUSR1, [&] { ++others; });
  EXPECT_FALSE(loop.StopPending());
  raise(SIGUSR1);
  EXPECT_FALSE(loop.StopPending());  // not a stopping signal
  raise(SIGTERM);
  EXPECT_TRUE(loop.StopPending());
  loop.RunDue();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(others, 1);
  EXPECT_FALSE(loop.StopPending());
  loop.Quit();
  EXPECT_TRUE(loop.StopPending());
}

// A pass that waits on a platform that does not answer ends as soon as
// SIGTERM arrives, and the loop then takes the signal.
TEST(EventLoopStop, SigtermCutsAPassWaitingOnTheNetwork) {
  test::HttpTestServer platform;
  platform.on("GET", "/slow", test::FakeReply::Held());
  EventLoop loop([](const std::string&) {});
  bool quit = false;
  loop.OnSignal(SIGTERM, [&] { quit = true; loop.Quit(); }, true);
  std::string outcome;
  TTimer pass(loop, "pass", std::chrono::milliseconds(0), [&] {
    http::HttpClient client;
    bool sent = false;
    client.SetCancelCheck([&] {
      if (!sent && !platform.requests().empty()) {
        sent = true;
        raise(SIGTERM);  // the signal comes while the request waits
      }
      return loop.StopPending();
    });
    try {
      client.Perform(http::HttpRequest{http::Method::Get, platform.baseUrl() + "/slow", {}, std::nullopt, std::nullopt});
    } catch (const http::HttpError& e) {
      outcome = e.what();
    }
  });
  pass.SetEnabled(true);
  loop.RunDue();
  EXPECT_EQ(outcome, "request cancelled");
  EXPECT_TRUE(quit);
  platform.release();
}

TEST(IntegrationService, TheTimerIsOffUntilTheServiceSwitchesItAndAPassWithoutRecordsDoesNothing) {
  test::FixedClock clock(EncodeDateTime(2024, 3, 5, 10, 0, 0));
  test::TempDir dir;
  auto steady = std::chrono::steady_clock::time_point{};
  EventLoop loop([](const std::string& e) { ADD_FAILURE() << e; }, [&steady] { return steady; });
  TIntegrationService integration(loop, dir.path());
  EXPECT_FALSE(integration.TmrIntegration().Enabled());
  EXPECT_EQ(integration.TmrIntegration().Interval(), std::chrono::milliseconds(10000));
  integration.TmrIntegration().SetEnabled(true);
  steady += std::chrono::seconds(10);
  EXPECT_EQ(loop.RunDue(), 1);
}

// [Integracao] TransacaoMaisLonga: minutes from 1 to 10080; a value that is
// not one keeps the default, one above the ceiling is the ceiling, and
// either is said once.
TEST(IntegrationService, TheLongestTransactionIsReadFromTheIniFile) {
  struct Case {
    const char* file;  // the INI file's text; nullptr: no file
    long minutes;
    const char* note;
  };
  const Case cases[] = {
      {nullptr, 1440, ""},
      {"[Integracao]\n", 1440, ""},
      {"[Integracao]\nTransacaoMaisLonga=90\n", 90, ""},
      {"[Integracao]\nTransacaoMaisLonga=10080\n", 10080, ""},
      {"[Integracao]\nTransacaoMaisLonga=20000\n", 10080,
       "[Integracao] TransacaoMaisLonga=20000 recusado: deve ser um inteiro de 1 a 10080 min; usado 10080"},
      {"[Integracao]\nTransacaoMaisLonga=0\n", 1440,
       "[Integracao] TransacaoMaisLonga=0 recusado: deve ser um inteiro de 1 a 10080 min; usado 1440"},
      {"[Integracao]\nTransacaoMaisLonga=-5\n", 1440,
       "[Integracao] TransacaoMaisLonga=-5 recusado: deve ser um inteiro de 1 a 10080 min; usado 1440"},
      {"[Integracao]\nTransacaoMaisLonga=8h\n", 1440,
       "[Integracao] TransacaoMaisLonga=8h recusado: deve ser um inteiro de 1 a 10080 min; usado 1440"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    test::TempDir dir;
    const std::string ini = dir.file("OrvaneAdministrativoServer.ini");
    if (c.file) std::ofstream(ini) << c.file;
    std::string note;
    EXPECT_EQ(ReadLongestTransaction(ini, &note).count(), c.minutes);
    EXPECT_EQ(note, c.note);
  }
}

// A start on a database the service cannot reach says nothing of its user:
// the passes say what is wrong.
TEST(IntegrationService, AStartWithoutRecordsSaysNothingOfTheDatabaseUser) {
  test::TempDir dir;
  std::ofstream(dir.file("OrvaneAdministrativoServer.ini")) << "[Integracao]\nTransacaoMaisLonga=abc\n";
  EventLoop loop([](const std::string& e) { ADD_FAILURE() << e; });
  TIntegrationService integration(loop, dir.path());
  EXPECT_EQ(integration.StartLines(),
            std::vector<std::string>{
                "[Integracao] TransacaoMaisLonga=abc recusado: deve ser um inteiro de 1 a 10080 min; usado 1440"});
}

}  // namespace
}  // namespace orv

#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace
}  // namespace orv

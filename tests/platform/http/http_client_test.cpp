#include "http_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "http_test_server.h"
#include "tcp_test_listener.h"
#include "test_database.h"

namespace orv::http {
namespace {

using test::FakeReply;
using test::HttpTestServer;

HttpRequest Get(const std::string& url) { return HttpRequest{Method::Get, url, {}, std::nullopt, std::nullopt}; }

TEST(HttpClient, SendsMethodHeadersAndBodyAndKeepsTheConnection) {
  HttpTestServer server;
  server.on("POST", "/orders", FakeReply{201, R"({"id":7})"});
  server.on("PUT", "/orders/7", FakeReply{200, "{}"});
  server.on("PATCH", "/orders/7", FakeReply{204, ""});
  server.on("DELETE", "/orders/7", FakeReply{200, "{}"});
  HttpClient client;
  const auto created = client.Perform(HttpRequest{Method::Post, server.baseUrl() + "/orders?x=1",
                                                  {{"Content-Type", "application/json"}, {"X-Store", "12"}},
                                                  R"({"name":"João"})", std::nullopt});
  EXPECT_EQ(created.Status, 201);
  EXPECT_EQ(created.StatusText, "Created");
  EXPECT_EQ(created.Body, R"({"id":7})");
  EXPECT_EQ(created.Field("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(client.Perform(HttpRequest{Method::Put, server.baseUrl() + "/orders/7", {}, "{}", std::nullopt}).Status, 200);
  EXPECT_EQ(client.Perform(HttpRequest{Method::Patch, server.baseUrl() + "/orders/7", {}, std::nullopt, std::nullopt}).Status,
            204);
  EXPECT_EQ(client.Perform(HttpRequest{Method::Delete, server.baseUrl() + "/orders/7", {}, std::nullopt, std::nullopt}).Status,
            200);

  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/orders");
  EXPECT_EQ(seen[0].query, "x=1");
  EXPECT_EQ(seen[0].header("x-store"), "12");
  EXPECT_EQ(seen[0].body, R"({"name":"João"})");
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[2].method, "PATCH");
  EXPECT_EQ(seen[2].header("Content-Length"), "0");
  EXPECT_EQ(seen[3].method, "DELETE");
  EXPECT_EQ(server.connections(), 1);
}

TEST(HttpClient, GetSendsNoBodyAndNonAsciiAnswersArriveIntact) {
  HttpTestServer server;
  server.on("GET", "/customer", FakeReply{200, R"({"nome":"João Conceição — ÅÇ 日本"})"});
  HttpClient client;
  HttpRequest request = Get(server.baseUrl() + "/customer");
  request.Body = "ignored";
  EXPECT_EQ(client.Perform(request).Body, R"({"nome":"João Conceição — ÅÇ 日本"})");
  EXPECT_TRUE(server.requests().at(0).body.empty());
}

TEST(HttpClient, AnswersOfAnyStatusComeBackAndRedirectsAreNotFollowed) {
  HttpTestServer server;
  server.on("GET", "/a", FakeReply{203, "{not json"});
  FakeReply moved(302);
  moved.headers = {{"Location", "/a"}};
  server.on("GET", "/moved", moved);
  HttpClient client;
  const auto a = client.Perform(Get(server.baseUrl() + "/a"));
  EXPECT_EQ(a.Status, 203);
  EXPECT_EQ(a.Body, "{not json");
  EXPECT_EQ(client.Perform(Get(server.baseUrl() + "/moved")).Status, 302);
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST(HttpClient, FailuresWithoutAnAnswerThrowByKind) {
  HttpTestServer server;
  server.on("GET", "/drop", FakeReply::Dropped());
  server.on("GET", "/big", FakeReply{200, std::string(4096, 'x')});
  server.on("GET", "/slow", FakeReply::Held());
  struct Case {
    const char* path;
    HttpSettings settings;
    HttpError::Kind kind;
  };
  HttpSettings small;
  small.MaxAnswerBytes = 1000;
  HttpSettings quick;
  quick.Timeout = std::chrono::milliseconds(150);
  const Case cases[] = {{"/drop", {}, HttpError::Kind::Transport},
                        {"/big", small, HttpError::Kind::TooLarge},
                        {"/slow", quick, HttpError::Kind::Timeout}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpClient client(c.settings);
    try {
      client.Perform(Get(server.baseUrl() + c.path));
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
  // A port nobody listens on.
  HttpClient client;
  uint16_t closedPort = 0;
  {
    HttpTestServer gone;
    closedPort = gone.port();
  }
  EXPECT_THROW(client.Perform(Get("http://127.0.0.1:" + std::to_string(closedPort) + "/")), HttpError);
  server.release();
}

// A request ended while its connection was being made names the connect
// time-out; one ended while waiting for its answer, its own time-out.
TEST(HttpClient, TheTimeOutThatEndedARequestIsTheOneNamed) {
  using std::chrono::milliseconds;
  HttpTestServer server;
  server.on("GET", "/a", FakeReply{200, "{}"});
  server.on("GET", "/slow", FakeReply::Held());
  test::UnansweredTcpPort unanswered;
  test::TcpTestListener silent(test::TcpTestListener::Mode::HoldSilent);
  const std::string noConnection = "http://127.0.0.1:" + std::to_string(unanswered.port()) + "/x";
  const std::string noTls = "https://127.0.0.1:" + std::to_string(silent.port()) + "/x";
  const struct {
    const char* what;
    std::string url;
    milliseconds connect, whole;
    HttpError::Kind kind;
  } cases[] = {
      {"no connection", noConnection, milliseconds(200), milliseconds(5000), HttpError::Kind::ConnectTimeout},
      {"no TLS session", noTls, milliseconds(200), milliseconds(5000), HttpError::Kind::ConnectTimeout},
      {"no answer", server.baseUrl() + "/slow", milliseconds(5000), milliseconds(200), HttpError::Kind::Timeout},
      // the request's own limit is the nearer one
      {"no connection, shorter whole", noConnection, milliseconds(5000), milliseconds(200), HttpError::Kind::Timeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HttpSettings settings;
    settings.ConnectTimeout = c.connect;
    settings.Timeout = c.whole;
    HttpClient client(settings);
    try {
      client.Perform(Get(c.url));
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
  // A kept connection is not being made: its wait is the request's own.
  HttpSettings settings;
  settings.ConnectTimeout = milliseconds(100);
  settings.Timeout = milliseconds(300);
  HttpClient client(settings);
  const int connections = server.connections();
  EXPECT_EQ(client.Perform(Get(server.baseUrl() + "/a")).Status, 200);
  try {
    client.Perform(Get(server.baseUrl() + "/slow"));
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::Timeout) << e.what();
  }
  EXPECT_EQ(server.connections(), connections + 1);
  server.release();
}

TEST(HttpClient, AStatusLineThatDoesNotReadIsAnError) {
  HttpTestServer server;
  for (const char* line : {"HTTP/200 \r\n", "HTTP/1.1 abc OK\r\n", "HTTP/1.1 20 OK\r\n"}) {
    server.on("GET", "/x", FakeReply::Raw(std::string(line) + "Content-Length: 2\r\n\r\n{}"));
    HttpClient client;
    try {
      const auto answer = client.Perform(Get(server.baseUrl() + "/x"));
      ADD_FAILURE() << line << " read as status " << answer.Status;
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::Transport) << line;
    }
  }
}

TEST(HttpClient, CrAndNulNeverReachAHeaderValueOrTheStatusText) {
  using namespace std::string_literals;
  const std::string tail = "Content-Length: 2\r\n\r\n{}";
  struct Case {
    std::string head;
    bool mayRefuse;  // a NUL may get the whole answer refused instead
  } const cases[] = {
      {"HTTP/1.1 200 O\rK\r\nX-One: a\rb\r\n", false},
      {"HTTP/1.1 200 OK\r\nX-One: \ra\r\r\n", false},
      {"HTTP/1.1 200 O\0K\r\nX-One: a\r\n"s, true},
      {"HTTP/1.1 200 OK\r\nX-One: a\0b\r\n"s, true},
  };
  HttpTestServer server;
  for (const auto& c : cases) {
    server.on("GET", "/x", FakeReply::Raw(c.head + tail));
    HttpClient client;
    HttpResponse answer;
    try {
      answer = client.Perform(Get(server.baseUrl() + "/x"));
    } catch (const HttpError& e) {
      EXPECT_TRUE(c.mayRefuse) << e.what();
      continue;
    }
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, "{}");
    const std::string bad("\r\0", 2);
    EXPECT_EQ(answer.StatusText.find_first_of(bad), std::string::npos);
    for (const auto& [name, value] : answer.Fields) EXPECT_EQ((name + value).find_first_of(bad), std::string::npos);
    EXPECT_FALSE(answer.Field("X-One").empty());
  }
}

// A status text or header in the old single-byte form reaches messages and
// log rows as UTF-8 text; one already in UTF-8 is kept as it is.
TEST(HttpClient, StatusTextAndHeadersOutsideUtf8ArriveAsUtf8) {
  const std::string tail = "Content-Length: 2\r\n\r\n{}";
  struct Case {
    std::string head;
    std::string statusText, field;
  } const cases[] = {
      {"HTTP/1.1 500 Erro \xe7\xe3o\r\nX-One: Concei\xe7\xe3o\r\n", "Erro ção", "Conceição"},
      {"HTTP/1.1 500 Erro ção\r\nX-One: João\r\n", "Erro ção", "João"},
      {"HTTP/1.1 500 Erro \xc3\r\nX-One: \xff\r\n", "Erro Ã", "ÿ"},
  };
  HttpTestServer server;
  for (const auto& c : cases) {
    const std::string path = "/x" + std::to_string(&c - cases);
    server.on("GET", path, FakeReply::Raw(c.head + tail));
    HttpClient client;
    const auto answer = client.Perform(Get(server.baseUrl() + path));
    EXPECT_EQ(answer.Status, 500);
    EXPECT_EQ(answer.StatusText, c.statusText);
    EXPECT_EQ(answer.Field("X-One"), c.field);
  }
}

TEST(HttpClient, TheCancelCheckEndsAWaitingRequest) {
  HttpTestServer server;
  server.on("GET", "/slow", FakeReply::Held());
  HttpClient client;
  client.SetCancelCheck([&] { return !server.requests().empty(); });
  try {
    client.Perform(Get(server.baseUrl() + "/slow"));
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::Cancelled);
  }
  server.release();
}

TEST(HttpClient, BasicCredentialsOnlyOverTlsOrToLoopback) {
  HttpTestServer server;
  server.on("GET", "/me", FakeReply{200, "{}"});
  HttpClient client;
  HttpRequest request = Get(server.baseUrl() + "/me");
  request.Basic = BasicCredentials{"ck_user", "cs_secret"};
  EXPECT_EQ(client.Perform(request).Status, 200);
  EXPECT_EQ(server.requests().at(0).header("Authorization"), "Basic Y2tfdXNlcjpjc19zZWNyZXQ=");

  request.Url = "http://shop.example.invalid/me";
  try {
    client.Perform(request);
    ADD_FAILURE() << "sent";
  } catch (const HttpError& e) {
    EXPECT_EQ(e.kind(), HttpError::Kind::Refused);
    // in the words of every other message the system shows
    EXPECT_STREQ(e.what(), "credenciais (Basic) não são enviadas por http sem criptografia a shop.example.invalid: o "
                           "endereço deve começar com https://");
  }
  EXPECT_THROW(client.Perform(Get("ftp://127.0.0.1/x")), HttpError);
  EXPECT_THROW(client.Perform(Get("not a url")), HttpError);
}

// A key the caller names goes nowhere over plain http but to loopback,
// wherever the request carries it; the refusal names its setting.
TEST(HttpClient, NamedCredentialsOnlyOverTlsOrToLoopback) {
  struct Case {
    const char* where;
    HttpRequest request;
  };
  auto with = [](std::string url) {
    HttpRequest r = Get(std::move(url));
    r.Credentials = {{"CONSUMER_KEY", "k3y/ab c"}, {"CODE_APP", "app-code"}, {"ACCESS_TOKEN", ""}};
    return r;
  };
  std::vector<Case> cases;
  cases.push_back({"query", with("http://shop.example.invalid/x?apikey=k3y%2Fab+c")});
  cases.push_back({"path", with("http://shop.example.invalid/k3y%2Fab%20c/x")});
  cases.push_back({"header", with("http://shop.example.invalid/x")});
  cases.back().request.Fields.emplace_back("token", "app-code");
  cases.push_back({"body", with("http://shop.example.invalid/x")});
  cases.back().request.Verb = Method::Post;
  cases.back().request.Body = "apikey=k3y%2Fab+c&xml=1";
  cases.push_back({"Basic", with("http://shop.example.invalid/x")});
  cases.back().request.Basic = BasicCredentials{"k3y/ab c", "other"};
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    try {
      client.Perform(c.request);
      ADD_FAILURE() << "sent";
    } catch (const HttpError& e) {
      EXPECT_EQ(e.kind(), HttpError::Kind::Refused);
      const std::string why = e.what();
      EXPECT_NE(why.find(std::string(c.where) == "header" ? "CODE_APP" : "CONSUMER_KEY"), std::string::npos) << why;
      EXPECT_EQ(why.find("k3y"), std::string::npos) << why;
    }
  }
  // Without a named value in it, or to loopback, the request goes.
  EXPECT_TRUE(CredentialsExposed(with("http://shop.example.invalid/x?page=2")).empty());
  EXPECT_TRUE(CredentialsExposed(with("https://shop.example.invalid/x?apikey=k3y%2Fab+c")).empty());
  HttpTestServer server;
  server.on("GET", "/x", FakeReply{200, "{}"});
  EXPECT_EQ(client.Perform(with(server.baseUrl() + "/x?apikey=app-code")).Status, 200);
}

TEST(HttpClient, TlsIsVerifiedAgainstTheConfiguredAuthority) {
  test::TempDir dir;
  HttpTestServer server(HttpTestServer::Tls{dir.path()});
  server.on("GET", "/secure", FakeReply{200, R"({"ok":true})"});
  HttpSettings trusted;
  trusted.CaFile = server.certs().caFile;
  HttpClient good(trusted);
  EXPECT_EQ(good.Perform(Get(server.baseUrl() + "/secure")).Body, R"({"ok":true})");
  EXPECT_EQ(good.Perform(Get(server.baseUrl() + "/secure")).Status, 200);
  EXPECT_EQ(server.connections(), 1);

  HttpClient untrusted;  // the system's authorities do not know the test one
  EXPECT_THROW(untrusted.Perform(Get(server.baseUrl() + "/secure")), HttpError);
}

TEST(HttpClient, LoopbackHosts) {
  for (const char* h : {"127.0.0.1", "127.1.2.3", "localhost", "LOCALHOST", "::1"}) EXPECT_TRUE(IsLoopbackHost(h)) << h;
  for (const char* h : {"128.0.0.1", "127.0.0.1.example.com", "example.com", "10.0.0.1", ""})
    EXPECT_FALSE(IsLoopbackHost(h)) << h;
}

// Retry-After as RFC 9110 writes it: delay-seconds of any number of digits,
// or an HTTP-date in one of its three forms, read against the caller's clock
// (a date past is no wait; a far one the longest wait, never a wrap);
// anything else is no wait asked.
TEST(HttpClient, RetryAfterIsReadAsRfc9110Writes) {
  using std::chrono::seconds;
  const auto at = [](std::int64_t unix) { return std::chrono::system_clock::time_point(seconds(unix)); };
  const auto y1994 = at(784111777);   // Sun, 06 Nov 1994 08:49:37 GMT
  const auto y2026 = at(1797552000);  // Fri, 18 Dec 2026 00:00:00 GMT
  const auto y2072 = at(3250368000);  // Sat, 31 Dec 2072 00:00:00 GMT
  const seconds longest(999999999);
  const struct {
    const char* field;
    std::chrono::system_clock::time_point now;
    std::optional<seconds> wait;
  } cases[] = {
      {"120", y1994, seconds(120)},
      {" 0 ", y1994, seconds(0)},
      {"0000000030", y1994, seconds(30)},
      {"000000000000000000000000000000000030", y1994, seconds(30)},
      {"999999999", y1994, longest},
      {"1000000000", y1994, longest},
      {"99999999999999999999999999999", y1994, longest},
      {"Sun, 06 Nov 1994 08:51:37 GMT", y1994, seconds(120)},
      {"Sunday, 06-Nov-94 08:51:37 GMT", y1994, seconds(120)},
      {"Sun Nov  6 08:51:37 1994", y1994, seconds(120)},
      {"Sun Nov 16 08:51:37 1994", y1994, seconds(120 + 10 * 86400)},
      {"Sun, 06 Nov 1994 08:00:00 GMT", y1994, seconds(0)},  // past
      {"Sun, 06 Nov 1994 08:49:37 GMT", y1994, seconds(0)},  // now
      // far dates: no overflow, the future the longest wait and the past none
      {"Fri, 31 Dec 9999 23:59:59 GMT", y2026, longest},
      {"Wed, 31 Dec 2262 00:00:00 GMT", y2026, longest},
      {"Mon, 01 Jan 1600 00:00:00 GMT", y2026, seconds(0)},
      {"Sat, 01 Jan 0000 00:00:00 GMT", y2026, seconds(0)},
      {"Sat Jan  1 00:00:00 1600", y2026, seconds(0)},
      {"Fri Dec 31 23:59:59 9999", y2026, longest},
      // RFC 850's two-digit year: at most 50 years ahead, else the latest past
      {"Sunday, 01-Jan-73 00:00:00 GMT", y2072, seconds(86400)},
      {"Tuesday, 31-Dec-75 00:00:00 GMT", y2026, longest},           // 2075
      {"Friday, 18-Dec-76 00:00:00 GMT", y2026, longest},         // 2076: 50 years to the day
      {"Saturday, 18-Dec-76 00:00:01 GMT", y2026, seconds(0)},        // past 50 years: 1976
      {"Saturday, 01-Jan-77 00:00:00 GMT", y2026, seconds(0)},        // 1977
      {"Thursday, 17-Dec-26 23:59:00 GMT", y2026, seconds(0)},      // 2026, a minute past
      {"Friday, 18-Dec-26 00:02:00 GMT", y2026, seconds(120)},
      // leap days and seconds
      {"Tue, 29 Feb 2028 00:00:00 GMT", y2026, seconds(37843200)},
      {"Fri, 18 Dec 2026 00:00:60 GMT", y2026, seconds(59)},
      // not an HTTP-date
      {"Sun, 29 Feb 2027 00:00:00 GMT", y2026, std::nullopt},
      {"Sun, 31 Nov 2027 00:00:00 GMT", y2026, std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", y1994, std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37 UTC", y1994, std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37 +0000", y1994, std::nullopt},
      {"Sun, 6 Nov 1994 08:51:37 GMT", y1994, std::nullopt},
      {"Sun, 06 Nov 94 08:51:37 GMT", y1994, std::nullopt},
      {"Sun, 06 Nov 1994 08:51:37 GMT x", y1994, std::nullopt},
      {"", y1994, std::nullopt},
      {"-5", y1994, std::nullopt},
      {"+5", y1994, std::nullopt},
      {"5 s", y1994, std::nullopt},
      {"soon", y1994, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RetryAfter(c.field, c.now), c.wait) << "\"" << c.field << "\"";
}

}  // namespace
}  // namespace orv::http

/*
 * Checks the system helpers for paths, unique names, dates, Brazilian document formats, text and
 * machine data, then the internet time query. The fixture holds the clock still, so stamps in
 * generated names can be compared literally. The time tests start a UDP responder on its own
 * thread, point the library at its port and compare the returned local time or the error text. The
 * application folder and the time server are set through static calls and outlast a test, so the
 * tests set them back.
 */
#include "lib_system.h"

#include <gtest/gtest.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <regex>
#include <set>
#include <thread>

#include "app_paths.h"
#include "format_settings.h"
#include "text_utils.h"
#include "fixed_clock.h"

namespace orv {
namespace {

using S = TOrvLibSystem;
namespace net = boost::asio;
using udp = net::ip::udp;

class SystemLibrary : public ::testing::Test {
 protected:
  test::FixedClock clock{EncodeDateTime(2025, 1, 31, 14, 30, 5, 123)};
};

TEST_F(SystemLibrary, FoldersBesideTheModule) {
  SetAppFolder("/srv/orv//bin");
  // The doubled slash is collapsed, and only PathApp keeps a trailing slash.
  EXPECT_EQ(S::PathApp(), "/srv/orv/bin/");
  EXPECT_EQ(S::PathAppConfigDB(), "/srv/orv/bin/ConfigDB");
  EXPECT_EQ(S::PathAppEmail(), "/srv/orv/bin/email");
  EXPECT_EQ(S::PathAppHtml(), "/srv/orv/bin/html");
  EXPECT_EQ(S::PathCSV(), "/srv/orv/bin/CSV");
  EXPECT_EQ(S::PathImages(), "/srv/orv/bin/images");
  EXPECT_EQ(S::PathImagesStores(), "/srv/orv/bin/images/stores");
  EXPECT_EQ(S::PathLogs(), "/srv/orv/bin/Logs");
  EXPECT_EQ(S::PathROICommImages(), "/srv/orv/bin/_ROICommerceImages");
  SetAppFolder("");
  EXPECT_EQ(S::AppName().back(), '/');
  EXPECT_EQ(S::AppNameNotExt(), S::AppName());
}

TEST_F(SystemLibrary, UniqueNames) {
  // The stamp is year to milliseconds, 20250131 143005 123, and the suffix runs from 0 to
  // 999999999 without leading zeros.
  const std::regex cnx("FCnx20250131143005123_(0|[1-9][0-9]{0,8})");
  EXPECT_TRUE(std::regex_match(S::RandomNameCnx(), cnx)) << S::RandomNameCnx();
  EXPECT_TRUE(S::RandomNameQry().starts_with("FQry20250131143005123_"));
  EXPECT_TRUE(S::RandomName("FCmd").starts_with("FCmd20250131143005123_"));
  // An ID's stamp stops at the seconds, unlike that of the names.
  EXPECT_TRUE(std::regex_match(S::GenerateID(), std::regex("20250131143005\\.[0-9]+\\.[0-9]+")));
  // the clock stands still, yet names stay apart
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) names.insert(S::RandomNameCnx());
  // The set drops duplicates, so at most four of the 100 names may repeat.
  EXPECT_GT(names.size(), 95u);
}

TEST_F(SystemLibrary, Dates) {
  const TDateTime v = EncodeDateTime(2024, 2, 10, 14, 30, 0);
  EXPECT_DOUBLE_EQ(S::DateBegin(v), EncodeDate(2024, 2, 1));
  // DateEnd is midnight at the start of the last day, while DateEndTime is that day's last
  // millisecond; 2024 is a leap year, hence the 29th.
  EXPECT_DOUBLE_EQ(S::DateEnd(v), EncodeDate(2024, 2, 29));
  EXPECT_DOUBLE_EQ(S::DateEndTime(v), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
  EXPECT_DOUBLE_EQ(S::DateAllBegin(), EncodeDate(1900, 1, 1));
  EXPECT_DOUBLE_EQ(S::DateAllEnd(), EncodeDate(2900, 12, 31));
  EXPECT_DOUBLE_EQ(S::ToDate(v), EncodeDate(2024, 2, 10));
  EXPECT_NEAR(S::ToTime("14:30"), EncodeTime(14, 30, 0), 1e-9);
  EXPECT_DOUBLE_EQ(S::ToTime("x"), 0);
  EXPECT_EQ(S::ToISO8601(EncodeDateTime(2025, 1, 31, 14, 30, 0)), "2025-01-31");
  EXPECT_EQ(S::ToISO8601(0), "");

  // One entry per month touched, even past the end date: 15 January to 10 March gives 31 January,
  // 28 February and 28 March. March keeps the day February was cut to instead of returning to 31.
  const TDynArrDate months = S::MonthsBetween(EncodeDate(2025, 1, 15), EncodeDate(2025, 3, 10));
  const TDynArrDate expected = {EncodeDateTime(2025, 1, 31, 23, 59, 59, 999),
                                EncodeDateTime(2025, 2, 28, 23, 59, 59, 999),
                                EncodeDateTime(2025, 3, 28, 23, 59, 59, 999)};
  ASSERT_EQ(months.size(), expected.size());
  // Dates count in days, so 1e-9 is about 0.09 ms, finer than the millisecond being checked.
  for (std::size_t i = 0; i < months.size(); ++i) EXPECT_NEAR(months[i], expected[i], 1e-9) << i;
  // a single month of 31 days makes one, February alone makes one too
  EXPECT_EQ(S::MonthsBetween(EncodeDate(2025, 1, 1), EncodeDate(2025, 1, 31)).size(), 1u);
  EXPECT_EQ(S::MonthsBetween(EncodeDate(2025, 2, 1), EncodeDate(2025, 2, 1)).size(), 1u);
}

TEST_F(SystemLibrary, NumbersAndDocuments) {
  EXPECT_EQ(S::ToOnlyNumber("(44) 3025-1234"), "4430251234");
  EXPECT_EQ(S::ToOnlyNumber("abc", 7), "7");
  // 123456789012 does not fit 32 bits, so the int form gives 0 where the 64-bit form reads it
  // whole.
  EXPECT_EQ(S::ToOnlyNumberInt("123.456.789-012"), 0);
  EXPECT_EQ(S::ToOnlyNumberInt64("123.456.789-012"), 123456789012LL);
  EXPECT_EQ(S::ToOnlyNumberInt("x", 5), 5);
  EXPECT_EQ(ToInt("42"), 42);
  // ToInt wants the whole text to be a number; it does not pick out digits as ToOnlyNumber does.
  EXPECT_EQ(ToInt("4x"), 0);
  EXPECT_EQ(ToInt64("9000000000"), 9000000000LL);

  // The comma is the decimal mark and an exact half goes up, 1,235 to 1.24. Zero places means no
  // rounding, so 1,5 stays 1.5.
  EXPECT_EQ(S::ToExtended("1,236", 2), 1.24L);
  EXPECT_EQ(S::ToExtended("1,235", 2), 1.24L);
  EXPECT_EQ(S::ToExtended("1,5", 0), 1.5L);
  EXPECT_EQ(S::ToExtended("abc", 2), 0);

  // The digit count chooses the mask: up to 11 are zero-padded to a CPF, 12 to 14 to a CNPJ, and
  // 15 come back unformatted. Thus 123456789012 becomes 00123456789012, then 00.123.456/7890-12.
  EXPECT_EQ(S::ToCpfCnpj(std::int64_t{1}), "000.000.000-01");
  EXPECT_EQ(S::ToCpfCnpj(std::int64_t{1234567890}), "012.345.678-90");
  EXPECT_EQ(S::ToCpfCnpj(std::int64_t{12345678000195}), "12.345.678/0001-95");
  EXPECT_EQ(S::ToCpfCnpj(std::int64_t{123456789012}), "00.123.456/7890-12");
  EXPECT_EQ(S::ToCpfCnpj(std::int64_t{123456789012345}), "123456789012345");
  EXPECT_EQ(S::ToCpfCnpj("12.345.678/0001-95"), "12.345.678/0001-95");
  EXPECT_EQ(S::ToCpfCnpj("sem dígitos"), "000.000.000-00");
  EXPECT_EQ(S::ToZipCode(87020000), "87.020-000");
  EXPECT_EQ(S::ToZipCode(1), "00.000-001");
  EXPECT_EQ(S::ToZipCode("87020-000"), "87.020-000");

  EXPECT_EQ(S::ToPhone("(44) 99876-5432"), (TOrvPhoneRec{44, 998765432}));
  EXPECT_EQ(S::ToPhone("3025-1234"), (TOrvPhoneRec{0, 30251234}));
  EXPECT_EQ(S::ToPhone(""), (TOrvPhoneRec{0, 0}));
  // Twenty-two digits overflow 64 bits, so the number reads 0 while the area code is kept.
  EXPECT_EQ(S::ToPhone("44 1234567890123456789012"), (TOrvPhoneRec{44, 0}));
}

TEST_F(SystemLibrary, Texts) {
  // Accented letters lose their accents; what else Windows-1252 holds stays;
  // only what it lacks (and bytes that are not UTF-8) becomes '?'.
  const struct {
    const char* in;
    const char* out;
  } plain[] = {
      {"Açúcar São João ÑÜ ý ÿ", "Acucar Sao Joao NU y y"},
      {"Rua X, Nº 12 – fundos 2ª", "Rua X, Nº 12 – fundos 2ª"},
      {"50€ ½ “a” ‘b’ … Œuvre ß Æ × ° §", "50€ ½ “a” ‘b’ … Œuvre ß Æ × ° §"},
      {"Šárka Žižka Ÿ š ž", "Sarka Zizka Y s z"},
      {"日本 Ł ✓ 😀", "?? ? ? ?"},
      {"a\x80" "b \xC3", "a?b ?"},
      {"\xC2\x85\xC2\x81", "??"},  // C1 controls are not characters of the code page
  };
  // Each unsupported character gives one '?', whatever its byte count: the four-byte emoji gives
  // one. The "\x80" literal ends before "b" because b would be read as another hex digit.
  for (const auto& c : plain) EXPECT_EQ(S::LettersNotAccents(c.in), c.out) << c.in;
  const struct {
    const char* in;
    const char* out;
  } names[] = {
      {"JOSÉ DA SILVA E FILHOS", "José da Silva e Filhos"},
      {"maria DOS santos", "Maria dos Santos"},
      {"E agora", "E Agora"},
      {"ana de", "Ana De"},
      {"ÁLVARO DAS NEVES", "Álvaro das Neves"},
      {"", ""},
  };
  // Connectives such as "da", "dos" and "e" go lower case only between other words; as first or
  // last word they are capitalised, as in "E Agora" and "Ana De".
  for (const auto& n : names) EXPECT_EQ(S::UpperFirstChar(n.in), n.out);
}

TEST_F(SystemLibrary, Machine) {
  const std::string host = S::HostName();
  EXPECT_LE(host.size(), 15u);
  EXPECT_EQ(host, UpperCase(host));
  // The empty last alternative also accepts a machine for which no serial is returned.
  EXPECT_TRUE(std::regex_match(S::GetSerialMotherBoard(), std::regex("([0-9A-F]{8}-){3}[0-9A-F]{8}|")));
  bool ran = false;
  S::TrimAppMemorySize([&] { ran = true; });
  // The callback must have run before the call returns, since it writes to a local.
  EXPECT_TRUE(ran);
}

// A time server on loopback that answers each request as told.
class SntpResponder {
 public:
  enum class Mode { Answer, KissOfDeath, Silent, WrongOriginateThenAnswer };

  SntpResponder(Mode mode, std::int64_t serverUnixMillis) : mode_(mode), serverMillis_(serverUnixMillis) {
    socket_.open(udp::v4());
    // Port 0 lets the system pick a free port, which port() then reports.
    socket_.bind(udp::endpoint(net::ip::address_v4::loopback(), 0));
    // A receive must be pending before the thread starts, because run() returns at once when it
    // has no work.
    receive();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SntpResponder() {
    // Stopping first makes run() return although a receive is still pending; otherwise join()
    // would wait forever.
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return socket_.local_endpoint().port(); }
  int requests() const { return requests_; }

 private:
  using Packet = std::array<unsigned char, 48>;

  // Writes an NTP timestamp at offset `at`: big-endian seconds since 1900, then the fraction in
  // units of 1/2^32 second. 250 ms gives 0x40000000. The time must not be negative.
  static void put(Packet& p, std::size_t at, std::int64_t unixMillis) {
    const auto seconds = static_cast<std::uint32_t>(unixMillis / 1000 + 2208988800LL);
    const auto fraction = static_cast<std::uint32_t>((static_cast<std::uint64_t>(unixMillis % 1000) << 32) / 1000);
    for (int i = 0; i < 4; ++i) {
      p[at + i] = static_cast<unsigned char>(seconds >> (24 - 8 * i));
      p[at + 4 + i] = static_cast<unsigned char>(fraction >> (24 - 8 * i));
    }
  }

  // Handles one request at a time and re-arms itself after replying, so request_ and peer_ are not
  // overwritten while a reply is being built.
  void receive() {
    socket_.async_receive_from(net::buffer(request_), peer_, [this](const boost::system::error_code& ec, std::size_t) {
      if (ec) return;
      ++requests_;
      if (mode_ != Mode::Silent) {
        Packet reply{};
        reply[0] = 0x24;  // version 4, server
        // Stratum 0 marks a kiss-of-death packet, a refusal; 2 is an ordinary secondary server.
        reply[1] = mode_ == Mode::KissOfDeath ? 0 : 2;
        std::copy(request_.begin() + 40, request_.end(), reply.begin() + 24);  // originate = client's transmit
        // Receive and transmit times are equal, so the server appears to spend no time on the
        // request.
        put(reply, 32, serverMillis_);
        put(reply, 40, serverMillis_);
        if (mode_ == Mode::WrongOriginateThenAnswer) {
          Packet stale = reply;
          // Byte 31 is the last of the originate field, so this copy no longer matches the
          // client's transmit time.
          stale[31] ^= 1;
          socket_.send_to(net::buffer(stale), peer_);
        }
        socket_.send_to(net::buffer(reply), peer_);
      }
      receive();
    });
  }

  Mode mode_;
  std::int64_t serverMillis_;
  net::io_context io_;
  // Built from io_, so it must be declared after it.
  udp::socket socket_{io_};
  udp::endpoint peer_;
  Packet request_{};
  // Counted on the server's thread and read from the test's.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

class InternetTime : public SystemLibrary {
 protected:
  // The server's clock: 31/01/2025 17:31:00.250 UTC, 14:31:00.250 in Brasília.
  const std::int64_t serverMillis = ToUnixMillis(EncodeDateTime(2025, 1, 31, 17, 31, 0, 250));

  void useServer(std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    S::SetInternetTimeServer({"127.0.0.1", port, timeout});
  }
  // Puts the default settings back, so that later tests do not ask a responder that is gone.
  void TearDown() override { S::SetInternetTimeServer({}); }
};

TEST_F(InternetTime, AsksTheConfiguredServer) {
  SntpResponder server(SntpResponder::Mode::Answer, serverMillis);
  useServer(server.port());
  // The fixed clock reads 14:30:05.123, so 14:31:00.250 can only come from the server.
  EXPECT_NEAR(S::CurrentDateTimeInternet(), EncodeDateTime(2025, 1, 31, 14, 31, 0, 250), 1e-8);
  EXPECT_DOUBLE_EQ(S::CurrentDateInternet(), EncodeDate(2025, 1, 31));
  // Two calls, two requests: the answer is not cached.
  EXPECT_EQ(server.requests(), 2);
}

TEST_F(InternetTime, IgnoresAnswersToOtherRequests) {
  SntpResponder server(SntpResponder::Mode::WrongOriginateThenAnswer, serverMillis);
  useServer(server.port());
  EXPECT_NEAR(S::CurrentDateTimeInternet(), EncodeDateTime(2025, 1, 31, 14, 31, 0, 250), 1e-8);
}

TEST_F(InternetTime, FailuresReadSemConexao) {
  // Passes only if the call throws a runtime_error with this exact text; returning normally is
  // recorded as a failure.
  auto expectNoConnection = [] {
    try {
      S::CurrentDateTimeInternet();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Sem Conexão com Internet");
    }
  };
  {
    SntpResponder refusing(SntpResponder::Mode::KissOfDeath, serverMillis);
    useServer(refusing.port());
    expectNoConnection();
  }
  {
    SntpResponder silent(SntpResponder::Mode::Silent, serverMillis);
    // The wait runs to its end here, so it is kept short.
    useServer(silent.port(), std::chrono::milliseconds(50));
    expectNoConnection();
  }
  {
    std::uint16_t closedPort;
    {
      // Binding and then closing a probe socket yields a port that was just free, so nothing is
      // expected to answer there.
      net::io_context io;
      udp::socket probe(io, udp::endpoint(net::ip::address_v4::loopback(), 0));
      closedPort = probe.local_endpoint().port();
    }
    useServer(closedPort);
    expectNoConnection();
  }
}

}  // namespace
}  // namespace orv

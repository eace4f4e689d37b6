/*
 * Checks the pieces a mail message is put together from: header text, message ids, Base64 lines,
 * address lists, mailboxes and dates. Results are mostly compared with exact text, but the long
 * header is cut up and decoded again, so that its limits and its content are both verified. Tables
 * pair input that passes with input that must be trimmed or refused. The tests share no data,
 * though the date test changes the time zone of the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "mail_format.h"
#include "smtp_test_server.h"

namespace orv::email {
namespace {

TEST(MailFormatTest, HeaderTextIsEncodedOnlyWhenItNeedsMoreThanAscii) {
  EXPECT_EQ(EncodeHeaderText("Pedido 123"), "Pedido 123");
  // Without its line break the rest of the text stays inside the subject and cannot begin a header
  // of its own.
  EXPECT_EQ(EncodeHeaderText("Pedido\r\nBcc: x@y.com"), "PedidoBcc: x@y.com");
  EXPECT_EQ(EncodeHeaderText("Olá"), "=?UTF-8?B?T2zDoQ==?=");
}

TEST(MailFormatTest, LongTextIsCutIntoWordsOfAtMost75CharactersOnCharacterBoundaries) {
  std::string subject;
  // Each round adds 6 bytes, since ç and ã take two each. The subject thus has 240 bytes, or 320
  // Base64 characters, far more than one word can hold.
  for (int i = 0; i < 40; ++i) subject += "ção ";
  const std::string encoded = EncodeHeaderText(subject);
  std::size_t start = 0;
  int words = 0;
  while (start <= encoded.size()) {
    auto end = encoded.find("\r\n ", start);
    const std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u);
    ASSERT_EQ(word.rfind("=?UTF-8?B?", 0), 0u) << word;
    // each word holds whole characters
    const std::string decoded = test::DecodeHeaderWords(word);
    // A last byte of the form 11xxxxxx would be the lead of a character whose rest went into the
    // next word, such as C3 without the A7 of ç.
    EXPECT_NE(static_cast<unsigned char>(decoded.back()) & 0xC0, 0xC0u);
    ++words;
    if (end == std::string::npos) break;
    start = end + 3;
  }
  EXPECT_GT(words, 1);
  EXPECT_EQ(test::DecodeHeaderWords(encoded), subject);
}

TEST(MailFormatTest, AMessageIdIsLeftAtDomainWithNothingElse) {
  // Characters that do not fit are dropped, so "ação" becomes "ao", and dots at the ends or
  // doubled go too. With nothing left the id is empty; a sender without a usable domain gives
  // localhost.
  const struct {
    const char* left;
    const char* sender;
    const char* id;
  } cases[] = {
      {"lembrete.42.0a1b", "vendas@orvane.com.br", "<lembrete.42.0a1b@orvane.com.br>"},
      {".a..b-c_d.", "vendas@orvane.com.br", "<a.b-c_d@orvane.com.br>"},
      {"a>\r\nBcc: <x@y>", "vendas@orvane.com.br", "<aBccxy@orvane.com.br>"},
      {"ação", "vendas@orvane.com.br", "<ao@orvane.com.br>"},
      {"a", "vendas@açúcar.com.br", "<a@localhost>"},  // not plain ASCII
      {"a", "sem-arroba", "<a@localhost>"},
      {"", "vendas@orvane.com.br", ""},
      {"<>@", "vendas@orvane.com.br", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatMessageId(c.left, c.sender), c.id) << c.left << " " << c.sender;
}

TEST(MailFormatTest, Base64LinesAreSeventySixCharactersApart) {
  EXPECT_EQ(EncodeBase64Lines(""), "");
  EXPECT_EQ(EncodeBase64Lines("abc"), "YWJj");
  EXPECT_EQ(EncodeBase64Lines(std::string(57, 'a')), std::string(EncodeBase64(std::string(57, 'a'))));  // 76 exactly
  const std::string hundred = EncodeBase64Lines(std::string(100, '\x01'));
  // 100 bytes make 34 groups of four characters, 136 in all: a full line of 76, the two-byte break
  // and 60 more.
  ASSERT_EQ(hundred.size(), 76u + 2 + 60);
  EXPECT_EQ(hundred.substr(76, 2), "\r\n");
  EXPECT_EQ(hundred.substr(0, 76) + hundred.substr(78), EncodeBase64(std::string(100, '\x01')));
}

TEST(MailFormatTest, AddressListSplitsOnSemicolonAndCommaOutsideQuotes) {
  const auto list = ParseAddressList(" a@b.com;; c@d.com , \"Silva, João\" <j@e.com>;Ana <ana@f.com>; ");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].address, "a@b.com");
  EXPECT_EQ(list[1].address, "c@d.com");
  EXPECT_EQ(list[2].name, "Silva, João");
  EXPECT_EQ(list[2].address, "j@e.com");
  EXPECT_EQ(list[3].name, "Ana");
  EXPECT_EQ(list[3].address, "ana@f.com");
  EXPECT_TRUE(ParseAddressList(" ; , ").empty());
}

TEST(MailFormatTest, AddressCheck) {
  struct Case {
    const char* address;
    bool valid;
  } cases[] = {
      {"cliente@example.com", true},
      {"nome.sobrenome+tag@mail.example.com.br", true},
      {"x@localhost", true},
      {"", false},
      {"semarroba.com", false},
      {"a@b@c.com", false},
      {"@example.com", false},
      {"cliente@", false},
      {"cli ente@example.com", false},
      {"cliente@example.com\r\nBcc: x@y.com", false},
      {"cliente@exa_mple.com", false},
      {"cliente@.example.com", false},
      {"cliente@example..com", false},
      {".cliente@example.com", false},
      {"cli<ente@example.com", false},
      {"joão@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidAddress(c.address), c.valid) << c.address;
}

TEST(MailFormatTest, MailboxQuotesOrEncodesTheDisplayName) {
  EXPECT_EQ(FormatMailbox({"", "a@b.com"}), "a@b.com");
  EXPECT_EQ(FormatMailbox({"Vendas \"Orvane\"", "a@b.com"}), "\"Vendas \\\"Orvane\\\"\" <a@b.com>");
  EXPECT_EQ(FormatMailbox({"João\r\n", "a@b.com"}), "=?UTF-8?B?Sm/Do28=?= <a@b.com>");
}

TEST(MailFormatTest, DateInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer; afterwards old only tells whether TZ was set
  // at all.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "<-03>3", 1);
  ::tzset();
  // In the POSIX form a positive 3 means three hours west of Greenwich, so 02:05:09 UTC on 2 July
  // is 23:05:09 on 1 July, which changes the weekday as well.
  const TDateTime utc = EncodeDateTime(2025, 7, 2, 2, 5, 9);
  EXPECT_EQ(FormatMailDate(utc), "Tue, 01 Jul 2025 23:05:09 -0300");
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace orv::email

// HTML bodies from templates: escaped values, one-pass filling, template files
// in UTF-8 or in the ERP's code page; and when an account's login would cross
// the network in clear.
#include "html_template.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "email_base.h"

namespace orv {
namespace {

TEST(HtmlTemplateTest, ValuesAreEscapedAndFilledOnce) {
  EXPECT_EQ(email::HtmlText("<b>Tom & \"Jerry's\"</b>"), "&lt;b&gt;Tom &amp; &quot;Jerry&#39;s&quot;&lt;/b&gt;");
  // The value of [NOME] is itself a placeholder, which tells one pass from key-by-key replacement:
  // replacing [NOME] first and [CIDADE] next would turn the leading result into Maringá.
  const email::HtmlPlaceholders values = {{"[NOME]", "[CIDADE]"}, {"[CIDADE]", "Maringá"}, {"[ENDEREÇO]", "Rua 1"}};
  // twice replaced; a value is not searched again; an unknown or open bracket stays
  EXPECT_EQ(email::FillPlaceholders("[NOME]/[CIDADE] [NOME] [X] [a [CIDADE] [ENDEREÇO] [", values),
            "[CIDADE]/Maringá [CIDADE] [X] [a Maringá Rua 1 [");
}

TEST(HtmlTemplateTest, TemplateFilesInUtf8OrInTheErpCodePage) {
  const std::string path = std::filesystem::temp_directory_path() / ("orv-tmpl-" + std::to_string(::getpid()));
  // The UTF-8 byte order mark is dropped. The byte E7 before an "o" is not valid UTF-8, so that
  // text is read by code page and comes out with a two-byte ç, its line end untouched.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xEF\xBB\xBF<p>Endereço</p>", "<p>Endereço</p>"},
      {"<p>Endere\xE7o</p>\r\n", "<p>Endereço</p>\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // it is loaded. Opening it again truncates what the previous case left.
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(email::LoadHtmlTemplate(path), c.text);
  }
  std::filesystem::remove(path);
  try {
    // The file was just removed, so the load has to throw, and the message has to name the path.
    email::LoadHtmlTemplate(path);
    FAIL() << "a missing template was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

TEST(HtmlTemplateTest, CredentialsInClearOnlyWithLoginWithoutEncryptionToAnotherMachine) {
  const struct {
    const char* host;
    bool login;
    TOrvSmtpEncryption encryption;
    bool inClear;
  } cases[] = {
      {"smtp.example.com", true, TOrvSmtpEncryption::ecNone, true},
      {"smtp.example.com", false, TOrvSmtpEncryption::ecNone, false},
      {"smtp.example.com", true, TOrvSmtpEncryption::ecSSL, false},
      {"smtp.example.com", true, TOrvSmtpEncryption::ecTLSv1_2, false},
      {"LOCALHOST", true, TOrvSmtpEncryption::ecNone, false},
      {"127.0.0.1", true, TOrvSmtpEncryption::ecNone, false},
      {"10.0.0.5", true, TOrvSmtpEncryption::ecNone, true},
  };
  for (const auto& c : cases) {
    TOrvEmailSmtpBase smtp;
    smtp.SetServerSmtp(c.host);
    smtp.SetAutenticado(c.login);
    smtp.SetCriptografia(c.encryption);
    EXPECT_EQ(smtp.IsCredenciaisSemCriptografia(), c.inClear) << c.host << " " << c.login;
  }
}

}  // namespace
}  // namespace orv

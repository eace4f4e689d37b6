/*
 * Checks company lists, store logos and mail documents read through one data-access object, and
 * the data-URI prefix built from a MIME type. One database environment is made from scripts and
 * rows before the suite's first test and shared by its tests, while each test gets a fresh
 * data-access object. The logo test also writes under the environment's application folder and
 * takes its picture away again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dao_adm_stores.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "http_mime_types.h"
#include "json_text.h"
#include "login_fixtures.h"

namespace orv {
namespace {

using test::DomainTestEnv;

const std::string kMail = R"(
insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL, DOCBAS_ID) values (1, 1, -1, 1, 5);
insert into DOCUMENTOS_BASE (DOCBAS_ID, DOCBAS_CONTEUDO) values (5, '<p>Ola</p>');
)";

class AdmStores : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::LoginFixtureScript() +
                                 test::ddl::Script({test::ddl::kCfgEmailsFilial, test::ddl::kDocumentosBase}) +
                                 test::LoginFixtureRows() + kMail,
                             false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }

  static DomainTestEnv* env_;
  TOrvDAOAdmStores dao;
};

DomainTestEnv* AdmStores::env_ = nullptr;

TEST_F(AdmStores, CompaniesOfTheCurrentUserByNumber) {
  dao.SetUserCurrentID(15);
  EXPECT_EQ(json::Write(json::Value(dao.Companies())),
            R"([{"codigo":1,"fantasia":"LOJA UM","cidadeUF":"MARINGA\/PR"},)"
            R"({"codigo":2,"fantasia":"LOJA DOIS","cidadeUF":"\/"},)"  // empty city and state
            R"({"codigo":3,"fantasia":"LOJA TRES","cidadeUF":""}])");  // a null city
  dao.SetUserCurrentID(18);
  EXPECT_TRUE(dao.Companies().empty());
}

TEST_F(AdmStores, LogoIsADataUriInLinesOf76OrEmptyWithoutItsFile) {
  EXPECT_EQ(TOrvDAOAdmStores::LogoFileName(25), env_->appFolder() + "images/stores/StoreLogo000025.jpg");
  EXPECT_EQ(dao.GetLogoBase64(25), "");

  std::filesystem::create_directories(env_->appFolder() + "images/stores");
  {
    // The inner block closes the stream, so all 100 bytes are on disk before the logo is read.
    std::ofstream out(TOrvDAOAdmStores::LogoFileName(25), std::ios::binary);
    out << std::string(100, '\xff');
  }
  const std::string logo = dao.GetLogoBase64(25);
  // Removed ahead of the ASSERTs, which leave the test at once on failure and would otherwise
  // leave the picture behind.
  std::filesystem::remove(TOrvDAOAdmStores::LogoFileName(25));
  const std::string prefix = "data:image/jpg;base64,";
  ASSERT_TRUE(logo.starts_with(prefix));
  const std::string body = logo.substr(prefix.size());
  // 100 bytes are 33 groups of three and one byte over, so 34 * 4 = 136 characters: a line of 76,
  // CR LF, then 60 with no line break after them.
  ASSERT_EQ(body.size(), 76u + 2u + 60u);
  EXPECT_EQ(body.substr(76, 2), "\r\n");
  EXPECT_EQ(body.substr(0, 4), "////");
  EXPECT_EQ(body.substr(134), "/w==");
}

TEST_F(AdmStores, DocBasMailIsTheBase64OfTheDocumentOrEmpty) {
  EXPECT_EQ(dao.GetDocBasMailB64(1, 1), "PHA+T2xhPC9wPg==");
  EXPECT_EQ(dao.GetDocBasMailB64(2, 1), "");
}

TEST(HttpMimeTypes, Base64PrefixOnly) { EXPECT_EQ(TORVHttpMimeTypes::Base64("image/jpg"), "data:image/jpg;base64,"); }

}  // namespace
}  // namespace orv

// The second postal-code lookup and the services' settings file, in-process
// against a loopback fake (the first lookup is tested through Apache).
#include "lib_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "http_test_server.h"

namespace orv {
namespace {

class LibServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = TOrvLibServicesSettings::Current();
    TOrvLibServicesSettings s;
    s.DevMediaUrl = fake_.baseUrl();
    s.DevMediaKey = SecretText("K3Y&=?");
    TOrvLibServicesSettings::SetCurrent(s);
  }
  void TearDown() override { TOrvLibServicesSettings::SetCurrent(saved_); }

  TOrvLibServicesSettings saved_;
  test::HttpTestServer fake_;
};

TEST_F(LibServicesTest, DevMediaSendsTheEncodedKeyAndFallsBackToItsOwnCity) {
  fake_.on("GET", "/api/cep/service/",
           test::FakeReply(200, R"({"logradouro":"rua a","bairro":"centro","cidade":"Maringá","uf":"pr",)"
                                R"("estado":"Paraná","codigomunicipio":"abc"})"));
  const auto a = TOrvLibServices::ZipCodeDevMedia(87013000);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->StreetName, "RUA A");
  EXPECT_EQ(a->Neighborhood, "CENTRO");
  EXPECT_EQ(a->ZipCode, 87013000);
  EXPECT_EQ(a->City->Id, -1);
  EXPECT_EQ(a->City->Description, "MARINGÁ");
  EXPECT_EQ(a->City->State->Id, -1);
  EXPECT_EQ(a->City->State->Initials, "PR");
  EXPECT_EQ(a->City->State->Description, "PARANÁ");
  ASSERT_EQ(fake_.requests().size(), 1u);
  EXPECT_EQ(fake_.requests()[0].query, "cep=87013000&chave=K3Y%26%3D%3F&formato=json");
}

TEST_F(LibServicesTest, DevMediaFailuresAnswerTheEmptyAddress) {
  fake_.on("GET", "/api/cep/service/", test::FakeReply(200, "<html>"));
  EXPECT_EQ(TOrvLibServices::ZipCodeDevMedia(1)->ToJSON(), TOrvModelPeopleAddress().ToJSON());
  // without a key nothing is asked
  auto s = TOrvLibServicesSettings::Current();
  s.DevMediaKey = SecretText();
  TOrvLibServicesSettings::SetCurrent(s);
  EXPECT_EQ(TOrvLibServices::ZipCodeDevMedia(1)->ToJSON(), TOrvModelPeopleAddress().ToJSON());
  EXPECT_EQ(fake_.requests().size(), 1u);
}

TEST(LibServicesSettingsTest, TheFileSetsWhatItNamesAndBadTimeOutsKeepTheirDefaults) {
  const auto file = std::filesystem::temp_directory_path() / "orv_lib_services_test.ini";
  std::ofstream(file) << "[CEP]\nViaCepUrl= http://127.0.0.1:9 \nDevMediaKey=ABC\nConnectTimeout=250\n"
                         "Timeout=-4\nCaFile=/etc/ca.pem\n";
  const auto s = TOrvLibServicesSettings::Load(file.string());
  std::filesystem::remove(file);
  EXPECT_EQ(s.ViaCepUrl, "http://127.0.0.1:9");
  EXPECT_EQ(s.DevMediaUrl, TOrvLibServicesSettings().DevMediaUrl);
  EXPECT_EQ(s.DevMediaKey.Reveal(), "ABC");
  EXPECT_EQ(s.ConnectTimeout, std::chrono::milliseconds(250));
  EXPECT_EQ(s.Timeout, TOrvLibServicesSettings().Timeout);
  EXPECT_EQ(s.CaFile, "/etc/ca.pem");
}

}  // namespace
}  // namespace orv

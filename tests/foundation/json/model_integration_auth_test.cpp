/*
 * Checks an integration settings object: its start values, what Clear resets, how it goes to and
 * from JSON, and how its secret fields are masked. Each test builds a fresh object, sets public
 * fields directly and then looks at the fields or at the JSON form. Two JSON forms are used:
 * AllFields goes through TOrvLibJSON and keeps empty values, while the object's own ToJsonObject
 * leaves empty text out.
 */
#include "model_integration_auth.h"

#include <gtest/gtest.h>

#include <sstream>

#include "json_text.h"
#include "lib_json.h"

namespace orv {
namespace {

// Every number, boolean and key of the JSON form, including empty ones.
json::Object AllFields(TOrvIntegrationAuth& auth) { return *TOrvLibJSON::ObjectToJsonObject(&auth); }

TEST(TOrvIntegrationAuthTest, ANewObjectIsAllZeroFalseOrEmpty) {
  TOrvIntegrationAuth auth;
  const json::Object o = AllFields(auth);
  // Empty fields count too, so the total depends on the set of fields and not on their values;
  // adding or removing a key must change it.
  EXPECT_EQ(o.size(), 46u);
  for (const json::Member& m : o) {
    if (m.value.IsNumber()) {
      // The written text is compared, so a fractional field at zero must also appear as plain 0.
      EXPECT_EQ(m.value.NumberText(), "0") << m.name;
    } else if (m.value.IsBool()) {
      EXPECT_FALSE(m.value.AsBool()) << m.name;
    }
  }
}

TEST(TOrvIntegrationAuthTest, ClearSetsTheDefaultsAndLeavesTheLoaderOnlyFields) {
  TOrvIntegrationAuth auth;
  // Values unlike both the start values and the defaults show whether Clear touched a field or
  // left it alone.
  auth.CompanyID = 4;
  auth.Active = true;
  auth.AccessToken = "tok";
  auth.Sleep = 500;
  auth.SyncStockMin = 3;
  auth.PathNfe = "/nfe";
  auth.SyncInvoices = true;
  auth.CodigoSegmento = 8;
  auth.CodigoLoja = "L1";
  auth.SyncInvoicStorageID = 6;
  auth.Clear();

  EXPECT_EQ(auth.CompanyID, std::int64_t{-1});
  // This field and the four below were not set above and start at 0, so -1 can come only from
  // Clear.
  EXPECT_EQ(auth.EnviromentID, -1);
  EXPECT_EQ(auth.DefaultPriceList, -1);
  EXPECT_EQ(auth.DefaultCategory, -1);
  EXPECT_EQ(auth.SyncProductStoreID, -1);
  EXPECT_EQ(auth.SyncInventoryStoreID, -1);
  EXPECT_FALSE(auth.Active);
  EXPECT_TRUE(auth.AccessToken.empty());
  EXPECT_EQ(auth.Sleep, 0);
  // left as they were
  EXPECT_EQ(auth.SyncStockMin, 3);
  EXPECT_EQ(auth.PathNfe, "/nfe");
  EXPECT_TRUE(auth.SyncInvoices);
  EXPECT_EQ(auth.CodigoSegmento, 8);
  EXPECT_EQ(auth.CodigoLoja, "L1");
  EXPECT_EQ(auth.SyncInvoicStorageID, 6);
}

TEST(TOrvIntegrationAuthTest, GetUrlJoinsWithNothingBetween) {
  TOrvIntegrationAuth auth;
  auth.BaseUrl = "https://loja.example.com/api";
  auth.ResourceURI = "products";
  // No slash is added, so one of the two parts has to bring it.
  EXPECT_EQ(auth.GetUrl(), "https://loja.example.com/apiproducts");
}

TEST(TOrvIntegrationAuthTest, KeysKeepTheFieldSpelling) {
  TOrvIntegrationAuth auth;
  const json::Object o = AllFields(auth);
  EXPECT_EQ(o.begin()->name, "companyID");
  // Keys are matched exactly; correcting a spelling such as enviromentID would rename the key for
  // whoever reads the JSON.
  for (const char* key : {"enviromentID", "environmentName", "syncInvoicStorageID", "baseURLImage", "resourceURI",
                          "syncTimeStart", "syncItemUrlImagem"})
    EXPECT_NE(o.Find(key), nullptr) << key;
}

TEST(TOrvIntegrationAuthTest, SecretsAreNeverShownInTheClear) {
  TOrvIntegrationAuth auth;
  auth.ConsumerKey = "ck_public";
  auth.ConsumerSecret = "cs_0123456789";
  auth.AccessToken = "at_0123456789";
  auth.RefreshToken = "rt_0123456789";
  std::ostringstream log;
  log << auth.ConsumerSecret << ' ' << auth.AccessToken << ' ' << auth.RefreshToken;
  for (const std::string& text : {auth.ToJSON(), TOrvLibJSON::ObjectToJsonString(&auth), log.str()}) {
    for (const char* secret : {"cs_0123456789", "at_0123456789", "rt_0123456789"})
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
  const json::Object o = auth.ToJsonObject();
  EXPECT_EQ(o.Find("consumerKey")->AsString(), "ck_public");
  EXPECT_EQ(o.Find("accessToken")->AsString(), "********");
  // Masking affects output only: the field still holds its 13 characters, while the JSON shows
  // eight asterisks.
  EXPECT_EQ(auth.AccessToken.Reveal(), "at_0123456789");

  // an empty secret has nothing to hide and is left out like any empty text
  auth.RefreshToken.clear();
  EXPECT_EQ(auth.ToJsonObject().Find("refreshToken"), nullptr);
}

TEST(TOrvIntegrationAuthTest, ReadsSettingsFromJson) {
  TOrvIntegrationAuth auth;
  auth.FromJSON(R"({"companyID":2,"accessToken":"at_x","syncTimeStart":0.25,"active":true})");
  EXPECT_EQ(auth.CompanyID, 2);
  EXPECT_EQ(auth.AccessToken.Reveal(), "at_x");
  // 0.25 is exact in binary, so plain equality works here.
  EXPECT_EQ(auth.SyncTimeStart, 0.25);
  EXPECT_TRUE(auth.Active);
}

}  // namespace
}  // namespace orv

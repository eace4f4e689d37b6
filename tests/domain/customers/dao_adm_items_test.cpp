#include "dao_adm_items.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue_fixtures.h"
#include "date_time.h"
#include "debug_files.h"
#include "domain_test_env.h"
#include "fixed_clock.h"
#include "json_text.h"

namespace orv {
namespace {

using test::DomainTestEnv;

const json::Value& DaoAdmItemsMember(const json::Object& o, std::string_view name) {
  const json::Value* v = o.Find(name);
  if (!v) throw std::runtime_error("no member " + std::string(name));
  return *v;
}

const json::Object& ItemOf(const json::Object& list, const std::string& code) {
  for (const auto& row : DaoAdmItemsMember(list, "data").AsArray())
    if (DaoAdmItemsMember(row.AsObject(), "mainCode").AsString() == code) return row.AsObject();
  throw std::runtime_error("no item " + code);
}

std::vector<std::string> DaoAdmItemsCodes(const json::Object& list) {
  std::vector<std::string> codes;
  for (const auto& row : DaoAdmItemsMember(list, "data").AsArray()) codes.push_back(DaoAdmItemsMember(row.AsObject(), "mainCode").AsString());
  return codes;
}

class ItemsDAO : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::CatalogueFixtureScript() + test::CatalogueSampleRows(), false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void TearDown() override { SetDebugFiles(false); }

  static std::unique_ptr<TOrvFilterCatalogs> Filter(std::int64_t skip = 0) {
    auto filter = std::make_unique<TOrvFilterCatalogs>();
    filter->RecsSkip = skip;
    return filter;
  }

  static DomainTestEnv* env_;
  test::FixedClock clock_{EncodeDateTime(2025, 3, 10, 14, 30, 0)};
  TOrvDAOAdmItems dao_;
};

DomainTestEnv* ItemsDAO::env_ = nullptr;

TEST_F(ItemsDAO, ListBuildsTheItemModelOfAFixtureProduct) {
  dao_.SetUserCurrentID(5);  // price tables 1 and 2
  const json::Object list = dao_.List(*Filter());
  EXPECT_EQ(DaoAdmItemsMember(list, "recordCount").Text(), "6");
  EXPECT_EQ(DaoAdmItemsCodes(list), (std::vector<std::string>{"C300", "A100", "F600", "O'BRIEN", "H800", "B200"}));

  const json::Object& a100 = ItemOf(list, "A100");
  EXPECT_EQ(DaoAdmItemsMember(a100, "id").Text(), "-1");
  EXPECT_EQ(a100.Find("barCode"), nullptr);
  EXPECT_TRUE(DaoAdmItemsMember(a100, "isImages").AsBool());
  // table 2 is at 0: only prices above 0
  EXPECT_EQ(json::Write(DaoAdmItemsMember(a100, "prices")),
            R"([{"priceList":{"id":1,"description":"VAREJO","updatePrice":true},"salePrice":99.9}])");
  std::vector<std::string> additions;
  for (const auto& a : DaoAdmItemsMember(a100, "addition").AsArray()) additions.push_back(json::Write(a));
  std::sort(additions.begin(), additions.end());
  EXPECT_EQ(additions, (std::vector<std::string>{
                           R"({"priceListId":1,"position":1,"priceAddition":10,"sKU":"A100-P"})",
                           R"({"priceListId":1,"position":7,"priceAddition":12.5,"sKU":"A100-GG"})",
                           R"({"priceListId":2,"position":0,"priceAddition":3,"sKU":"A100-"})",
                       }));

  const json::Object& base = DaoAdmItemsMember(a100, "itemBase").AsObject();
  EXPECT_EQ(DaoAdmItemsMember(base, "id").Text(), "-1");
  EXPECT_EQ(DaoAdmItemsMember(base, "description").AsString(), "CAMISA POLO");
  EXPECT_TRUE(DaoAdmItemsMember(base, "active").AsBool());
  EXPECT_EQ(json::Write(DaoAdmItemsMember(base, "itemType")), R"({"id":1,"initials":"PA","description":"Produto Acabado"})");
  EXPECT_EQ(json::Write(DaoAdmItemsMember(base, "brands")), R"([{"id":0,"description":"Default"}])");
  EXPECT_EQ(json::Write(DaoAdmItemsMember(base, "categories")),
            R"([{"id":5,"description":"CAMISAS","active":true,"categoryId":50,"parentID":0}])");
  EXPECT_EQ(json::Write(DaoAdmItemsMember(base, "unitMeasure")),
            R"({"id":-1,"initials":"UN","description":"UNIDADE","formatValue":{"id":1,"description":"Default",)"
            R"("mask":"0.###","decimal":3,"valueMin":-1,"valueMax":-1}})");
  const json::Array& sizes = DaoAdmItemsMember(base, "attributes").AsArray();
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(json::Write(sizes[2]), R"({"mainCode":"A100","barCode":"7890000000031","integrationCode":"A100-GG",)"
                                   R"("attributeID":1,"order":7,"attributeValue":"GG"})");
  const json::Object& collection = DaoAdmItemsMember(base, "collection").AsObject();
  EXPECT_EQ(DaoAdmItemsMember(collection, "id").Text(), "1");
  EXPECT_EQ(DaoAdmItemsMember(collection, "description").AsString(), "VERAO 2025");
  EXPECT_TRUE(DaoAdmItemsMember(collection, "active").AsBool());
  EXPECT_EQ(DaoAdmItemsMember(collection, "initialDate").AsString().substr(0, 10), "2024-10-01");
  EXPECT_EQ(base.Find("image144X144"), nullptr);  // no images asked for

  const json::Object& b200 = ItemOf(list, "B200");
  const json::Object& b200base = DaoAdmItemsMember(b200, "itemBase").AsObject();
  EXPECT_FALSE(DaoAdmItemsMember(b200base, "active").AsBool());  // a base reference
  EXPECT_EQ(json::Write(DaoAdmItemsMember(b200base, "brands")), R"([{"id":-1,"description":"ORVANE"}])");
  EXPECT_EQ(b200.Find("prices"), nullptr);
  EXPECT_FALSE(DaoAdmItemsMember(b200, "isImages").AsBool());
  EXPECT_EQ(b200base.Find("attributes"), nullptr);
}

TEST_F(ItemsDAO, ListPagesByTenFromRecsSkipWithPricesOfTheUsersTables) {
  const std::vector<std::string> all = {"C300", "A100", "F600", "O'BRIEN", "H800", "B200"};
  for (std::int64_t skip : {-1, 0}) EXPECT_EQ(DaoAdmItemsCodes(dao_.List(*Filter(skip))), all);
  EXPECT_EQ(DaoAdmItemsCodes(dao_.List(*Filter(4))), (std::vector<std::string>{"H800", "B200"}));
  EXPECT_EQ(DaoAdmItemsMember(dao_.List(*Filter(4)), "recordCount").Text(), "6");

  const auto pricesOf = [&](std::int64_t user) {
    dao_.SetUserCurrentID(user);
    return json::Write(DaoAdmItemsMember(ItemOf(dao_.List(*Filter()), "A100"), "prices"));
  };
  const std::string everyTable = pricesOf(-1);
  EXPECT_NE(everyTable.find(R"("id":3)"), std::string::npos);
  EXPECT_EQ(pricesOf(7), everyTable);  // no list
  EXPECT_EQ(pricesOf(6), everyTable);  // a stored list holding SQL text: nothing of it reaches the statement

  auto filter = Filter();
  filter->StandardImage = true;
  filter->IsImage = true;
  const json::Object list = dao_.List(*filter);
  for (const auto& row : DaoAdmItemsMember(list, "data").AsArray()) EXPECT_TRUE(DaoAdmItemsMember(row.AsObject(), "isImages").AsBool());
  EXPECT_EQ(DaoAdmItemsMember(DaoAdmItemsMember(ItemOf(list, "A100"), "itemBase").AsObject(), "image144X144").AsString(), "thumb-a100");
}

TEST_F(ItemsDAO, ImagesPhotoFirstThenActiveImagesInMimeBase64) {
  const json::Array images = dao_.Images("A100");
  ASSERT_EQ(images.size(), 2u);
  const std::string photo = DaoAdmItemsMember(images[0].AsObject(), "imageB64").AsString();
  EXPECT_EQ(photo.substr(0, 78).substr(76), "\r\n");  // lines of 76 characters
  EXPECT_EQ(photo.find("\r\n", 78), std::string::npos);
  EXPECT_EQ(photo.substr(0, 20), "UEhPVE8tT0YtQTEwMC1U");
  EXPECT_EQ(DaoAdmItemsMember(images[0].AsObject(), "order").Text(), "0");
  EXPECT_EQ(json::Write(images[1]), R"({"imageB64":"UE5HLU9ORQ==","order":1,"active":true})");

  EXPECT_EQ(json::Write(json::Value(dao_.Images("NOPE"))), R"([{"order":0,"active":true}])");
}

TEST_F(ItemsDAO, KindsUnitsCollectionsInactiveAndStock) {
  const json::Object kinds = dao_.ItemTypes();
  EXPECT_EQ(DaoAdmItemsMember(kinds, "recordCount").Text(), "7");
  const json::Array& k = DaoAdmItemsMember(kinds, "data").AsArray();
  EXPECT_EQ(json::Write(k[3]), R"({"id":4,"initials":"MP","description":"Materia-Prima"})");
  EXPECT_EQ(DaoAdmItemsMember(k[6].AsObject(), "description").AsString(), "Serviços");

  const json::Object units = dao_.UnitsOfMeasur();
  EXPECT_EQ(DaoAdmItemsMember(units, "recordCount").Text(), "2");
  EXPECT_EQ(DaoAdmItemsMember(DaoAdmItemsMember(units, "data").AsArray()[1].AsObject(), "initials").AsString(), "UN");

  EXPECT_EQ(json::Write(json::Value(dao_.ActiveColletions())), "[1,3]");

  auto filter = Filter();
  filter->DateUpdate = EncodeDate(2024, 1, 1);
  EXPECT_EQ(json::Write(dao_.Inactive(*filter)), R"({"recordCount":1,"data":["C300"]})");
  EXPECT_EQ(json::Write(dao_.Inactive(*Filter())), R"({"recordCount":0,"data":[]})");
  filter->DateUpdate = EncodeDate(2024, 5, 1);
  EXPECT_EQ(json::Write(dao_.Stock(*filter, 1)),
            R"({"recordCount":1,"data":[{"companyId":1,"mainCode":"A100","sku":"A100","stock":5}]})");
}

TEST_F(ItemsDAO, ItemsVariantsOfTheUsersBranchesAndTables) {
  dao_.SetUserCurrentID(5);
  EXPECT_TRUE(dao_.Items(1, 0).empty());
  const json::Array rows = dao_.Items(1, EncodeDate(2023, 1, 1));
  ASSERT_EQ(rows.size(), 1u);  // table 3 is not the user's, branch 2 neither
  EXPECT_EQ(json::Write(rows[0]),
            R"({"codigoSKU":"A100-P","codigoReferencia":"REF-A","descricaoItem":"CAMISA POLO","codigoCorItem":"0",)"
            R"("dataInclusaoItem":"2024-01-01T00:00:00.000Z","dataAlteracaoItem":"1899-12-30T00:00:00.000Z",)"
            R"("descricaoCorItem":"BRANCO","tamanhoItem":"P","saldoEstoqueFisico":2,"codigoEmpresa":1,)"
            R"("codigoTabelaPreco":1,"precoVendaItem":99.9})");
  EXPECT_TRUE(dao_.Items(2, EncodeDate(2023, 1, 1)).empty());
}

TEST_F(ItemsDAO, ListStockGivesSizesWithStockAndItsDebugFileOnlyWhenOn) {
  const std::filesystem::path file = env_->appFolder() + "Logs/_ListStock.json";
  const json::Array rows = dao_.ListStock(json::Object{});
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(json::Write(rows[0]),
            R"({"codigoItem":"A100","codigoEmpresa":0,"itemGrade":true,"descricaoItem":"CAMISA POLO","unItem":"UN",)"
            R"("saldoEstoqueFisico":12,"tamanhosItem":[{"Tam":"P","Est":5},{"Tam":"M","Est":7}]})");

  SetDebugFiles(true);
  json::Object filter;
  filter.Add("codigoGrupo", 12);
  filter.Add("codigoEmpresa", "1");
  const json::Array g700 = dao_.ListStock(filter);
  ASSERT_EQ(g700.size(), 1u);
  EXPECT_EQ(DaoAdmItemsMember(g700[0].AsObject(), "codigoEmpresa").Text(), "1");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), json::Write(json::Value(g700)));
}

TEST_F(ItemsDAO, SerialBarCodeTotals) {
  const auto total = [](const json::Array& answer) {
    return std::string(DaoAdmItemsMember(answer.at(0).AsObject(), "total_registros").Text());
  };
  const json::Array page1 = dao_.SerialBarCode(0, "", "", 0, 0);
  EXPECT_EQ(total(page1), "3");  // page 1 with fewer than 100 rows
  const json::Array& serials = DaoAdmItemsMember(page1[0].AsObject(), "serial").AsArray();
  ASSERT_EQ(serials.size(), 3u);
  EXPECT_EQ(json::Write(serials[0]),
            R"({"serial_id":"7891000000001001","codigo_barras":"7891000000001","codigo_produto":"A100",)"
            R"("descricao_produto":"CAMISA POLO","marca_produto":"LOJA CENTRO","codigo_grupo":5,)"
            R"("descricao_grupo":"CAMISAS","data_inicio_producao":"2025-02-10T00:00:00.000Z",)"
            R"("data_termino_producao":"2025-02-12T00:00:00.000Z","pontuacao":2.5})");
  EXPECT_EQ(total(dao_.SerialBarCode(0, "", "", 0, 2)), "1");
  EXPECT_EQ(total(dao_.SerialBarCode(0, "7891000000001002", "", 0, 2)), "3");  // the range's count
  EXPECT_EQ(total(dao_.SerialBarCode(0, "7891000000001002", "7891000000001002", 0, 1)), "1");
}

TEST_F(ItemsDAO, ValidateMessages) {
  const std::string inactive = "Item \"%s\" Inativo e/ou Bloqueado!";
  const struct {
    const char* product;
    std::int32_t position;
    const char* sku;
    bool valid;
    std::string message;
  } cases[] = {
      {"A100", 0, "", true, ""},
      {"A100", 999, "", true, ""},
      {"A100", 1, "A100P", true, ""},
      {"A100", 7, "", false, "O Tamanho \"GG\" da Referência \"A100\" está Inativa! Remover e/ou Alterar Do Pedido"},
      // a size the grid does not name is named by its position, or by the SKU sent
      {"A100", 3, "", false,
       "O Tamanho \"posição 03\" da Referência \"A100\" está Inativa! Remover e/ou Alterar Do Pedido"},
      {"A100", 2, "ZZZ", false, "O Tamanho \"ZZZ\" da Referência \"A100\" está Inativa! Remover e/ou Alterar Do Pedido"},
      {"C300", 0, "", false, inactive},
      {"F600", 0, "", false, inactive},  // kept from the apps
      {"NOPE", 0, "", false, inactive},
      {"B200", 0, "", false, "Item \"%s\" Definido como \"Referência Base\"!"},
      {"H800", 0, "", false, "Item \"%s\" - Falta 100% do fio %s"},
      {"E500", 0, "", true, ""},  // not the app's collection, but synced
      {"G700", 0, "", false, "Item \"%s\" Não Disponível e/ou Coleção Inativa"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.product) + " at " + std::to_string(c.position));
    std::string message = "old";
    EXPECT_EQ(dao_.Validate(c.product, c.position, c.sku, message), c.valid);
    EXPECT_EQ(message, c.message);
  }
  std::string message;
  dao_.Validate("H800", 0, "", message);
  EXPECT_EQ(TOrvDAOAdmItems::ItemMessageFor(message, "H800%s"), "Item \"H800%s\" - Falta 100% do fio %s");
  EXPECT_EQ(TOrvDAOAdmItems::ItemMessageFor("O Tamanho \"%s\"", "X"), "O Tamanho \"%s\"");
}

}  // namespace
}  // namespace orv

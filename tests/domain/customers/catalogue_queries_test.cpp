#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue_fixtures.h"
#include "database_manager.h"
#include "date_time.h"
#include "debug_files.h"
#include "dml_integracao_produtos.h"
#include "domain_test_env.h"
#include "qry_catalog_grids.h"
#include "qry_item_details.h"
#include "qry_item_lookups.h"
#include "qry_item_stock.h"
#include "qry_items.h"
#include "sql_text.h"

namespace orv {
namespace {

using test::DomainTestEnv;
using Codes = std::vector<std::string>;

class CatalogueQueries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    env_ = new DomainTestEnv(test::CatalogueFixtureScript() + test::CatalogueSampleRows(), false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  void SetUp() override { conn_ = TOrvDatabaseManager::NewConnectionMain(); }
  void TearDown() override { SetDebugFiles(false); }

  template <class Q>
  std::unique_ptr<Q> query() {
    return TOrvDBQueryBase::Create<Q>(*conn_);
  }

  // Opens the query and collects one text per row; a refused statement fails.
  template <class Q, class Get>
  static std::vector<std::string> Rows(Q& q, Get get) {
    q.Open();
    EXPECT_TRUE(q.DataSet().Active()) << q.MessageResult();
    std::vector<std::string> rows;
    if (q.DataSet().Active()) q.Next([&] { rows.push_back(get(q)); });
    return rows;
  }

  static bool HasLine(TOrvDBQueryBase& q, const std::string& line) {
    return std::find(q.SQL().begin(), q.SQL().end(), line) != q.SQL().end();
  }

  static DomainTestEnv* env_;
  std::unique_ptr<TOrvConnection> conn_;
};

DomainTestEnv* CatalogueQueries::env_ = nullptr;

struct ItemsCase {
  const char* what;
  void (*set)(TOrvQryItems&, TOrvQryItemsCount&);
  Codes expected;  // in the catalogue's order
  bool countMatches = true;  // the counting twin has no queue join
};

void BothTo(TOrvQryItems& q, TOrvAdmProdutoAtivo s) { q.ProdutoSituacao = s; }
void BothTo(TOrvQryItemsCount& q, TOrvAdmProdutoAtivo s) { q.SetPRODUTO_ATIVO(s); }

void Active(TOrvQryItems& q, TOrvQryItemsCount& c) {
  BothTo(q, TOrvAdmProdutoAtivo::prAtivo);
  BothTo(c, TOrvAdmProdutoAtivo::prAtivo);
}
void All(TOrvQryItems& q, TOrvQryItemsCount& c) {
  BothTo(q, TOrvAdmProdutoAtivo::prTodos);
  BothTo(c, TOrvAdmProdutoAtivo::prTodos);
}
void Integration(TOrvQryItems& q, TOrvQryItemsCount& c) {
  for (TOrvDBQueryBase* b : {static_cast<TOrvDBQueryBase*>(&q), static_cast<TOrvDBQueryBase*>(&c)}) {
    b->SetIntegrRestCompanyID(1);
    b->SetIntegrRestEnvironmentID(2);
  }
}
void Since(TOrvQryItems& q, TOrvQryItemsCount& c, TDateTime date) {
  q.SetDATA_UPDATE(date);
  c.SetDATA_UPDATE(date);
}
void Sku(TOrvQryItems& q, TOrvQryItemsCount& c, const char* sku) {
  q.SKUCode = sku;
  c.SKUCode = sku;
}
void StoreUser(TOrvQryItems& q, TOrvQryItemsCount& c, std::int64_t user) {
  q.IsValidStoreUser = c.IsValidStoreUser = true;
  q.SetUserID(user);
  c.SetUserID(user);
}

TEST_F(CatalogueQueries, ItemsModesSelectTheirProductsAndTheCountAgrees) {
  const Codes active = {"A100", "F600", "O'BRIEN", "H800", "B200"};
  const Codes all = {"C300", "A100", "F600", "O'BRIEN", "H800", "B200"};
  const ItemsCase cases[] = {
      {"default: active PA/RV of the app's collections", Active, active},
      {"all", All, all},
      {"inactive selects like all",
       [](TOrvQryItems& q, TOrvQryItemsCount& c) {
         BothTo(q, TOrvAdmProdutoAtivo::prInativo);
         BothTo(c, TOrvAdmProdutoAtivo::prInativo);
       },
       all},
      {"a date below one day adds nothing", [](auto& q, auto& c) { Active(q, c), Since(q, c, 0.5); }, active},
      {"changed since 15/06/2024", [](auto& q, auto& c) { All(q, c), Since(q, c, EncodeDate(2024, 6, 15)); },
       {"C300"}},
      {"changed since 01/06/2024, active", [](auto& q, auto& c) { Active(q, c), Since(q, c, EncodeDate(2024, 6, 1)); },
       {"A100"}},
      {"SKU skips type, flag and collection", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "E500"); }, {"E500"}},
      {"SKU of an inactive product", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "C300"); }, {"C300"}},
      {"SKU with a quote", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "O'BRIEN"); }, {"O'BRIEN"}},
      {"SKU of blanks is none", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "  "); }, active},
      {"SKU holding SQL finds nothing", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "x' or '1'='1"); }, {}},
      {"SKU of a MP product", [](auto& q, auto& c) { Active(q, c), Sku(q, c, "D400"); }, {"D400"}},
      {"sync: flagged products of the integration, active or not",
       [](auto& q, auto& c) {
         All(q, c), Integration(q, c);
         q.IsSyncProduct = c.IsSyncProduct = true;
       },
       {"E500"}},
      {"queue: the integration's queued products, never by date",
       [](auto& q, auto& c) {
         Active(q, c), Integration(q, c), Since(q, c, EncodeDate(2030, 1, 1));
         q.IsProductQueue = c.IsProductQueue = true;
       },
       {"A100"},
       false},
      {"store user of branch 2", [](auto& q, auto& c) { Active(q, c), StoreUser(q, c, 6); }, {"F600"}},
      {"store user of branch 1", [](auto& q, auto& c) { Active(q, c), StoreUser(q, c, 5); },
       {"A100", "O'BRIEN", "H800", "B200"}},
      {"store user restricts a SKU too", [](auto& q, auto& c) { Active(q, c), StoreUser(q, c, 5), Sku(q, c, "F600"); },
       {}},
      {"collections of branch 2",
       [](auto& q, auto& c) {
         Active(q, c);
         q.CollectionStoreID = 2;
         c.CollectionStoreID = 2;
       },
       {"F600"}},
      {"base references only",
       [](auto& q, auto& c) {
         Active(q, c);
         q.OnlyRefBase = c.OnlyRefBase = true;
       },
       {"B200"}},
  };
  for (const ItemsCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto items = query<TOrvQryItems>();
    auto count = query<TOrvQryItemsCount>();
    c.set(*items, *count);
    EXPECT_EQ(Rows(*items, [](auto& q) { return q.GetCODIGO_PRODUTO(); }), c.expected);
    if (!c.countMatches) continue;
    count->Open();
    ASSERT_TRUE(count->DataSet().Active()) << count->MessageResult();
    EXPECT_EQ(count->GetCOUNT(), static_cast<std::int32_t>(c.expected.size()));
  }
}

TEST_F(CatalogueQueries, ItemsRowCarriesTheProductsColumns) {
  auto q = query<TOrvQryItems>();
  q->ProdutoSituacao = TOrvAdmProdutoAtivo::prTodos;
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  bool seenA = false, seenB = false, seenF = false;
  q->Next([&] {
    const std::string code = q->GetCODIGO_PRODUTO();
    if (code == "A100") {
      seenA = true;
      EXPECT_EQ(q->GetATIVO(), "S");
      EXPECT_EQ(q->GetTIPO_CODIGO(), 1);
      EXPECT_EQ(q->GetTIPO_DESCR(), "Produto Acabado");
      EXPECT_EQ(q->GetCODIGO_UNI_MED(), "UN");
      EXPECT_EQ(q->GetDESCRICAO_UNI_MED(), "UNIDADE");
      EXPECT_EQ(q->GetDESCRICAO_GRUPO(), "CAMISAS");
      EXPECT_EQ(q->GetGRUPO(), 50);
      EXPECT_EQ(q->GetCATEGORY_ID(), 500);
      EXPECT_EQ(q->GetCODIGO_BARRAS(), "A100");  // no plain bar code row
      EXPECT_EQ(q->GetCODIGO_GRADE(), 10);
      EXPECT_EQ(q->GetESTOQUE_GRADE(), "S");
      EXPECT_EQ(q->GetORIGEM_CST_ICMS(), "1");
      EXPECT_EQ(q->GetFILIAL_FANTASIA(), "LOJA CENTRO");
      EXPECT_DOUBLE_EQ(q->GetPONTUACAO(), 2.5);
      EXPECT_EQ(q->GetFOTO(), "FOTO96");
      EXPECT_EQ(q->GetIMAGEM144X144(), "thumb-a100");
      EXPECT_EQ(q->GetDATA_INICIO_COLECAO(), EncodeDate(2024, 10, 1));
    } else if (code == "B200") {
      seenB = true;
      EXPECT_EQ(q->GetATIVO(), "N");  // a base reference
      EXPECT_EQ(q->GetPRODUTO_ATIVO(), "S");
      EXPECT_EQ(q->GetCODIGO_BARRAS(), "7891111111111");
      EXPECT_EQ(q->GetMARCA(), "ORVANE");
      EXPECT_EQ(q->GetTIPO_DESCR(), "Produto Revenda");
    } else if (code == "F600") {
      seenF = true;
      EXPECT_EQ(q->GetATIVO(), "N");  // kept from the apps
      EXPECT_TRUE(q->GetNAO_ENVIAR_APPS());
      EXPECT_EQ(q->GetPRODUTO_ATIVO(), "S");
    }
  });
  EXPECT_TRUE(seenA && seenB && seenF);
}

TEST_F(CatalogueQueries, WithoutPhotosThumbnailIsAnEmptyText) {
  auto q = query<TOrvQryItems>();
  q->SKUCode = "A100";
  q->IsPhoto = false;
  ASSERT_TRUE(q->Open()) << q->MessageResult();
  EXPECT_EQ(q->GetIMAGEM144X144(), "");
  EXPECT_FALSE(q->Fields(60).IsNull());  // a text, not null
  EXPECT_EQ(q->GetFOTO(), "");
  EXPECT_TRUE(q->Fields(32).IsNull());
}

TEST_F(CatalogueQueries, StatementFilesOnlyWithDebugFilesIntoLogsForTheOwner) {
  const std::filesystem::path logs = env_->appFolder() + "Logs";
  const auto items = logs / "_OrvQryItems-1.sql";
  const auto count = logs / "_OrvQryItemsCount0.sql";
  const auto serial = logs / "TOrvQrySerialBarCodeCount.sql";
  std::filesystem::remove(items);
  query<TOrvQryItems>()->Open();
  query<TOrvQryItemsCount>()->Open();
  query<TOrvQrySerialBarCodeCount>()->Open();
  EXPECT_FALSE(std::filesystem::exists(items));
  EXPECT_FALSE(std::filesystem::exists(count));
  EXPECT_FALSE(std::filesystem::exists(serial));

  SetDebugFiles(true);
  auto q = query<TOrvQryItems>();
  q->Open();
  query<TOrvQryItemsCount>()->Open();
  query<TOrvQrySerialBarCodeCount>()->Open();
  for (const auto& f : {items, count, serial}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  EXPECT_EQ(std::filesystem::file_size(items), JoinSqlLines(q->SQL()).size());
}

TEST_F(CatalogueQueries, PriceListsFromStoredTextKeepOnlyNumbers) {
  const struct {
    const char* list;
    std::vector<std::string> tables;
  } cases[] = {
      {"", {"1", "2", "3"}},
      {"3,1", {"1", "3"}},
      {"1) or (1=1", {"1", "2", "3"}},  // nothing left: no condition
      {"2) union select CODIGO, NOME, 1 from TABELA --, 3", {"3"}},
      {"x", {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto prices = query<TOrvQryItemsPrices>();
    prices->SetPRODUTO("A100");
    prices->SetLISTA_TABELAS(c.list);
    EXPECT_EQ(Rows(*prices, [](auto& q) { return std::to_string(q.GetCODIGO_TABELA()); }), c.tables);
    auto names = query<TOrvQryPriceList>();
    names->SetCODIGO_LIST(c.list);
    EXPECT_EQ(Rows(*names, [](auto& q) { return std::to_string(q.GetCODIGO_TABELA()); }), c.tables);
  }
}

TEST_F(CatalogueQueries, ItemLookupsAnswerTheirQuestion) {
  auto byCode = query<TOrvQryItemByCodeMain>();
  byCode->SetCODIGO_PRODUTO("  ");
  EXPECT_FALSE(byCode->Open());
  byCode->SetCODIGO_PRODUTO("A100");
  ASSERT_TRUE(byCode->Open());
  EXPECT_EQ(byCode->GetGRADE(), 10);
  EXPECT_EQ(byCode->GetUNIDADE(), "UN");

  auto bar = query<TOrvQryItemByBarCode>();
  bar->SetCODIGOBARRAS(" 7890000000031 ");
  ASSERT_TRUE(bar->Open());
  EXPECT_EQ(bar->GetPRODUTO(), "A100");
  EXPECT_EQ(bar->GetCODIGO_GRADE(), 10);
  EXPECT_EQ(bar->GetPOSICAO_GRADE(), 7);
  EXPECT_EQ(bar->GetTAMANHO_GRADE(), "GG");
  bar->SetCODIGOBARRAS("");
  EXPECT_FALSE(bar->Open());
  EXPECT_TRUE(HasLine(*bar, "where CB.CODIGOBARRAS = ''"));

  auto sku = query<TOrvQryAttributePositionBySKU>();
  sku->SetSKU("A100-M");
  ASSERT_TRUE(sku->Open());
  EXPECT_EQ(sku->GetGRADE(), 2);

  auto additions = query<TOrvQryGridTableAddition>();
  additions->SetCODIGO_GRADE(10);
  Codes positions = Rows(*additions, [](auto& q) { return q.GetPOSICAO() + "=" + q.GetTAMANHO(); });
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(positions, (Codes{"GD01=P", "GD07=GG", "XX="}));

  auto sizes = query<TOrvQryItemAttributesValues>();
  sizes->SetCODIGO_PRODUTO("B200");
  EXPECT_EQ(Rows(*sizes, [](auto& q) { return q.GetCODIGO_GERADO(); }), Codes{});
  sizes->SetCODIGO_PRODUTO("A100");  // the same object, another product
  EXPECT_EQ(Rows(*sizes, [](auto& q) { return std::to_string(q.GetPOSICAO()) + ":" + q.GetCODIGO_GERADO(); }),
            (Codes{"1:A100-P", "2:A100-M", "7:A100-GG"}));

  auto images = query<TOrvQryItemWithImages>();
  images->SetCODIGO_PRODUTO("NOPE");
  EXPECT_FALSE(images->Open());
  EXPECT_EQ(images->GetCOUNT_IMAGENS(), 0);
  EXPECT_EQ(images->GetIMAGEM(), "");
  images->SetCODIGO_PRODUTO(" A100 ");
  ASSERT_TRUE(images->Open());
  EXPECT_EQ(images->GetCOUNT_IMAGENS(), 1);
  EXPECT_EQ(images->GetIMAGEM().substr(0, 14), "PHOTO-OF-A100-");

  auto units = query<TOrvQryUnitsOfMeasurement>();
  EXPECT_EQ(Rows(*units, [](auto& q) { return q.GetCODIGO_UNI_MED(); }), (Codes{"KG", "UN"}));
  auto collections = query<TOrvQryActiveCollections>();
  EXPECT_EQ(Rows(*collections, [](auto& q) { return std::to_string(q.GetCODIGO()); }), (Codes{"1", "3"}));
}

TEST_F(CatalogueQueries, ValidateReadsWarningsOnlyOnTheirDays) {
  const struct {
    const char* product;
    TDateTime day;
    const char* expected;  // ATIVO|REFERENCIA_BASE|BLOQUEAR|OBS|ORVREP|SINCRONIZAR
  } cases[] = {
      {"H800", EncodeDate(2025, 3, 10), "S|N|1|Falta 100% do fio %s|1|N"},
      {"H800", EncodeDate(2025, 4, 1), "S|N|0||1|N"},
      {"F600", EncodeDate(2025, 3, 10), "N|N|0||1|N"},
      {"E500", EncodeDate(2025, 3, 10), "S|N|0||0|S"},
      {"B200", EncodeDate(2025, 3, 10), "S|S|0||1|N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    auto q = query<TOrvQryItemValidate>();
    q->SetCODIGO_PRODUTO(c.product);
    q->SetDATA_ATUAL(c.day);
    ASSERT_TRUE(q->Open()) << q->MessageResult();
    EXPECT_EQ(q->GetATIVO() + "|" + q->GetREFERENCIA_BASE() + "|" + std::to_string(q->GetPRODUTO_AVISO_BLOQUEAR()) +
                  "|" + q->GetPRODUTO_AVISO_OBS() + "|" + std::to_string(q->GetCOLECAO_ORVREP()) + "|" +
                  q->GetPRODUTO_SINCRONIZAR(),
              c.expected);
  }
}

TEST_F(CatalogueQueries, StockListSumsOverBranchesAndFiltersTheGroupInsideTheJoin) {
  auto q = query<TOrvQryItemsStockList>();
  std::vector<std::string> rows = Rows(*q, [](auto& r) {
    return r.GetPRODUTO() + "@" + std::to_string(r.GetFILIAL_COD()) + " " + std::to_string(int(r.GetESTOQUE_ATUAL())) +
           " " + TrimText(r.GetGRADE(1)) + "=" + std::to_string(int(r.GetESGD(1))) + " " + TrimText(r.GetGRADE(2)) +
           "=" + std::to_string(int(r.GetESGD(2)));
  });
  EXPECT_EQ(rows, (Codes{"A100@0 12 P=5 M=7", "G700@0 4 38=1 M=3"}));
  EXPECT_TRUE(HasLine(*q, "and EST.FILIAL_COD between 1 and 999999999"));

  q->SetCODIGO_FILIAL(2);
  EXPECT_EQ(Rows(*q, [](auto& r) { return r.GetPRODUTO() + "@" + std::to_string(int(r.GetESGD(1))); }),
            Codes{"A100@3"});

  q->SetCODIGO_FILIAL(0);
  q->SetCODIGO_GRUPO(12);
  EXPECT_EQ(Rows(*q, [](auto& r) { return r.GetPRODUTO(); }), Codes{"G700"});
  const auto& sql = q->SQL();
  const auto group = std::find(sql.begin(), sql.end(), std::string(26, ' ') + "PR.GRUPO = 12)");
  const auto where = std::find(sql.begin(), sql.end(), "where EST.EST_ATUAL > 0");
  EXPECT_TRUE(group != sql.end() && group < where);

  q->SetCODIGO_GRUPO(0);
  q->SetREFERENCIA_PRODUTO("   ");
  q->SetCODIGO_PRODUTO("A100");
  EXPECT_EQ(Rows(*q, [](auto& r) { return r.GetPRODUTO(); }), Codes{"A100"});
  EXPECT_EQ(std::count_if(sql.begin(), sql.end(), [](const std::string& l) { return l.find("REFERENCIA") != l.npos; }),
            0);
}

TEST_F(CatalogueQueries, SerialsByLotRangeAndEquality) {
  const Codes all = {"7891000000001001", "7891000000001002", "7891000000002001"};
  const struct {
    const char* what;
    std::int32_t lot;
    const char* first;
    const char* last;
    Codes serials;
    std::int32_t count;  // the count has no product join: B200's serial counts there
    const char* line;    // the serial condition, or "" for none
  } cases[] = {
      {"everything", 0, "0", "", all, 4, ""},
      {"from a serial up to the highest", 0, "7891000000001002", "", {"7891000000001002", "7891000000002001"}, 3,
       "and ES.CODIGO between '7891000000001002' and '99999999999999999999999'"},
      {"a 0 end is the highest too", 0, "7891000000001002", "0", {"7891000000001002", "7891000000002001"}, 3,
       "and ES.CODIGO between '7891000000001002' and '99999999999999999999999'"},
      {"the same serial is an equality", 0, "7891000000001002", " 7891000000001002 ", {"7891000000001002"}, 1,
       "and ES.CODIGO = '7891000000001002'"},
      {"from lot 4", 4, "", "", {"7891000000002001"}, 1, ""},
      {"a serial holding SQL stays a text", 0, "1' or '1'='1", "", all, 4,
       "and ES.CODIGO between '1'' or ''1''=''1' and '99999999999999999999999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto q = query<TOrvQrySerialBarCode>();
    q->SetLoteInicial(c.lot);
    q->SetSerialInicial(c.first);
    q->SetSerialFinal(c.last);
    EXPECT_EQ(Rows(*q, [](auto& r) { return r.GetSERIAL_ID(); }), c.serials);
    if (TrimText(c.last).empty() || TrimText(c.last) == "0") {
      EXPECT_EQ(q->SerialFinal(), "99999999999999999999999");
    }
    if (*c.line) {
      EXPECT_TRUE(HasLine(*q, c.line));
    }

    auto count = query<TOrvQrySerialBarCodeCount>();
    count->SetLoteInicial(c.lot);
    count->SetSerialInicial(c.first);
    count->SetSerialFinal(c.last);
    count->Open();
    EXPECT_EQ(count->GetCOUNT(), c.count);
  }
  auto q = query<TOrvQrySerialBarCode>();
  q->SetSerialInicial("7891000000001001");
  q->SetSerialFinal("7891000000001001");
  ASSERT_TRUE(q->Open());
  EXPECT_EQ(q->GetCODIGO_BARRAS(), "7891000000001");
  EXPECT_EQ(q->GetMARCA_PRODUTO(), "LOJA CENTRO");
  EXPECT_EQ(q->GetDESCR_GRUPO_PRODUTO(), "CAMISAS");
  EXPECT_EQ(q->GetDATA_INICIO_PRODUTO(), EncodeDate(2025, 2, 10));
}

TEST_F(CatalogueQueries, VariantsInactiveAndStockWithADateOfZeroSelectNothing) {
  auto variants = query<TOrvQryCatalogVariantSimple>();
  variants->SetUserID(5);
  EXPECT_EQ(Rows(*variants, [](auto& r) { return r.GetCODIGO_SKU(); }), Codes{});
  variants->SetI_DATA_ATUALIZA(EncodeDate(2025, 1, 1));
  variants->SetTabelas("3; delete from TABELA");  // nothing left of it: every table
  EXPECT_EQ(Rows(*variants, [](auto& r) { return r.GetCODIGO_SKU() + "/" + std::to_string(r.GetTABELA_PRECO()); }),
            Codes{"A100-P/3"});  // updated after the date, in branch 1 of user 5

  auto inactive = query<TOrvQryItemsInactive>();
  EXPECT_EQ(Rows(*inactive, [](auto& r) { return r.GetCODIGO_PRODUTO(); }), Codes{});
  inactive->SetDATE_UPDATE(EncodeDate(2024, 1, 1));
  EXPECT_EQ(Rows(*inactive, [](auto& r) { return r.GetCODIGO_PRODUTO(); }), Codes{"C300"});
  auto inactiveCount = query<TOrvQryItemsInactiveCount>();
  inactiveCount->Open();
  EXPECT_EQ(inactiveCount->GetCOUNT(), 0);

  auto stock = query<TOrvQryItemsStock>();
  stock->SetFILIAL(1);
  EXPECT_EQ(Rows(*stock, [](auto& r) { return r.GetSKU(); }), Codes{});
  stock->SetDATE_UPDATE(EncodeDate(2024, 5, 1));
  EXPECT_EQ(Rows(*stock, [](auto& r) { return r.GetPRODUTO() + "=" + std::to_string(int(r.GetESTOQUE())); }),
            Codes{"A100=5"});
  auto stockCount = query<TOrvQryItemsStockCount>();
  stockCount->SetFILIAL(1);
  stockCount->SetDATE_UPDATE(EncodeDate(2024, 5, 1));
  stockCount->Open();
  EXPECT_EQ(stockCount->GetCOUNT(), 1);
}

TEST_F(CatalogueQueries, DetailsAndDimensions) {
  auto items = query<TOrvQryItemDetailsItem>();
  items->SetCODIGO_DETALHE(1);
  EXPECT_EQ(Rows(*items, [](auto& r) { return r.GetDESCRICAO_ITEM(); }), (Codes{"MANGA", "CORPO"}));
  items->SetTIPO_ITEM(2);
  EXPECT_EQ(Rows(*items, [](auto& r) { return r.GetDESCRICAO_ITEM(); }), Codes{});

  auto values = query<TOrvQryItemDetailsValues>();
  values->SetCODIGO_PRODUTO("A100");
  values->SetCODIGO_DETALHE(1);
  values->SetITEM(1);
  std::vector<std::string> rows =
      Rows(*values, [](auto& r) { return std::to_string(r.GetTAMANHO()) + "=" + r.GetTAMANHO_GRADE(); });
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (Codes{"1=P", "7=GG"}));
  values->SetITEM(2);  // measured for G700 only
  EXPECT_EQ(Rows(*values, [](auto& r) { return r.GetDESCRICAO_ITEM() + ":" + r.GetPRODUTO(); }), Codes{"CORPO:"});

  auto dims = query<TOrvQryItemDimensions>();
  dims->SetCODIGO_PRODUTO("A100");
  EXPECT_EQ(Rows(*dims, [](auto& r) { return r.GetDESCRICAO_DETALHE(); }), Codes{"COMPRIMENTO"});
  dims->SetCODIGO_PRODUTO("G700");  // minimum 0 only
  EXPECT_EQ(Rows(*dims, [](auto& r) { return r.GetDESCRICAO_DETALHE(); }), Codes{});

  auto position = query<TOrvQryItemDimensionsPosition>();
  position->SetCODIGO_PRODUTO("A100");
  position->SetCODIGO_DETALHE(1);
  position->SetPOSICAO_GRADE(7);
  EXPECT_EQ(Rows(*position, [](auto& r) { return r.GetDESCRICAO_ITEM() + ":" + std::to_string(int(r.GetMEDIDA_MAXIMA())); }),
            (Codes{"MANGA:13", "CORPO:0"}));
  position->SetCODIGO_PRODUTO(" ");
  EXPECT_EQ(Rows(*position, [](auto& r) { return r.GetPRODUTO(); }), (Codes{"", ""}));
}

TEST_F(CatalogueQueries, GridsSizesAndCategories) {
  auto grids = query<TOrvQryCatalogAttributes>();
  EXPECT_EQ(Rows(*grids, [](auto& r) { return std::to_string(r.GetCODIGO_GRADE()) + ":" + r.GetGRADE(7) + ":" +
                                              r.GetGRADE(30); }),
            (Codes{"10:GG:", "11::"}));
  grids->SetDATA_UPDATE(EncodeDate(2024, 4, 1));  // 10 by its creation, 11 by its export
  EXPECT_EQ(Rows(*grids, [](auto& r) { return std::to_string(r.GetCODIGO_GRADE()); }), (Codes{"10", "11"}));
  grids->SetDATA_UPDATE(EncodeDate(2024, 7, 1));
  EXPECT_EQ(Rows(*grids, [](auto& r) { return std::to_string(r.GetCODIGO_GRADE()); }), Codes{"11"});

  auto sizes = query<TOrvQryGradeTamahos>();
  std::vector<std::string> all =
      Rows(*sizes, [](auto& r) { return std::to_string(r.GetGRADE()) + "/" + std::to_string(r.GetPOSICAO()) + "/" +
                                        TrimText(r.GetTAMANHO()); });
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (Codes{"-1/-1/38", "-1/-1/GG", "-1/-1/M", "-1/-1/P"}));
  EXPECT_TRUE(HasLine(*sizes, "from P_GRADE_TAMANHOS(-1) PGT"));
  sizes->SetGRADE(11);
  EXPECT_EQ(Rows(*sizes, [](auto& r) { return std::to_string(r.GetPOSICAO()) + "/" + TrimText(r.GetTAMANHO()); }),
            (Codes{"1/38", "2/M"}));

  auto categories = query<TOrvQryCategories>();
  EXPECT_EQ(Rows(*categories, [](auto& r) { return r.GetDESCRICAO_GRUPO(); }),
            (Codes{"CAMISAS", "ACESSORIOS", "BERMUDAS"}));
  categories->SetLISTAR_APPS(true);
  EXPECT_EQ(Rows(*categories, [](auto& r) { return r.GetDESCRICAO_GRUPO() + "|" + r.GetGRAUCD() + "|" +
                                                   r.GetDESCRICAO_GRUPO_PAI(); }),
            (Codes{"ACESSORIOS||", "CAMISAS|1.01|VESTUARIO"}));
  categories->SetLISTAR_APPS(false);
  categories->SetDATA_UPDATE(EncodeDate(2024, 7, 1));
  EXPECT_EQ(Rows(*categories, [](auto& r) { return std::to_string(r.GetCODIGO_GRUPO()); }), Codes{"12"});
}

TEST(IntegrationProductLink, SkuKeyIsCutTo100Characters) {
  TOrvDMLIntegracaoProdutosValues v;
  v.SetSKU(std::string(97, 'A') + "   " + std::string(20, 'B'));
  EXPECT_EQ(v.SKU(), std::string(97, 'A'));
  v.SetSKU(std::string(120, 'C'));
  EXPECT_EQ(v.SKU(), std::string(100, 'C'));
}

}  // namespace
}  // namespace orv

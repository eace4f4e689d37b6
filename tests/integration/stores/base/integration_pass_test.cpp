/*
 * Drives the timer pass of TDmdIntegrationOrvAdm over settings rows held in memory and checks
 * which platform steps ran, what was stamped and logged, and how long the pass slept. A test
 * describes rows as RowSpec values, Rows stores functions that build them, and Tick sets the clock
 * and fires one pass. The pass makes the client registered under a row's class name, and that
 * client writes its steps to Trail. Trail and StopFlag are shared by the whole process, so SetUp
 * resets them; tests that install a quote saving and records remove them again at their end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "class_registry.h"
#include "cmm_funcoes.h"
#include "base/dmd_integration_orvadm.h"
#include "fixed_clock.h"
#include "integration_test_support.h"
#include "base/nfe_xml_file.h"
#include "base/quote_saving.h"
#include "base/service_tables.h"
#include "test_database.h"

namespace orv {
namespace {

// What the recording clients did, in order: "<company>:<step>".
std::vector<std::string>& Trail() {
  // The pass makes the clients itself, so a test holds no client to ask afterwards; one static
  // list collects the steps of all rows in the order they ran.
  static std::vector<std::string> trail;
  return trail;
}

bool& StopFlag() {
  // Once a client sets it, it stays true for later passes too, until SetUp clears it for the next
  // test.
  static bool stop = false;
  return stop;
}

// A row scripts its client through two settings: StoreId "throw", "stop" or "unread" picks what
// the order step does, and ApiHost "refuse" leaves the client unauthorised.
class RecordingClient : public TOrvFactoryIntegrationBase {
 public:
  void SyncProductsCategories() override { note("categories"); }
  void SyncProductsAttributes() override { note("attributes"); }
  void SyncProducts() override { note("products"); }
  void SyncCustomers() override { note("customers"); }
  void SyncSalesOrder() override {
    // Noted before the branches, so an order step that throws still shows in the trail.
    note("orders");
    if (Auth().StoreId == "throw") throw std::runtime_error("platform said no");
    if (Auth().StoreId == "stop") StopFlag() = true;  // the service asks to stop meanwhile
    if (Auth().StoreId == "unread") KeepDataUpdate();   // the order list could not be read
  }
  void SyncSalesOrderStatus() override { note("status"); }
  void SyncSalesOrderInvoices() override { note("invoices"); }
  void SyncPayments() override { note("payments"); }
  void PrepareToken() override {
    note("token");
    SetAuthorized(Auth().ApiHost != "refuse");
  }
  // Puts values the pass derived from the row into the trail: company 4 with invoice store 7 and
  // inventory store 9 gives "4:data:/nfe/000000007:9".
  void PrepareData() override { note("data:" + Auth().PathNfe + ":" + std::to_string(Auth().SyncInventoryStoreID)); }

 private:
  void note(const std::string& step) { Trail().push_back(std::to_string(Auth().CompanyID) + ":" + step); }
};

// Refuses every quote, with the reason the store's order names.
class RefusingQuotes : public test::SavingWithDigests {
 public:
  bool WriteQuote(TOrvModelSalesOrder& order, const TQuoteWriteOptions&, std::string& message) override {
    // SaleCode only carries the reason here, so the client that builds the order decides what text
    // the log row will hold.
    message = order.SaleCode;
    return false;
  }
  bool SavePaymentLine(std::int32_t, const std::string&, const std::string&, const std::string&, const std::string&,
                       std::int32_t) override {
    return true;
  }
  std::int32_t QuoteStatusOf(std::int32_t, std::int32_t, const std::string&) override { return 0; }
  std::int32_t OrderOfQuote(std::int64_t) override { return 0; }
};

// Each pass offers the same orders: 7001 and 7002 with the reason in the
// store id, 7003 with a reason of its own.
class RefusedOrdersClient : public RecordingClient {
 public:
  void SyncSalesOrder() override {
    // The list's type is deduced from its first element, so that one is spelled out as a pair and
    // the other two convert to it.
    for (const auto& [id, reason] : {std::pair<std::int64_t, std::string>{7001, Auth().StoreId},
                                     {7002, Auth().StoreId}, {7003, "cliente sem CPF"}}) {
      TOrvModelSalesOrder order;
      order.IntegrationID = std::to_string(id);
      order.SaleCode = reason;
      SaveSalesOrderQuote(order, nullptr, id, false, "", false, false, false);
    }
  }
};

// The defaults describe a row open from 08:00 to 18:00 with no step switched on; such a row still
// gets its token, data and payments.
struct RowSpec {
  std::int64_t company = 1;
  std::int32_t environment = 4;
  std::string className = "RecordingRESTV1";
  std::string start = "08:00:00", end = "18:00:00";
  bool orders = false, products = false, inventory = false, prices = false, invoices = false, shipping = false;
  std::int32_t sleep = 0;
  // Zero means not set, and the company's own number is used instead: company 1 gives folder
  // 000000001 and inventory store 1.
  std::int32_t invoiceStore = 0, inventoryStore = 0;
  std::string apiHost, storeId;
};

// Starts from the defaults, so a test names only the fields its outcome depends on.
RowSpec With(const std::function<void(RowSpec&)>& set) {
  RowSpec r;
  set(r);
  return r;
}

TIntegrationSettingsRow MakeRow(const RowSpec& s) {
  TIntegrationSettingsRow row;
  row.EnviromClass = s.className;
  row.SyncShipping = s.shipping;
  row.PathNfeBase = "/nfe";
  auto& a = *row.Settings;
  a.CompanyID = s.company;
  a.EnviromentID = s.environment;
  a.SyncTimeStart = TOrvLibCmmFuncoes::ToTime(s.start);
  a.SyncTimeEnd = TOrvLibCmmFuncoes::ToTime(s.end);
  a.SyncSalesOrder = s.orders;
  a.SyncProducts = s.products;
  a.SyncInventory = s.inventory;
  a.SyncPricesList = s.prices;
  a.SyncInvoices = s.invoices;
  a.Sleep = s.sleep;
  a.SyncInvoicStorageID = s.invoiceStore;
  a.SyncInventoryStoreID = s.inventoryStore;
  a.ApiHost = s.apiHost;
  a.StoreId = s.storeId;
  return row;
}

class IntegrationPass : public ::testing::Test {
 protected:
  void SetUp() override {
    Trail().clear();
    StopFlag() = false;
    RegisterPlatformClient<RecordingClient>("RecordingRESTV1");
  }
  // Log rows can still be on their way in the background; waiting here, before the fixture's
  // members are destroyed, lets them finish while the records and the folder exist.
  void TearDown() override { BackgroundRunner::Instance().Drain(std::chrono::seconds(10)); }
  void Rows(std::vector<RowSpec> specs) {
    records->rows.clear();
    // Stores a function that makes the row, not the row itself. It copies s because specs is gone
    // by the time the pass runs.
    for (const auto& s : specs) records->rows.push_back([s] { return MakeRow(s); });
  }
  void Tick(int h, int m, int s) {
    // Each tick falls on 5 March 2024, the day DayFile has in its file name; the clock must be set
    // before the pass reads it.
    clock.set(EncodeDateTime(2024, 3, 5, h, m, s));
    pass.TmrIntegrationTimer();
  }
  std::string DayFile() const {
    // A log that was never written reads as an empty string, so a search in it fails the test's
    // expectation instead of throwing.
    std::ifstream in(dir.file("Log_2024_03_05.txt"));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The order of these members matters: pass is built from records and dir, so it must come after
  // them, and it is destroyed before them.
  test::FixedClock clock{EncodeDateTime(2024, 3, 5, 10, 0, 0)};
  test::TempDir dir;
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  // The callback reads the flag at each call, so a stop raised by a client in the middle of a pass
  // is noticed in that same pass.
  TDmdIntegrationOrvAdm pass{records, TIntegrationPassOptions{dir.path(), {}, [] { return StopFlag(); }}};
};

TEST_F(IntegrationPass, TheWindowIncludesBothEnds) {
  Rows({With([](RowSpec& r) { r.orders = true; })});
  struct Case {
    int h, m, s;
    bool runs;
  } const cases[] = {{7, 59, 59, false}, {8, 0, 0, true}, {12, 0, 0, true}, {18, 0, 0, true}, {18, 0, 1, false}};
  for (const auto& c : cases) {
    Trail().clear();
    Tick(c.h, c.m, c.s);
    EXPECT_EQ(!Trail().empty(), c.runs) << c.h << ":" << c.m << ":" << c.s;
  }
}

TEST_F(IntegrationPass, AWindowStartingAfterItsEndNeverRuns) {
  // From 18:00 to 08:00 is not taken as a window across midnight: hours 0, 7 and 23 would lie
  // inside such a window, and they do not run either.
  Rows({With([](RowSpec& r) { r.start = "18:00:00"; r.end = "08:00:00"; r.orders = true; })});
  for (int h : {0, 7, 8, 12, 18, 23}) Tick(h, 0, 0);
  EXPECT_TRUE(Trail().empty());
  EXPECT_TRUE(records->stamps.empty());
}

TEST_F(IntegrationPass, StepsRunInOrderAndStampTheTimeTakenBeforeThem) {
  // Company 2 shows that inventory alone leads to the products step without attributes and
  // categories. Company 3 has nothing switched on, and company 5 stops after its data step because
  // its token was refused.
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; r.products = true; r.invoices = true; }),
        With([](RowSpec& r) { r.company = 2; r.inventory = true; }),
        With([](RowSpec& r) { r.company = 3; }),
        With([](RowSpec& r) { r.company = 5; r.orders = true; r.apiHost = "refuse"; })});
  Tick(9, 30, 0);
  EXPECT_EQ(Trail(), (std::vector<std::string>{
                         "1:token", "1:data:/nfe/000000001:1", "1:payments", "1:orders", "1:status", "1:attributes",
                         "1:categories", "1:products", "1:invoices",
                         "2:token", "2:data:/nfe/000000002:2", "2:payments", "2:products",
                         "3:token", "3:data:/nfe/000000003:3", "3:payments",
                         "5:token", "5:data:/nfe/000000005:5"}));
  // Payments alone and an unauthorised client do not stamp.
  ASSERT_EQ(records->stamps.size(), 2u);
  EXPECT_EQ(records->stamps[0].company, 1);
  EXPECT_EQ(records->stamps[0].environment, 4);
  EXPECT_DOUBLE_EQ(records->stamps[0].when, EncodeDateTime(2024, 3, 5, 9, 30, 0));
  // Inventory alone is enough to stamp, although its only step beyond payments was products.
  EXPECT_EQ(records->stamps[1].company, 2);
}

TEST_F(IntegrationPass, CarrierRowsAreSkippedAndAFailingRowOnlyFailsItself) {
  // The carrier row and the unknown class leave no trail, since neither gets as far as a token.
  // Company 3 throws in its order step, which ends that row without status or stamp, and company 4
  // still runs after it.
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; r.shipping = true; }),
        With([](RowSpec& r) { r.company = 2; r.className = "NoSuchPlatformV9"; r.orders = true; }),
        With([](RowSpec& r) { r.company = 3; r.orders = true; r.storeId = "throw"; }),
        With([](RowSpec& r) { r.company = 4; r.prices = true; r.invoiceStore = 7; r.inventoryStore = 9; })});
  Tick(10, 0, 0);
  EXPECT_EQ(Trail(), (std::vector<std::string>{"3:token", "3:data:/nfe/000000003:3", "3:payments", "3:orders",
                                               "4:token", "4:data:/nfe/000000007:9", "4:payments",
                                               "4:products"}));
  ASSERT_EQ(records->stamps.size(), 1u);
  EXPECT_EQ(records->stamps[0].company, 4);
  const std::string file = DayFile();
  // The log names the class as the settings give it, with TOrv in front, even for row 3, whose
  // client is really RecordingClient.
  EXPECT_NE(file.find("TOrvNoSuchPlatformV9 FILIAL 2 -> [Class TOrvNoSuchPlatformV9 not found]"), std::string::npos);
  EXPECT_NE(file.find("TOrvRecordingRESTV1 FILIAL 3 -> [platform said no]"), std::string::npos);
}

TEST_F(IntegrationPass, AStopRequestEndsThePassAtTheNextStep) {
  // The stop comes during the order step of company 1, so that step is the last: its status step
  // and the whole of company 2 are left out. The pause of 60000 would move the clock by a minute
  // if it were taken.
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; r.sleep = 60000; r.storeId = "stop"; }), With([](RowSpec& r) { r.company = 2; r.orders = true; })});
  Tick(10, 0, 0);
  EXPECT_EQ(Trail(), (std::vector<std::string>{"1:token", "1:data:/nfe/000000001:1", "1:payments", "1:orders"}));
  EXPECT_TRUE(records->stamps.empty());  // a run cut short leaves the stamp alone
  EXPECT_DOUBLE_EQ(Now(), EncodeDateTime(2024, 3, 5, 10, 0, 0));  // and the row's pause is skipped
}

TEST_F(IntegrationPass, ARowWhoseOrdersCouldNotBeReadKeepsItsStamp) {
  // Prices are on for company 1 so that there is a step after orders and status, which shows that
  // an unread order list does not end the row.
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; r.prices = true; r.storeId = "unread"; }),
        With([](RowSpec& r) { r.company = 2; r.orders = true; })});
  Tick(10, 0, 0);
  // Its other steps still run; only the stamp stays.
  EXPECT_EQ(Trail(), (std::vector<std::string>{"1:token", "1:data:/nfe/000000001:1", "1:payments", "1:orders",
                                               "1:status", "1:products", "2:token", "2:data:/nfe/000000002:2",
                                               "2:payments", "2:orders", "2:status"}));
  ASSERT_EQ(records->stamps.size(), 1u);
  EXPECT_EQ(records->stamps[0].company, 2);
}

TEST_F(IntegrationPass, TheSleepFollowsTheRow) {
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; r.sleep = 1500; })});
  Tick(10, 0, 0);
  // The pause is in milliseconds and goes through the installed clock, so Now() reads 1.5 seconds
  // past ten.
  EXPECT_DOUBLE_EQ(Now(), IncMilliSecond(EncodeDateTime(2024, 3, 5, 10, 0, 0), 1500));
}

TEST_F(IntegrationPass, TheOrderStatusEventRunsOnlyThatStep) {
  // Company 2 has orders off: it is still given a token and its data, but no status step. Payments
  // run for neither, unlike in a timer pass.
  Rows({With([](RowSpec& r) { r.company = 1; r.orders = true; }), With([](RowSpec& r) { r.company = 2; })});
  clock.set(EncodeDateTime(2024, 3, 5, 10, 0, 0));
  pass.SyncSalesOrderStatus();
  EXPECT_EQ(Trail(), (std::vector<std::string>{"1:token", "1:data:/nfe/000000001:1", "1:status", "2:token",
                                               "2:data:/nfe/000000002:2"}));
}

TEST_F(IntegrationPass, AnOrderRefusedForTheSameReasonIsLoggedOncePerRunOfTheService) {
  RegisterPlatformClient<RefusedOrdersClient>("RefusedOrdersRESTV1");
  // The client's save reaches the records and the quote saving through these process-wide
  // settings, so both must be in place before the first tick.
  SetIntegrationRecords(records);
  SetQuoteSaving(std::make_shared<RefusingQuotes>());
  // Keeps only the failed order rows, as company and message in the order logged, so repeats and
  // order both count in the comparison.
  auto refused = [&] {
    std::vector<std::string> out;
    for (const auto& row : records->Logs())
      if (row.TIPO == "PEDI" && row.STATUS == 0) out.push_back(std::to_string(row.FILIAL) + " " + row.MENSAGEM);
    return out;
  };
  auto row = [](std::int64_t company, const std::string& reason) {
    return With([=](RowSpec& r) {
      r.company = company;
      r.className = "RefusedOrdersRESTV1";
      r.orders = true;
      r.storeId = reason;
    });
  };
  // Both companies refuse with the same words, so a memory keyed on order and reason alone would
  // lose the rows of company 2.
  Rows({row(1, "produto sem e-commerce"), row(2, "produto sem e-commerce")});
  // Three passes over two companies with three orders each make 18 refusals, of which six are
  // logged.
  Tick(10, 0, 0);
  Tick(10, 0, 10);
  Tick(10, 0, 20);
  const std::vector<std::string> once = {"1 Pedido Nº 7001 Não Registrado: produto sem e-commerce",
                                         "1 Pedido Nº 7002 Não Registrado: produto sem e-commerce",
                                         "1 Pedido Nº 7003 Não Registrado: cliente sem CPF",
                                         "2 Pedido Nº 7001 Não Registrado: produto sem e-commerce",
                                         "2 Pedido Nº 7002 Não Registrado: produto sem e-commerce",
                                         "2 Pedido Nº 7003 Não Registrado: cliente sem CPF"};
  EXPECT_EQ(refused(), once);

  // Another reason is another row; a new run of the service logs again.
  Rows({row(1, "preço zerado")});
  // The same pass object still remembers company 1's order 7003 and its unchanged reason, so this
  // tick adds only 7001 and 7002.
  Tick(10, 0, 30);
  // What was already told lives in the pass object, so a second one logs all three orders again:
  // two rows from the tick before and three from this run.
  TDmdIntegrationOrvAdm nextRun{records, TIntegrationPassOptions{dir.path(), {}, [] { return StopFlag(); }}};
  nextRun.TmrIntegrationTimer();
  std::vector<std::string> expected = once;
  for (const char* more :
       {"1 Pedido Nº 7001 Não Registrado: preço zerado", "1 Pedido Nº 7002 Não Registrado: preço zerado",
        "1 Pedido Nº 7001 Não Registrado: preço zerado", "1 Pedido Nº 7002 Não Registrado: preço zerado",
        "1 Pedido Nº 7003 Não Registrado: cliente sem CPF"})
    expected.push_back(more);
  EXPECT_EQ(refused(), expected);
  // Both are removed so that later tests do not write through this test's objects.
  SetQuoteSaving(nullptr);
  SetIntegrationRecords(nullptr);
}

// The database lacks a column of the records' table.
class RecordColumnMissing : public RefusingQuotes {
 public:
  std::optional<TServiceTableGap> RecordTableGap() override {
    return TServiceTableGap{FindServiceTable("ORV_PEDIDOS_GRAVADOS"), {"STATUS_ANTES"}};
  }
};

// Each pass looks at the records' table before writing (as the importer does).
class RecordLookingClient : public RecordingClient {
 public:
  // Only looks at the table and saves no order, so any order row in the log comes from the look
  // itself.
  void SyncSalesOrder() override { RecordTableRow(); }
};

// The records' table is the database's, shared by every platform: its gap is
// told once a run, not once for each platform row that meets it.
TEST_F(IntegrationPass, AMissingRecordColumnIsToldOnceARunWhateverThePlatforms) {
  RegisterPlatformClient<RecordLookingClient>("RecordLookingRESTV1");
  SetIntegrationRecords(records);
  SetQuoteSaving(std::make_shared<RecordColumnMissing>());
  auto row = [](std::int64_t company, std::int32_t environment) {
    return With([=](RowSpec& r) {
      r.company = company;
      r.environment = environment;
      r.className = "RecordLookingRESTV1";
      r.orders = true;
    });
  };
  // The rows differ in company and in environment, so a memory keyed on either would tell the gap
  // more than once. Two passes meet it six times.
  Rows({row(1, 4), row(1, 7), row(2, 4)});
  Tick(10, 0, 0);
  Tick(10, 0, 10);
  std::vector<std::string> told;
  for (const auto& r : records->Logs())
    if (r.TIPO == "PEDI" && r.MENSAGEM.find("Falta no banco de dados a coluna STATUS_ANTES") != std::string::npos)
      told.push_back(std::to_string(r.FILIAL) + "/" + std::to_string(r.PLATAFORMA));
  // The one row is filed under the company and environment that met the gap first.
  EXPECT_EQ(told, std::vector<std::string>{"1/4"});
  SetQuoteSaving(nullptr);
  SetIntegrationRecords(nullptr);
}

// The folder the settings give is where the ERP keeps the XML files: the
// reader finds an invoice's file through it, as the invoice steps do.
TEST_F(IntegrationPass, TheSettingsNfeFolderHoldsTheInvoiceXml) {
  const std::string key = "41240312345678000195550010000001231000001234";
  test::TempDir nfe{"passnfe"};
  // Each file holds its own folder's number, so the text read back tells which folder was used.
  for (const char* company : {"000000012", "000000007"}) {
    std::filesystem::create_directories(nfe.file(std::string(company) + "/2024/03/Email"));
    // The space in front and the line end are there on purpose: the expected text has neither, so
    // the reader must trim.
    std::ofstream(nfe.file(std::string(company) + "/2024/03/Email/" + key + "-nfe.xml"))
        << " <nfeProc>" << company << "</nfeProc>\n";
  }
  struct Case {
    std::string base;
    std::int32_t invoiceStore;
    std::string xml;
  } const cases[] = {{nfe.path(), 0, "<nfeProc>000000012</nfeProc>"},
                     {nfe.path() + "/", 0, "<nfeProc>000000012</nfeProc>"},
                     {nfe.path(), 7, "<nfeProc>000000007</nfeProc>"},
                     {"", 0, ""}};  // no folder set: no file
  for (const auto& c : cases) {
    // The company is 12 in each case, so folder 000000007 can only come from the invoice store,
    // which wins over the company when it is set.
    TIntegrationSettingsRow row = MakeRow(With([&](RowSpec& r) { r.company = 12; r.invoiceStore = c.invoiceStore; }));
    row.PathNfeBase = c.base;
    // A new client for each case, so no folder from the case before can remain in its settings.
    RecordingClient client;
    pass.LoadIntegrationSettings(client, row);
    const TDateTime issue = EncodeDate(2024, 3, 5);
    EXPECT_EQ(ReadNfeXmlFile(client.Auth().PathNfe, issue, key), c.xml) << c.base << " " << c.invoiceStore;
    if (c.xml.empty()) continue;
    // The key is appended directly, so the folder must come back with its closing separator.
    EXPECT_TRUE(std::filesystem::is_regular_file(client.GetNfeEmailFolder(issue) + key + "-nfe.xml"))
        << client.GetNfeEmailFolder(issue);
  }
}

}  // namespace
}  // namespace orv

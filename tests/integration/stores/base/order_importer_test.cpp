// The cursor of a list paged by number kept past the page bound: the next
// pass starts at the page holding the first order not read, counting the
// orders this pass took out of the list (the pages before it shrank).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "base/order_amounts.h"
#include "base/order_importer.h"
#include "base/quote_saving.h"
#include "fixed_clock.h"
#include "integration_test_support.h"
#include "json_text.h"
#include "json_value.h"

namespace orv {
namespace {

TEST(PageCursor, ResumesAtTheFirstOrderNotRead) {
  struct Case {
    const char* next;
    std::size_t left;
    const char* resumed;
  };
  for (const Case& c : {Case{"4/100", 0, "4/100"},     // nothing left: page 4
                        Case{"4/100", 300, "1/100"},   // every order read left: page 1 holds the rest
                        Case{"4/100", 150, "2/100"},   // 150 left: the 151st of 300 read is on page 2
                        Case{"4/100", 1, "3/100"},     // one left: page 3 ends with the first not read
                        Case{"51/2", 0, "51/2"},       // the store's own page size
                        Case{"7/0", 0, "1/0"},         // size never known: from page 1, skipping nothing
                        Case{"", 0, "1/0"}}) {
    SCOPED_TRACE(std::string(c.next) + " less " + std::to_string(c.left));
    EXPECT_EQ(TPageCursor::Parse(c.next).Resume(c.left).Text(), c.resumed);
  }
}

}  // namespace
}  // namespace orv

// The importer's own rules on a platform played in memory: a listing of
// orders carried whole ({"id", "quote", "qty", "price", "gross", "net"}), a
// mapper writing one line each, and a quote writer that records what it was
// asked to write.
namespace orv {
namespace {

class OrderImporterRecordingSaving : public test::SavingWithDigests {
 public:
  bool WriteQuote(TOrvModelSalesOrder& AOrder, const TQuoteWriteOptions& AOptions, std::string& AMessage) override {
    if (!refusal.empty()) {
      AMessage = refusal;
      return false;
    }
    if (AOrder.Id > 0 && AOptions.Expected) {
      // as the quote writer does: no part that holds something else than expected
      const auto found = QuoteDigests(static_cast<std::int32_t>(AOrder.Id));
      if (found != AOptions.Expected) {
        if (AOptions.Outcome) *AOptions.Outcome = {TOrvQuoteParts{false, false, false}, found, found};
        return true;
      }
    }
    if (AOrder.Id <= 0) AOrder.Id = ++lastQuote;
    ++writes[AOrder.Id];
    return true;
  }
  bool SavePaymentLine(std::int32_t, const std::string&, const std::string&, const std::string&, const std::string&,
                       std::int32_t) override {
    return true;
  }
  std::int32_t QuoteStatusOf(std::int32_t, std::int32_t, const std::string&) override { return 0; }
  std::int32_t OrderOfQuote(std::int64_t) override { return 0; }

  std::string refusal;  // the writer's reason while it refuses
  std::int64_t lastQuote = 70000;
  std::map<std::int64_t, int> writes;  // by quote
};

class MemoryPlatform : public IOrderAdapter, public IOrderMapper {
 public:
  TOrderPage ListOrders(const std::string&, const std::string&) override {
    TOrderPage page;
    page.read = true;
    for (const std::string& text : orders) {
      json::Value order = json::Parse(text);
      TListedOrder listed;
      listed.id = listed.label = order.AsObject().Find("id")->AsString();
      listed.whole = std::move(order);
      page.orders.push_back(std::move(listed));
    }
    return page;
  }
  int MaxOrderPages() const override { return 5; }
  bool PushOrder(const TMappedOrder& AOrder, std::int64_t, bool) override {
    ++pushes[AOrder.platformID];
    return true;
  }
  TMappedOrder MapOrder(const TListedOrder& AListed, const json::Value& AOrder) override {
    const json::Object& o = AOrder.AsObject();
    auto number = [&](const char* name) {
      const json::Value* v = o.Find(name);
      return v ? std::strtod(v->AsString().c_str(), nullptr) : 0.0;
    };
    TMappedOrder mapped;
    mapped.platformID = std::stoll(AListed.id);
    mapped.order->Id = number("quote") > 0 ? static_cast<std::int64_t>(number("quote")) : -1;
    mapped.order->IntegrationID = AListed.id;
    mapped.rewriteItems = true;
    auto& line = mapped.order->AddItem();
    line.Item->ItemBase->MainCode = "MEIA01";
    const double gross = o.Find("gross") ? number("gross") : number("qty") * number("price");
    SetLineAmounts(line, number("qty"), number("price"), gross, gross - (o.Find("net") ? number("net") : gross));
    return mapped;
  }

  std::vector<std::string> orders;
  std::map<std::int64_t, int> pushes;
};

class OrderImporterRules : public ::testing::Test {
 protected:
  void SetUp() override {
    SetIntegrationRecords(records);
    SetQuoteSaving(saving);
  }
  void TearDown() override {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetQuoteSaving(nullptr);
    SetIntegrationRecords(nullptr);
  }
  // One pass of a client made for it, as the service makes them, lent what
  // the run keeps; whether it kept the stamp.
  bool Pass() {
    test::QuietClient client;
    client.Auth().CompanyID = 1;
    client.Auth().EnviromentID = 4;
    client.Auth().DataUpdate.value = now - 1.0 / 24;
    TOrderImporter importer(client, platform, platform);
    importer.Run();
    counts = importer.Counts();
    return client.DataUpdateKept();
  }
  std::vector<TIntegrationLogRow> OrderRows() { return records->Logs("PEDI"); }

  const TDateTime now = EncodeDateTime(2026, 3, 10, 10, 0, 0);
  test::FixedClock clock{now};
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  std::shared_ptr<OrderImporterRecordingSaving> saving = std::make_shared<OrderImporterRecordingSaving>();
  MemoryPlatform platform;
  TOrderImporter::TCounts counts;
};

TEST_F(OrderImporterRules, ALinkedOrderIsRewrittenOnlyWhenThePlatformChangedIt) {
  platform.orders = {R"({"id":"501","qty":"2","price":"10"})", R"({"id":"502","qty":"1","price":"5"})"};
  Pass();
  EXPECT_EQ(saving->writes[70001], 1);
  EXPECT_EQ(saving->writes[70002], 1);
  // listed again unchanged (now linked): pushed again, not written
  platform.orders = {R"({"id":"501","quote":"70001","qty":"2","price":"10"})",
                     R"({"id":"502","quote":"70002","qty":"1","price":"5"})"};
  Pass();
  EXPECT_EQ(saving->writes[70001], 1);
  EXPECT_EQ(saving->writes[70002], 1);
  EXPECT_EQ(counts.rewritten, 0u);
  EXPECT_EQ(platform.pushes[501], 2);
  // one changed on the platform: that one alone
  platform.orders[0] = R"({"id":"501","quote":"70001","qty":"3","price":"10"})";
  Pass();
  EXPECT_EQ(saving->writes[70001], 2);
  EXPECT_EQ(saving->writes[70002], 1);
  // each pass is a client of its own, as after a restart or on a second
  // service: what was written is read from the quote writer's record
  Pass();
  EXPECT_EQ(saving->writes[70001], 2);
  EXPECT_EQ(saving->writes[70002], 1);
  // a quote with no record (linked before records were kept) is recorded as
  // it stands; a change of its order is written where the quote still holds
  // what was taken, told where the operator changed it since
  saving->digests.clear();
  Pass();
  Pass();
  EXPECT_EQ(saving->writes[70001], 2);
  EXPECT_EQ(saving->writes[70002], 1);
  EXPECT_TRUE(saving->digests.at({4, 70001}).Adopted);
  OrderRows();  // the rows written in the background so far
  records->logs.clear();
  platform.orders[1] = R"({"id":"502","quote":"70002","qty":"4","price":"5"})";
  Pass();
  Pass();
  EXPECT_EQ(saving->writes[70002], 2);
  EXPECT_TRUE(OrderRows().empty());
  saving->quotes[70001] = TOrvQuoteDigests{"operador", "operador", 0, "operador", "operador"};
  platform.orders[0] = R"({"id":"501","quote":"70001","qty":"5","price":"10"})";
  Pass();
  Pass();
  EXPECT_EQ(saving->writes[70001], 2);
  const auto rows = OrderRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].MENSAGEM.find("Pedido Nº 501 mudou na plataforma depois de importado: os itens"),
            std::string::npos)
      << rows[0].MENSAGEM;
  EXPECT_NE(rows[0].MENSAGEM.find("também foi alterado"), std::string::npos) << rows[0].MENSAGEM;
  EXPECT_NE(rows[0].MENSAGEM.find("foi tomado como estava no ERP"), std::string::npos) << rows[0].MENSAGEM;
}

TEST_F(OrderImporterRules, ARewriteTheErpRefusesLeavesTheOrderListed) {
  platform.orders = {R"({"id":"501","qty":"2","price":"10"})"};
  Pass();
  ASSERT_EQ(saving->writes[70001], 1);
  platform.orders = {R"({"id":"501","quote":"70001","qty":"3","price":"10"})"};
  for (const char* refusal : {"lock conflict on no wait transaction", "Cliente sem cidade"}) {
    SCOPED_TRACE(refusal);
    saving->refusal = refusal;
    EXPECT_TRUE(Pass()) << "the stamp moved past an order the ERP refused";
    EXPECT_EQ(platform.pushes[501], 1) << "pushed out of the list while its quote holds none of it";
    EXPECT_EQ(counts.waiting, 1u);
    const auto rows = OrderRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_NE(rows.back().MENSAGEM.find(refusal), std::string::npos) << rows.back().MENSAGEM;
  }
  saving->refusal.clear();
  EXPECT_FALSE(Pass());
  EXPECT_EQ(saving->writes[70001], 2);
  EXPECT_EQ(platform.pushes[501], 2);
}

TEST_F(OrderImporterRules, AnOrderWhoseAmountsCannotBeSoundIsSetAsideWithItsRow) {
  struct Case {
    const char* order;  // its line
    const char* why;    // what the row says, "" for an order written
  };
  for (const Case& c : {
           Case{R"("qty":"2","price":"10")", ""},
           Case{R"("qty":"2","price":"10","net":"15")", ""},
           Case{R"("qty":"2","price":"10","net":"20.004")", ""},  // a rounding apart
           Case{R"("qty":"-2","price":"10")", "quantidade negativa"},
           Case{R"("qty":"1e200","price":"1e200")", "não é um número finito"},
           Case{R"("qty":"1","price":"nan")", "não é um número finito"},
           Case{R"("qty":"1","price":"10","gross":"-10","net":"-10")", "preço negativo"},
           Case{R"("qty":"1","price":"200","gross":"200","net":"212")", "líquido 212,00 acima do bruto 200,00"},
           Case{R"("qty":"1","price":"200","gross":"0","net":"190")", "acima do bruto"},
           Case{R"("qty":"1","price":"200","gross":"200","net":"-50")", "líquido -50,00 abaixo de zero"},
           Case{R"("qty":"2","price":"100","gross":"200","net":"-300")", "abaixo de zero"},
           Case{R"("qty":"1","price":"1e200")", "(1e+200) passa do que o orçamento guarda"},
           Case{R"("qty":"1","price":"3.5e38")", "passa do que o orçamento guarda"},
           Case{R"("qty":"1","price":"3.4e38")", ""},
       }) {
    SCOPED_TRACE(c.order);
    records->logs.clear();
    saving->writes.clear();
    platform.orders = {std::string(R"({"id":"601",)") + c.order + "}"};
    Pass();
    const auto rows = OrderRows();
    if (*c.why == '\0') {
      EXPECT_EQ(saving->writes.size(), 1u);
      continue;
    }
    EXPECT_TRUE(saving->writes.empty()) << "written";
    EXPECT_EQ(counts.waiting, 1u);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].STATUS, 0);
    EXPECT_NE(rows[0].MENSAGEM.find("601"), std::string::npos) << rows[0].MENSAGEM;
    EXPECT_NE(rows[0].MENSAGEM.find(c.why), std::string::npos) << rows[0].MENSAGEM;
  }
}

}  // namespace
}  // namespace orv

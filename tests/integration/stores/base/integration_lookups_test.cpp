/*
 * Runs the integration client against a test database seeded by a script, with two collaborators
 * replaced by doubles that the fixture installs through global setters. One call on the client can
 * leave traces in three places: rows in the tables, lines in the recorded call list, and entries
 * in the record store. The tests read these together, so that what a call must not do is checked
 * as well as what it does. Quote numbers carry the scenarios: 10 is open, 11 is cancelled, 20 is
 * the number the writer double gives a new quote, and 21 already has a sales order.
 */
#include <gtest/gtest.h>

#include "domain_test_env.h"
#include "fixed_clock.h"
#include "base/quote_saving.h"
#include "fixture_tables.h"
#include "integration_test_support.h"
#include "raw_query.h"
#include "tables/test_schema.h"

namespace orv {
namespace {

// Joins the DDL of the named tables, the fixture DDL and the seed rows into one script, in that
// order because the inserts need their tables. Customer 77 has address sequences 1 and 4, with a
// gap, so that the next number (5) differs from a row count plus one (3).
std::string IntegrationLookupsSchema() {
  std::string s;
  for (const char* t : {"CEP", "CLIENTES", "ORCAMENTO", "ENDERECO_ENTREGA", "NFE_ENDERECO_ENTREGA"})
    s += std::string(test::FindTableSchema(t)->ddl);
  s += test::ddl::Script({test::ddl::kLivre, test::ddl::kOrcamentoStatus, test::ddl::kOrcamentoStatusLog});
  // Quotes 20 and 21 are seeded because the recording writer inserts nothing: it hands back 20
  // without creating a row in ORCAMENTO.
  s += R"(
insert into CEP (CODIGO, CIDADE, UF) values (4115200, 'MARINGA', 'PR');
insert into CEP (CODIGO, CIDADE, UF) values (3550308, 'SAO PAULO', 'SP');
insert into ORCAMENTO (CODIGO, FILIAL) values (10, 12);
insert into ORCAMENTO (CODIGO, FILIAL, DT_CANCELAR, MT_CANCELAR) values (11, 12, '01.02.2024 10:00:00', 'antes');
insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, CODIGO_CIDADE) values (1, 'CLI', 77, 4115200);
insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, CODIGO_CIDADE) values (4, 'CLI', 77, 4115200);
insert into NFE_ENDERECO_ENTREGA (MOVIMENTO, LANCAMENTO, SEQUENCIA, TIPO_PESSOA, CODIGO_PESSOA) values ('ORC', 10, 4, 'CLI', 77);
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('194FAT', 12, 'CANC');
insert into CLIENTES (CODIGO, NOME, CPF) values (77, 'JOÃO', '123.456.789-09');
insert into ORCAMENTO (CODIGO, FILIAL) values (20, 12);
insert into ORCAMENTO (CODIGO, FILIAL) values (21, 12);
)";
  return s;
}

// The quote writer and the integration tables as quote saving sees them:
// every call recorded, the answers set by the test.
class RecordingSaving : public test::SavingWithDigests {
 public:
  // The call is recorded before either refusal, so a refused attempt still shows in the list. The
  // Id is written as it arrived: a new quote reads "write 0 ...", and gets its number 20 just
  // before success is returned. A positive Id is kept.
  bool WriteQuote(TOrvModelSalesOrder& order, const TQuoteWriteOptions& o, std::string& message) override {
    calls.push_back("write " + std::to_string(order.Id) + " " + o.Classification + (o.IsSendEmail ? " mail" : "") +
                    (o.Link ? " link " + std::to_string(o.Link->ID) + " " + std::to_string(o.Link->Environment) : ""));
    if (!writeOk) {
      message = "refused";
      return false;
    }
    // Returns before the Id is assigned, so a new order whose link is refused still has Id 0
    // afterwards.
    if (o.Link && linkRefused) {  // the quote goes with its link
      message = "lock conflict";
      return false;
    }
    if (order.Id <= 0) order.Id = 20;
    return true;
  }
  bool SavePaymentLine(std::int32_t q, const std::string& id, const std::string& g, const std::string& tid,
                       const std::string& nsu, std::int32_t n) override {
    calls.push_back("payment " + std::to_string(q) + " " + id + " " + g + " " + tid + " " + nsu + " " + std::to_string(n));
    return true;
  }
  // The first two numbers are recorded as received; "paid" maps to status 5 and any other text to
  // 0.
  std::int32_t QuoteStatusOf(std::int32_t c, std::int32_t e, const std::string& s) override {
    calls.push_back("status? " + std::to_string(c) + " " + std::to_string(e) + " " + s);
    return s == "paid" ? 5 : 0;
  }
  // Not recorded, so a test can demand an empty call list even when this lookup was made.
  std::int32_t OrderOfQuote(std::int64_t q) override { return q == 21 ? 900 : 0; }

  // Kept in call order; the tests compare whole lists, so an extra, missing or reordered call
  // fails them.
  std::vector<std::string> calls;
  bool writeOk = true;
  bool linkRefused = false;
};

void FillOrder(TOrvModelSalesOrder& order) {
  order.Id = 0;
  order.StatusID = "paid";
  order.StatusDescription = "Pago";
  auto& pay = order.AddPayment();
  pay.FinanDocum->Id = 3;
  pay.FinanDocum->Description = "CARTAO";
  pay.PaymCond->TotalOfPlots = 4;
  pay.PaymentTID = "TID9";
  pay.PaymentNSU = "NSU8";
  // The same digits as the CPF seeded with punctuation for customer 77, under whom the delivery
  // address is expected to land.
  order.People->FedCode = 12345678909;
  auto& addr = order.People->AddAddress();
  addr.StreetName = "rua das flores";
  addr.SetStreetNumber("12");
  addr.Neighborhood = "centro";
  addr.ZipCode = 87020000;
  // The city is given by name alone, accented and with a lower-case state, while the CEP table
  // holds 'MARINGA' and 'PR'; the save has to bridge both differences to reach code 4115200.
  addr.City->Description = "Maringá";
  addr.City->State->Initials = "pr";
}

class IntegrationLookups : public ::testing::Test {
 protected:
  // These values come back in the expectations: 12 and 3 in the recorded calls, WEB as the
  // classification when a call passes an empty one, and Loja, in capitals, as the origin in the
  // status log.
  IntegrationLookups() {
    client.Auth().CompanyID = 12;
    client.Auth().EnviromentID = 3;
    client.Auth().Classification = "WEB";
    client.Auth().EnvironmentName = "Loja";
    SetQuoteSaving(saving);
    SetIntegrationRecords(records);
  }
  ~IntegrationLookups() override {
    // Background work is given up to ten seconds to finish while the doubles are still installed.
    // The database and the client are members, so they outlive this body too.
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    SetQuoteSaving(nullptr);
    SetIntegrationRecords(nullptr);
  }
  // Declared first, so the time is fixed before the other members are built and released after
  // they are gone.
  test::FixedClock clock{EncodeDateTime(2024, 3, 5, 10, 0, 0)};
  // Shared with the installed hook, so a test can change the answers and read the calls on the
  // very object the client uses.
  std::shared_ptr<RecordingSaving> saving = std::make_shared<RecordingSaving>();
  std::shared_ptr<test::MemoryRecords> records = std::make_shared<test::MemoryRecords>();
  test::DomainTestEnv env{IntegrationLookupsSchema(), false};
  test::QuietClient client;
};

TEST_F(IntegrationLookups, QuotesAndDeliveryAddresses) {
  EXPECT_FALSE(client.IsQuoteCancelled(10));
  EXPECT_TRUE(client.IsQuoteCancelled(11));
  EXPECT_FALSE(client.IsQuoteCancelled(0));
  EXPECT_EQ(client.GetDocumentDeliveryAddress("ORC", "CLI", 10, 77), 4);
  EXPECT_EQ(client.GetDocumentDeliveryAddress("ORC", "CLI", 10, 78), 0);
  EXPECT_EQ(client.GetDocumentDeliveryAddress("", "CLI", 10, 77), 0);
  // One past the highest sequence: 4 gives 5, and a customer without addresses starts at 1. A
  // blank origin gives 0, which is no valid sequence.
  EXPECT_EQ(client.NextDeliveryAddressSequence("CLI", 77), 5);
  EXPECT_EQ(client.NextDeliveryAddressSequence("CLI", 90), 1);
  EXPECT_EQ(client.NextDeliveryAddressSequence(" ", 77), 0);
  EXPECT_EQ(client.CityCodeByName("SAO PAULO", "SP"), 3550308);
  // The name exists, but under SP; name and state must both match.
  EXPECT_EQ(client.CityCodeByName("SAO PAULO", "RJ"), 0);
  EXPECT_EQ(client.CityCodeByName("D'ÁVILA", "SP"), 0);  // the apostrophe stays a value
  EXPECT_EQ(client.CityCodeByName("", "SP"), 0);
}

TEST_F(IntegrationLookups, AutomaticCancellationTouchesOnlyOpenQuotes) {
  client.CancelQuoteAutomatically("  cliente desistiu  ", 10);
  client.CancelQuoteAutomatically("", 11);
  // Ordered by CODIGO, so the first row is quote 10 and the second is quote 11, whose earlier
  // reason must survive.
  test::RawQuery q(env.main(), "select MT_CANCELAR, US_CANCELAR, CLASSIFICACAO, DT_CANCELAR from ORCAMENTO order by CODIGO");
  ASSERT_TRUE(q.next());
  // The reason is trimmed and put after the fixed heading, separated by a carriage return alone.
  EXPECT_EQ(q.row().getString(0), "CANCELAMENTO AUTOMÁTICO PLATAFORMA E-COMMERCE\rcliente desistiu");
  EXPECT_EQ(q.row().getString(1), "3");
  EXPECT_EQ(q.row().getString(2), "CANC");
  EXPECT_FALSE(q.row().isNull(3));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.row().getString(0), "antes");
  EXPECT_TRUE(q.row().isNull(1));
}

TEST_F(IntegrationLookups, GuardsRunNoStatement) {
  // The tables these would read are not in this database: a statement would fail.
  EXPECT_FALSE(client.DeleteOrderStatusQueueEntry(0, 1, 1));
  EXPECT_EQ(client.GetMarketplaceClassification("  "), "");
  EXPECT_EQ(client.GetProdutoBySKU(" "), "");
  EXPECT_EQ(client.GetSKUByProduto(""), "");
  EXPECT_EQ(client.GetProdutoByProdutoID("abc"), "");
  EXPECT_EQ(client.GetProdutoByProdutoID("0"), "");
  EXPECT_EQ(client.GetSyncedProdutoByOriginal("X1", " P1 "), " P1 ");  // the original switch is off
  EXPECT_EQ(client.GetBrandIDByPartnerID(0), 0);
  // The output arguments start with non-zero values here and below, so the checks prove that a
  // guarded call clears them instead of leaving them alone.
  TDateTime from = 1, to = 1;
  EXPECT_EQ(client.GetPricePromoFilialDbl("P1", 0, from, to), 0);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 0);
  std::int32_t grade = 9, pos = 9;
  std::string size = "x", product = "y";
  client.GetProdutoByGTIN("", grade, pos, size, product);
  EXPECT_EQ(grade, 0);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(size, "");
  EXPECT_EQ(product, "");
}

TEST_F(IntegrationLookups, SavingAPlatformOrderWritesItsLinkPaymentStatusAndAddress) {
  TOrvModelSalesOrder order;
  FillOrder(order);
  int after = 0;
  EXPECT_TRUE(client.SaveSalesOrderQuote(order, [&] { ++after; }, 5001, true, "", false, false, true));
  EXPECT_EQ(order.Id, 20);
  EXPECT_EQ(after, 1);
  // The write comes first because the payment and status lines need the number it assigns: the
  // order goes in as 0 and its payment is saved under 20. The flag after 5001 shows up as "mail".
  EXPECT_EQ(saving->calls, (std::vector<std::string>{"write 0 WEB mail link 5001 3",
                                                     "payment 20 3 CARTAO TID9 NSU8 4", "status? 12 3 paid"}));
  // The 5 is the double's answer for "paid".
  EXPECT_EQ(test::QueryInt(env.main(), "select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = 20"), 5);
  test::RawQuery log(env.main(), "select STATUS_ORCAMENTO, DESCRICAO, ORIGEM from ORCAMENTO_STATUS_LOG");
  ASSERT_TRUE(log.next());
  EXPECT_EQ(log.row().getString(1), "Pago");
  EXPECT_EQ(log.row().getString(2), "LOJA");
  test::RawQuery addr(env.main(),
                      "select EE.SEQUENCIA, EE.IDENTIFICACAO, EE.LOGRADOURO, EE.BAIRRO, EE.CODIGO_CIDADE, EE.CEP "
                      "from ENDERECO_ENTREGA EE join NFE_ENDERECO_ENTREGA N on N.SEQUENCIA = EE.SEQUENCIA and "
                      "N.CODIGO_PESSOA = EE.CODIGO where N.LANCAMENTO = 20 and N.MOVIMENTO = 'ORC'");
  ASSERT_TRUE(addr.next());
  EXPECT_EQ(addr.row().getString(0), "5");  // after the customer's 1 and 4
  EXPECT_EQ(addr.row().getString(1), "END.ENTR. ORC: 20");
  EXPECT_EQ(addr.row().getString(2), "RUA DAS FLORES");
  EXPECT_EQ(addr.row().getString(3), "CENTRO");
  EXPECT_EQ(addr.row().getString(4), "4115200");  // found by the name without accents
  // The numeric 87020000 is stored in its punctuated form.
  EXPECT_EQ(addr.row().getString(5), "87.020-000");
  // The import is visible: its success row, whatever the client.
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].TIPO + " " + std::to_string(logs[0].STATUS) + " " + logs[0].CODIGO + " " + logs[0].INTEGRACAO,
            "PEDI 1 20 5001");
  EXPECT_EQ(logs[0].MENSAGEM, "MessageRet:  Pedido Nº 5001 Registrado com Sucesso! + \rOrçamento: 20");
}

// A client whose after-save routine writes its own success row: that one
// alone. A rewrite of a quote is no import: no row.
TEST_F(IntegrationLookups, EachImportHasExactlyOneSuccessRow) {
  TOrvModelSalesOrder order;
  FillOrder(order);
  order.IntegrationID = "MKT-9";
  EXPECT_TRUE(client.SaveSalesOrderQuote(
      order, [&] { client.LogImportedOrder(std::to_string(order.Id), "MKT-9", "Pedido Marketplace MKT-9"); }, 5004,
      false, "", false, false, false));
  TOrvModelSalesOrder again;
  FillOrder(again);
  // A positive Id makes this a rewrite, so neither this save nor the update after it may add a
  // row.
  again.Id = 20;
  EXPECT_TRUE(client.SaveSalesOrderQuote(again, {}, 5004, false, "", false, false, false));
  EXPECT_TRUE(client.UpdateSalesOrderQuote(again, "", true, false, false));
  std::vector<std::string> rows;
  for (const auto& r : records->Logs()) rows.push_back(std::to_string(r.STATUS) + " " + r.CODIGO + " " + r.MENSAGEM);
  EXPECT_EQ(rows, (std::vector<std::string>{"1 20 Pedido Marketplace MKT-9"}));
}

// A quote the ERP turned into a sales order is the ERP's: neither call
// writes over it (nor its payment, status or address); the after-save
// routine still runs, as the platform's order is done with.
TEST_F(IntegrationLookups, AQuoteThatBecameASalesOrderIsNeverRewritten) {
  TOrvModelSalesOrder order;
  FillOrder(order);
  order.Id = 21;  // became sales order 900
  int after = 0;
  EXPECT_TRUE(client.SaveSalesOrderQuote(order, [&] { ++after; }, 5005, true, "", false, false, true));
  EXPECT_TRUE(client.UpdateSalesOrderQuote(order, "", true, true, true));
  // The one run comes from the save; the update takes no routine.
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(saving->calls.empty());
  EXPECT_EQ(test::QueryInt(env.main(), "select count(*) from ORCAMENTO_STATUS"), 0);
  EXPECT_EQ(test::QueryInt(env.main(), "select count(*) from NFE_ENDERECO_ENTREGA where LANCAMENTO = 21"), 0);
  EXPECT_TRUE(records->Logs().empty());
  order.Id = 10;  // still a quote: rewritten
  EXPECT_TRUE(client.UpdateSalesOrderQuote(order, "", true, false, false));
  EXPECT_EQ(saving->calls.front(), "write 10 WEB");
}

TEST_F(IntegrationLookups, AQuoteWhoseLinkIsRefusedIsNotSavedAndSaysWhy) {
  TOrvModelSalesOrder order;
  FillOrder(order);
  int after = 0;
  saving->linkRefused = true;
  EXPECT_FALSE(client.SaveSalesOrderQuote(order, [&] { ++after; }, 5002, false, "MKT", false, false, false));
  // The attempt itself is listed, but no payment or status call follows it. The non-empty "MKT"
  // replaces the client's WEB.
  EXPECT_EQ(saving->calls, (std::vector<std::string>{"write 0 MKT link 5002 3"}));  // nothing after it
  EXPECT_EQ(after, 0);
  // An id beyond 32 bits is never cut down to another order's id: no quote.
  saving->linkRefused = false;
  // 9000000000 exceeds the 32-bit maximum of 2147483647. It is turned down before the writer is
  // called, so the list keeps its single entry, yet the failure is logged with the full id.
  EXPECT_FALSE(client.SaveSalesOrderQuote(order, {}, 9000000000LL, false, "", false, false, false));
  EXPECT_EQ(saving->calls.size(), 1u);
  const auto logs = records->Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].TIPO, "PEDI");
  EXPECT_EQ(logs[0].STATUS, 0);
  EXPECT_EQ(logs[0].INTEGRACAO, "5002");
  EXPECT_NE(logs[0].MENSAGEM.find("lock conflict"), std::string::npos);
  EXPECT_EQ(logs[1].INTEGRACAO, "9000000000");
}

// A status change is the status and its log line, written together or not at
// all; a refused one says why in a "PEDI" row.
TEST_F(IntegrationLookups, AStatusChangeIsWrittenWholeOrNotAtAllAndItsFailureIsLogged) {
  // Each case drops one of the two tables to make half of the change fail, then checks that the
  // other half left no row. Taking both in turn covers a failure on either side, whichever is
  // written first.
  const struct {
    const char* missing;    // the table the change cannot write
    std::string_view ddl;   // made again afterwards
    const char* untouched;  // the other table, left as it was
  } cases[] = {{"ORCAMENTO_STATUS", test::ddl::kOrcamentoStatus, "ORCAMENTO_STATUS_LOG"},
               {"ORCAMENTO_STATUS_LOG", test::ddl::kOrcamentoStatusLog, "ORCAMENTO_STATUS"}};
  std::size_t rows = 0;
  for (const auto& c : cases) {
    env.main().run(std::string("drop table ") + c.missing + ";");
    client.UpdateQuoteStatus("paid", "Pago", 10);
    EXPECT_EQ(test::QueryInt(env.main(), std::string("select count(*) from ") + c.untouched), 0) << c.missing;
    const auto logs = records->Logs();
    // The log store is not emptied between cases, so the expected count grows: 1, then 2.
    ASSERT_EQ(logs.size(), ++rows) << c.missing;
    const auto& row = logs.back();
    EXPECT_EQ(row.TIPO + " " + std::to_string(row.STATUS) + " " + row.CODIGO + " " + row.INTEGRACAO, "PEDI 0 10 paid");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; the text after it must name the missing table.
    EXPECT_EQ(row.MENSAGEM.rfind("Status do Orçamento: 10 não gravado (5 - Pago): ", 0), 0u) << row.MENSAGEM;
    EXPECT_NE(row.MENSAGEM.find(c.missing), std::string::npos) << row.MENSAGEM;
    // Restores the table so that the next case starts with both present and empty.
    env.main().run(c.ddl);
  }
}

TEST_F(IntegrationLookups, AFailedWriteDoesNothingElseAndConvertedOrCancelledQuotesKeepTheirStatus) {
  TOrvModelSalesOrder order;
  FillOrder(order);
  saving->writeOk = false;
  EXPECT_FALSE(client.SaveSalesOrderQuote(order, {}, 5003, false, "", false, false, true));
  // The refused write is the one entry: no payment or status call came after it.
  EXPECT_EQ(saving->calls.size(), 1u);
  order.Id = 0;
  EXPECT_FALSE(client.UpdateSalesOrderQuote(order, "", true, false, false));  // no Id: touches nothing
  EXPECT_EQ(saving->calls.size(), 1u);
  saving->writeOk = true;
  order.Id = 20;
  // The rewrite adds the last three entries of the final list. The two synchronisations that
  // follow add none, not even a status lookup.
  EXPECT_TRUE(client.UpdateSalesOrderQuote(order, "", true, false, false));
  order.Id = 21;  // became sales order 900
  client.SyncQuoteStatus(order);
  order.Id = 11;  // cancelled
  client.SyncQuoteStatus(order);
  EXPECT_EQ(test::QueryInt(env.main(), "select count(*) from ORCAMENTO_STATUS where CODIGO_ORCAMENTO <> 20"), 0);
  EXPECT_EQ(saving->calls, (std::vector<std::string>{"write 0 WEB link 5003 3", "write 20 WEB",  // no link rewritten
                                                     "payment 20 3 CARTAO TID9 NSU8 4", "status? 12 3 paid"}));
}

}  // namespace
}  // namespace orv

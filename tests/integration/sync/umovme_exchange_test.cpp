// The ERP exchange's pure parts: the default price table of a user's list and
// the order record built from a history.
#include <gtest/gtest.h>

#include <string>

#include "umovme_exchange.h"

namespace orv {
namespace {

// An ERP that finds no customer, makes no quote and returns empty data sets, so that the tests
// depend only on what the exchange works out by itself.
class NoErp : public IUmovMeErp {
 public:
  std::int32_t CustomerByCpfCnpj(const std::string&) override { return 0; }
  std::int32_t NewCustomer(const TOrvanePV&) override { return -1; }
  std::int32_t NewQuote(const TOrvanePV&, bool, std::int32_t, bool, std::string&, bool&) override { return 0; }
  bool RelistedQuote(const TOrvanePV&, std::string&, bool&) override { return false; }
  TuMovMeDataSet ProductPrices(const std::string&) override { return {}; }
  TuMovMeDataSet ProductSizes(const std::string&) override { return {}; }
  TuMovMeDataSet ProductStock(const std::string&, std::int32_t) override { return {}; }
};

// The text before the first comma must be a number as it stands: "3, 5" gives 3, but "3 ,5" leaves
// "3 " with its blank and falls back to 1, as do an empty list and "x".
TEST(UmovMeExchange, TheDefaultPriceTableIsTheFirstOfTheList) {
  struct Case {
    const char* list;
    std::int32_t table;
  } cases[] = {{"3,5", 3}, {"3", 3}, {"3, 5", 3}, {"x,5", 1}, {"3 ,5", 1}, {"", 1}, {"  ", 1}};
  NoErp erp;
  // One exchange serves all the cases, so each list must fully replace the one before it.
  TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo exchange(erp);
  for (const auto& c : cases) {
    exchange.SetUsuarioTabelas(c.list);
    EXPECT_EQ(exchange.GetTabelaPadrao(), c.table) << c.list;
  }
}

TField Field(const char* name, const char* value) {
  TField f;
  f.AlternativeIdentifier = name;
  f.FieldHistory.Value = value;
  return f;
}

// Builds a product line whose numbers are texts, as a history carries them. The extra field
// "Outro" is one the record has no place for.
TItem Product(const char* code, const char* quantity) {
  TItem item;
  item.AlternativeIdentifier = code;
  item.Description = std::string("produto ") + code;
  item.CustomField1 = "UN";
  item.Fields = {Field("OrvPVProdQtde", quantity), Field("OrvPVValorUnitario", "2.5"), Field("Outro", "9")};
  return item;
}

TEST(UmovMeExchange, TheOrderRecordOfAHistory) {
  TActivityHistory h;
  h.Id = "777";
  h.Schedule.Agent.Login = "ana";
  h.Schedule.Agent.Name = "Ana Souza";
  h.Schedule.Agent.AlternativeIdentifier = "7";
  h.Schedule.ServiceLocal.AlternativeIdentifier = "5";
  h.Schedule.ServiceLocal.CorporateName = "Maria";
  TSection order;
  order.AlternativeIdentifier = "ORVPEDIDO";
  order.Items.resize(1);
  order.Items[0].Fields = {Field("OrvPVTabelaPreco", "2"), Field("OrvPVDataEmissao", "2025-05-14"),
                           Field("OrvPVTabelaPreco", "3")};
  TSection products1, products2;
  products1.AlternativeIdentifier = products2.AlternativeIdentifier = "ORVPRODUTOS";
  // The products are split over two sections to show that they are joined in order: A, B, then C
  // at index 2.
  products1.Items = {Product("A", "1"), Product("B", "2")};
  products2.Items = {Product("C", "3.5")};
  TSection customer;
  customer.AlternativeIdentifier = "ORVCLIENTE";
  customer.Items.resize(1);
  customer.Items[0].Fields = {Field("OrvPVTipoPessoa", "J"), Field("OrvPVCnpj", "11222333000181"),
                              Field("OrvPVRazaoSocial", "Nova Ltda"), Field("OrvPVEmail", "A@B.COM"),
                              Field("OrvPVCidade", "são paulo")};
  TSection other;  // an unknown section is ignored
  other.AlternativeIdentifier = "orvpedido";
  other.Items.resize(1);
  other.Items[0].Fields = {Field("OrvPVTabelaPreco", "9")};
  // The unknown section comes last on purpose: if "orvpedido" matched regardless of case, its
  // price table 9 would overwrite the 3.
  h.Sections = {order, products1, customer, products2, other};
  h.GeoCoordinates.resize(3);
  h.GeoCoordinates[0].Id = "1";
  h.GeoCoordinates[0].Date = "2025-05-14";
  h.GeoCoordinates[0].Hour = "09:10:11";
  h.GeoCoordinates[0].TypeGeo = "PERIODICALLY";
  h.GeoCoordinates[0].WithGps = "true";
  h.GeoCoordinates[1].Latitude = "1.5";  // no id: left at its reset values
  h.GeoCoordinates[2].Id = "3";
  h.GeoCoordinates[2].Latitude = "-23.5";

  NoErp erp;
  TuMovMeUmvHttpGetActivityHistoryOrvaneAdministrativo exchange(erp);
  // The agent id comes from this setter; the history above leaves its own agent id unset.
  exchange.SetAgentId("31");
  TOrvanePV r;
  exchange.BuildOrvanePV(h, r);
  const auto& pv = r.PedidoVenda;
  EXPECT_EQ(r.Usuario.Login, "ana");
  EXPECT_EQ(r.Usuario.AgentId, "31");
  EXPECT_EQ(pv.Id, "777");
  // The customer's and the seller's codes come from the alternative identifiers of the service
  // local and the agent, turned from text to numbers.
  EXPECT_EQ(pv.CodigoCliente, 5);
  EXPECT_EQ(pv.CodigoVendedor, 7);
  EXPECT_EQ(pv.NomeVendedor, "ANA SOUZA");
  EXPECT_EQ(pv.TabelaPreco, 3);  // a later match overwrites
  EXPECT_EQ(pv.DataEmissao, EncodeDate(2025, 5, 14));
  ASSERT_EQ(pv.Produtos.size(), 3u);
  EXPECT_EQ(pv.Produtos[2].CodigoProduto, "C");
  EXPECT_DOUBLE_EQ(pv.Produtos[2].Quantidade, 3.5);
  EXPECT_DOUBLE_EQ(pv.Produtos[0].ValorUnitario, 2.5);
  EXPECT_EQ(pv.Produtos[0].UnidadeProduto, "UN");
  // The 14 digits come out punctuated as a CNPJ.
  EXPECT_EQ(pv.ClienteNovo.CpfCnpj, "11.222.333/0001-81");
  // No zip field was sent, so the record holds the zero CEP in its punctuated form.
  EXPECT_EQ(pv.ClienteNovo.Endereco.CEP, "00.000-000");
  EXPECT_EQ(pv.ClienteNovo.Endereco.Cidade, "SÃO PAULO");
  EXPECT_EQ(pv.ClienteNovo.Email, "a@b.com");
  // The new customer's name wins over "Maria", the name of the history's service local.
  EXPECT_EQ(pv.NomeCliente, "NOVA LTDA");
  ASSERT_EQ(pv.GPS.size(), 3u);
  // The separate date and hour texts are joined into one instant.
  EXPECT_EQ(pv.GPS[0].DataHora, EncodeDateTime(2025, 5, 14, 9, 10, 11));
  EXPECT_EQ(pv.GPS[0].TypeGeo, 1);
  EXPECT_TRUE(pv.GPS[0].WithGps);
  // A coordinate without an id still takes its place in the list, which keeps the third at index
  // 2, but its latitude of 1.5 is not taken over.
  EXPECT_EQ(pv.GPS[1].Id, "");
  EXPECT_EQ(pv.GPS[1].Latitude, 0);
  EXPECT_EQ(pv.GPS[2].Latitude, -23.5);
}

}  // namespace
}  // namespace orv

// The quote e-mail: the HTML file from the branch's template, and the message
// that goes out through the loopback SMTP server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dao_adm_sales_order.h"
#include "domain_test_env.h"
#include "email_fixtures.h"
#include "fixed_clock.h"
#include "quote_fixtures.h"
#include "quote_test_data.h"
#include "smtp_test_server.h"
#include "sql_text.h"

namespace orv {
namespace {

using test::AddItem;
using test::DomainTestEnv;

// The bars keep neighbouring values apart, so an empty one shows as two bars in a row.
// [NAO_EXISTE] names no known field and must come through unchanged.
const std::string kTemplate =
    "<html><img src=\"[LOGO_FILIAL]\">[CODIGO_PEDIDO]|[DATA_EMISSAO]|[DATA_ENTREGA]|[DESTINO_RAZAO]|"
    "[TOTAL_PEDIDO]|[PERC_DESCONTO]|[OBS]|[NAO_EXISTE]<table>[ITENS_PEDIDO]</table>"
    "[NUM_TOTAL_ITENS]|[QTDE_TOTAL_ITENS]|[PRECO_MEDIO]</html>";

// The port is passed in because the loopback server's port is known only once it runs. The quote
// row is stored under 1000 before any quote exists, so the sending test relies on the insert
// handing out that number. The customer name carries both markup and a placeholder, to show that
// values are escaped and not expanded a second time.
std::string MailRows(std::uint16_t port) {
  return R"(
insert into LIVRE (CODIGO, FILIAL, DESCRICAO) values ('001SRP', 2, 'S');
insert into LIVRE (CODIGO, FILIAL, DESCRICAO2) values ('2EMA', 2, 'Segue o orçamento.' || ascii_char(13) || ascii_char(10) || '<Obrigado>');
insert into USUARIOS (CODIGO, NOME, EMAIL) values (3, 'GERENTE', 'user@example.com');
insert into CFGEMAILS (IDEMAIL, EMAIL, LOGIN, PASSWRD, SERVERSMTP, AUTENTICADO, PORTA_ENVIO, TIPO_CONTA, CRIPTOGRAFIA)
  values (10, 'Vendas', 'vendas@orvane.com.br', 'x', '127.0.0.1', 0, )" +
         std::to_string(port) + R"(, 0, 0);
insert into CFGEMAILSFILIAL (IDFILIAL, IDORIGEM, IDUSUARIO, IDEMAIL, DOCBAS_ID) values (2, 1, -1, 10, 60);
insert into DOCUMENTOS_BASE (DOCBAS_ID, DOCBAS_CONTEUDO) values (60, ')" + kTemplate + R"(');
insert into FX_ORCAMENTOS (PEDIDO, EMISSAO, ENTREGA, NOME_CLIENTE, TOTAL_LIQUIDO, OBESERVACOES, CODIGO_FILIAL,
  FANTASIA_FILIAL, EMAIL_VENDEDOR, DEST_EMAILS_PADRAO, DEST_EMAILS_ORCAMENTO)
  values (1000, '10.03.2025', '15.03.2025', '<b>Loja</b> & Cia [TOTAL_PEDIDO]', 1234.5, 'Frágil', 2,
          'Loja Dois', 'vend@example.com', 'cliente@example.com', '  ');
)";
}

std::string ReadFile(const std::string& path) {
  // Binary mode leaves the line ends and the leading mark as they were written, since the texts
  // are compared byte by byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The order's two shirt lines, 2 of size P and 1 of size M, merge into one row: quantity 3 at
// 10,00 gives 30,00.
const std::string kShirtRow =
    "<tr>\r\n"
    "  <td class=\"orv-table-col-img\"><img src=\"data:image/jpg;base64,SlBFRw==\"></td>\r\n"
    "  <td class=\"orv-table-col-produto\">CAM-01</td>\r\n"
    "  <td class=\"orv-table-col-descr\">CAMISETA BASICA\r\n"
    "    <div>\r\n"
    "      <table class=\"orv-table-tamanhos\" style=\"width:50px; height:40px;\">\r\n"
    "        <tr>\r\n"
    "          <th>P</th>\r\n<th>M</th>\r\n\r\n"
    "        </tr>\r\n"
    "        <tr>\r\n"
    "          <td>2</td>\r\n<td>1</td>\r\n\r\n"
    "        </tr>\r\n"
    "      </table>\r\n"
    "    </div>\r\n"
    "  </td>\r\n"
    "  <td class=\"orv-table-col-un\">PC</td>\r\n"
    "  <td class=\"orv-table-col-qtde\">3</td>\r\n"
    "  <td class=\"orv-table-col-vlr-unit\">10,00</td>\r\n"
    "  <td class=\"orv-table-col-vlr-total\">30,00</td>\r\n"
    "</tr>\r\n";
// No size table appears, because the product has no grid. 1,5 times 4,25 is 6,375, shown as 6,38.
const std::string kPantsRow =
    "<tr>\r\n"
    "  <td class=\"orv-table-col-img\"><img src=\"data:image/jpg;base64,\"></td>\r\n"  // a product without photo
    "  <td class=\"orv-table-col-produto\">CAL-02</td>\r\n"
    "  <td class=\"orv-table-col-descr\">CALCA &lt;JEANS&gt;\r\n"
    "  </td>\r\n"
    "  <td class=\"orv-table-col-un\">UN</td>\r\n"
    "  <td class=\"orv-table-col-qtde\">1,5</td>\r\n"
    "  <td class=\"orv-table-col-vlr-unit\">4,25</td>\r\n"
    "  <td class=\"orv-table-col-vlr-total\">6,38</td>\r\n"
    "</tr>\r\n";

class QuoteEmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // the pants sold by the piece: a product without a size grid
    env.main().run(test::kCatalogueRows + MailRows(server.port()) +
                   "update PRODUTO set GRADE = 0 where CODIGO = 'CAL-02';\n");
    // Opening a file does not create its folder, and a failed stream would go unnoticed here,
    // leaving the quote without a logo.
    std::filesystem::create_directories(env.appFolder() + "images/stores");
    // 100 bytes make 34 Base64 groups, or 136 characters, enough to force one line break after the
    // 76th. The number in the name is the branch set on the order below.
    std::ofstream(env.appFolder() + "images/stores/StoreLogo000002.jpg", std::ios::binary) << std::string(100, 'L');
    order.Clear();
    // Not the number the quote ends up with: the insert replaces it with 1000.
    order.Id = 88;
    order.Company->Id = 2;
    order.People->FedCode = 12345678909;
    order.People->FullName = "Cliente";
    AddItem(order, "CAM-01", 1, 2, 10);
    AddItem(order, "CAM-01", 2, 1, 10);
    AddItem(order, "CAL-02", 0, 1.5, 4.25, false);
  }

  test::FixedClock clock{EncodeDateTime(2025, 3, 14, 10, 0, 0)};
  // Declared before the environment, so it is destroyed after it and is still listening while the
  // environment shuts down.
  test::SmtpTestServer server;
  DomainTestEnv env{test::QuoteFixtureScript()};
  TOrvModelSalesOrder order;
};

TEST_F(QuoteEmailTest, TheQuoteIsSavedAsHtmlAndSentWithItAttached) {
  TOrvDAOAdmSalesOrder dao;
  dao.SetUserCurrentID(3);
  ASSERT_TRUE(dao.Insert(order, true, false)) << dao.MessageResult();
  ASSERT_EQ(order.Id, 1000);
  // The mail work runs in the background after Insert returns; without this wait the file and the
  // message might not be there yet.
  DomainTestEnv::drainBackground();

  std::string html = ReadFile(env.appFolder() + "email/Orc001000.html");
  ASSERT_TRUE(html.starts_with("\xEF\xBB\xBF"));
  html.erase(0, 3);
  const std::string head =
      "<html><img src=\"data:image/jpg;base64,";
  ASSERT_TRUE(html.starts_with(head)) << html;
  const std::size_t logoEnd = html.find('"', head.size());
  const std::string logoText = html.substr(head.size(), logoEnd - head.size());
  ASSERT_EQ(logoText.size(), 76u + 2 + 60);
  EXPECT_EQ(logoText.substr(76, 2), "\r\n");
  EXPECT_EQ(logoText.find("\r\n", 78), std::string::npos);

  // The [TOTAL_PEDIDO] that came in with the customer name stays as text, while the template's own
  // one became the amount. Delivery on the 15th still falls in the first fortnight.
  const std::string middle =
      "\">1000|10/03/2025|1ª Quinzena de 03/2025|&lt;b&gt;Loja&lt;/b&gt; &amp; Cia [TOTAL_PEDIDO]|R$ 1.234,50|0%|"
      "<br><div class=\"orv-note\"><p><strong>Anotações</strong></p><p>Frágil</p></div>|[NAO_EXISTE]<table>";
  // Two products, not three order lines; 3 + 1,5 = 4,5 pieces; and 36,38 / 4,5 gives the average
  // of 8,08.
  const std::string tail = "</table>2|4,5|8,08</html>";
  const std::string rest = html.substr(logoEnd);
  // The order of the two products is not fixed, so either is accepted. Trimming the joined text
  // removes only the line break after the last row.
  const std::string rowsAB = TrimText(kShirtRow + kPantsRow);
  const std::string rowsBA = TrimText(kPantsRow + kShirtRow);
  EXPECT_TRUE(rest == middle + rowsAB + tail || rest == middle + rowsBA + tail) << rest;

  const auto messages = server.messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto& m = messages[0];
  // The customer's and the salesman's addresses come from the quote row and the last from user 3,
  // set as current above. The blank second customer field adds no recipient.
  EXPECT_EQ(m.recipients, (std::vector<std::string>{"cliente@example.com", "vend@example.com", "user@example.com"}));
  EXPECT_NE(m.data.find("\r\nCc: "), std::string::npos);
  EXPECT_NE(m.data.find("Subject: Loja Dois"), std::string::npos);
  EXPECT_NE(m.data.find("Orc001000.html"), std::string::npos);
  EXPECT_NE(test::MailBody(m).find("&lt;Obrigado&gt;"), std::string::npos);
}

TEST_F(QuoteEmailTest, TheFortnightAndTheEmptyParts) {
  TOrvDAOAdmSalesOrder dao;
  // The 15th and 16th are the two sides of the boundary; the December case shows that month and
  // year follow the delivery date, not the clock.
  const struct {
    const char* delivery;
    const char* fortnight;
  } cases[] = {{"15.03.2025", "1ª Quinzena de 03/2025"}, {"16.03.2025", "2ª Quinzena de 03/2025"},
               {"01.12.2024", "1ª Quinzena de 12/2024"}};
  for (const auto& c : cases) {
    // This test inserts no items for the quote, so the quantity is 0 and the average stays blank
    // instead of being divided by zero.
    env.main().run(std::string("update FX_ORCAMENTOS set ENTREGA = '") + c.delivery + "', OBESERVACOES = null;");
    const auto mail = dao.BuildEmail(1000);
    EXPECT_NE(mail.Html.find(c.fortnight), std::string::npos) << c.delivery;
    EXPECT_NE(mail.Html.find("|0%||[NAO_EXISTE]"), std::string::npos);  // no notes, no block
    EXPECT_NE(mail.Html.find("<table></table>0|0|</html>"), std::string::npos);  // no items, no average
    EXPECT_EQ(mail.CustomerEmails, "cliente@example.com");
  }
  // An unknown quote still gets a file name, its number padded to six digits, so the empty HTML is
  // what shows that nothing was found.
  const auto none = dao.BuildEmail(999);
  EXPECT_EQ(none.Html, "");
  EXPECT_EQ(none.CompanyID, 0);
  EXPECT_EQ(none.FileName, env.appFolder() + "email/Orc000999.html");
}

}  // namespace
}  // namespace orv

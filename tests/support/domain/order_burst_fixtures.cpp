/*
 * Builds the database and the messages for a burst of orders, and tells from an answer whether an
 * order was taken. The script creates the known customers with the same document numbers that
 * TOrderBurst later computes for its orders, so the two sides agree through shared constants and
 * Cpf, not through a lookup. Each order's content follows from the burst's first number and the
 * order's index alone.
 */
#include "order_burst_fixtures.h"

#include "catalogue_fixtures.h"
#include "fixture_tables.h"
#include "login_fixtures.h"
#include "quote_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

// Has to stay equal to kOrders minus kNew, 100 - 40, so that each known customer gets one order in
// a burst. With fewer, the modulo in Document would give some customers two.
constexpr int kKnown = 60;
constexpr long long kKnownDocuments = 100000000;
// The two bases keep the documents of new customers out of the range 100000001 to 100000060 that
// the script stores.
constexpr long long kNewDocuments = 200000000;

}  // namespace

// Takes a non-negative number and keeps its last nine digits, padded with zeros on the left. Each
// check digit comes from a weighted sum modulo 11, and the second also counts the first. For
// 100000001 the first sum is 10 + 2 = 12, rest 1, digit 0; the second is 11 + 3 = 14, rest 3,
// digit 8, giving 10000000108.
std::string Cpf(long long nineDigits) {
  std::string d = std::to_string(nineDigits % 1000000000);
  d.insert(0, 9 - d.size(), '0');
  for (int length = 9; length < 11; ++length) {
    int sum = 0;
    for (int i = 0; i < length; ++i) sum += (d[i] - '0') * (length + 1 - i);
    const int rest = sum % 11;
    d += static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
  }
  return d;
}

// Expects the 11 digits Cpf returns: 10000000108 becomes 100.000.001-08.
std::string FormattedCpf(const std::string& digits) {
  return digits.substr(0, 3) + "." + digits.substr(3, 3) + "." + digits.substr(6, 3) + "-" + digits.substr(9);
}

std::string AppServiceScript() {
  std::string script;
  for (const char* table : {"ENDERECO_ENTREGA", "AUDITORIA", "COLECOES", "GRADE_TABELA"})
    script += FindTableSchema(table)->ddl;
  return script +
         ddl::Script({ddl::kOrvRepUsuarios, ddl::kDestinatarioWeb, ddl::kOrvRepUsuariosFilial, ddl::kOrvRepListas,
                      ddl::kOrvRepCatalogo}) +
         R"(
insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, null, 'Ana', 0, 1, '100201');
insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (15, 1);
insert into FX_ORVREP_USUARIOS_CONDPGTO (USUARIO, COND_PGTO) values (15, 10);
insert into FX_ORVREP_USUARIOS_TIPOCOB (USUARIO, TIPO_COBRANCA) values (15, 'BOL');
)";
}

std::string OrderBurstScript() {
  // The names passed are tables the quote script has already made. The login rows and the app's
  // rows come after both sets of tables.
  std::string script = QuoteFixtureScript() +
                       LoginFixtureScript({"CEP", "PAISES", "FILIAL", "USUARIOS", "VENDEDOR", "LIVRE", "TABELA"}) +
                       LoginFixtureRows() + AppServiceScript();
  // The catalogue builder receives the script as it stands so far; its text and the product's rows
  // are then appended behind it.
  script += CatalogueFixtureScript(script) + R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, UNIDADE, CADASTRO)
  values ('MEIA01', 'MEIA', 'PA', 'S', 1, 'UN', '01.01.2024');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('MEIA01-3', 'MEIA01', 3, 10);
)";
  // The first pass adds customer 5001 with the document 100.000.001-08. Document must go on
  // computing the same numbers, or these customers would look new.
  for (int i = 1; i <= kKnown; ++i)
    script += "insert into CLIENTES (CODIGO, NOME, CPF, VEND_COD_01) values (" + std::to_string(5000 + i) +
              ", 'CLIENTE " + std::to_string(i) + "', '" + FormattedCpf(Cpf(kKnownDocuments + i)) + "', 7);\n";
  return script;
}

// In a burst starting at 100, order 5 is for a new customer built from 200000105. Order 40 goes to
// the first known customer, 100000001, and order 99 to the last, 100000060; these do not depend on
// the burst's first number.
std::string TOrderBurst::Document(int i) const {
  return i < kNew ? Cpf(kNewDocuments + FFirst + i) : Cpf(kKnownDocuments + 1 + (i - kNew) % kKnown);
}

// The order number also goes into the hash code and the customer's name, so they differ between
// orders. This form names price table 1, the JSON form price table 3.
std::string TOrderBurst::AppXml(int i) const {
  const std::string n = std::to_string(FFirst + i);
  return "<pedidos><pedido><lancamento>" + n + "</lancamento><codigovendedor>7</codigovendedor>"
         "<codigoempresa>1</codigoempresa><condpgto><codigo>10</codigo><descricao>A VISTA</descricao></condpgto>"
         "<tipocobranca>BOL</tipocobranca><tabelapreco>1</tabelapreco><logusuario>ANA</logusuario>"
         "<dataemissao>05-11-2026</dataemissao><pedidohashcode>B-" + n + "</pedidohashcode>"
         "<cliente><cnpj>" + Document(i) + "</cnpj><razaosocial>Cliente " + n + "</razaosocial></cliente>"
         "<itens><item><sequencia>1</sequencia><codigoproduto>MEIA01</codigoproduto><quantidade>2</quantidade>"
         "<valorunitario>10</valorunitario></item></itens></pedido></pedidos>";
}

std::string TOrderBurst::AppJson(int i) const {
  return R"([{"id":)" + std::to_string(FFirst + i) +
         R"(,"dateIssue":"2025-03-10T00:00:00.000Z","salesMan":[{"id":7}],"people":{"fedCode":)" + Document(i) +
         R"(,"fullName":"Cliente )" + std::to_string(FFirst + i) +
         R"("},"company":{"id":1},"priceList":{"id":3,"updatePrice":true},)"
         R"("payments":[{"paymCond":{"id":10},"finanDocum":{"initials":"BOL"}}],)"
         R"("items":[{"sequence":1,"amount":2,"unitatyValue":10,"item":{"itemBase":{"mainCode":"MEIA01"}}}]}])";
}

// Both conditions count: an answer with a quote and an error beside it is not taken.
bool TOrderBurst::XmlTaken(const std::string& answer) {
  return answer.find("<orcamento>") != std::string::npos && answer.find("<erro>") == std::string::npos;
}

// Matches the exact text, so a space after the colon would read as a refusal.
bool TOrderBurst::JsonTaken(const std::string& answer) {
  return answer.find(R"("success":true)") != std::string::npos;
}

}  // namespace orv::test

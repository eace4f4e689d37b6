// J&T Express against a loopback fake: the signed form of each request (the
// fake's check recomputes the digest from the body), the shipment order made
// from an invoice, the bill code it records, and the tracking rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "carrier_jt_express.h"
#include "carrier_test.h"
#include "debug_files.h"
#include "json_text.h"
#include "lib_hash.h"
#include "plain_text.h"
#include "tracking_fields.h"

namespace orv {
namespace {

using namespace test;

// Must equal the ENVIROM_ID inserted in SetUpTestSuite; it also appears as the last part of the
// recorded movement row.
constexpr int kJtExpressJT = 23;
const std::string kJtExpressInvoiceKey = "41261201234567000189550010000045671000045678";
// The key as it enters the digest, without the trailing space that the settings row stores after
// it. The account is trimmed in the same way before it becomes a header.
const std::string kPrivateKey = "s3nh4-secreta";

// The body of a form as it was sent, decoded.
std::string FormValue(const std::string& body, const std::string& name) {
  // The name is looked for only at the start of the body, so a field in any later place gives an
  // empty text.
  const std::string head = name + "=";
  if (body.rfind(head, 0) != 0) return {};
  std::string out;
  // Decoding runs to the end of the body and does not stop at "&", which suits requests whose only
  // field is bizContent. An "&" inside the content arrives as %26 and is decoded here.
  for (std::size_t i = head.size(); i < body.size(); ++i) {
    if (body[i] == '+') {
      // The plus sign is the form encoding of a space; a real plus arrives as %2B.
      out += ' ';
    } else if (body[i] == '%' && i + 2 < body.size()) {
      // Two hexadecimal digits make one byte, so "ã", sent as %C3%A3, takes two rounds. The length
      // test before it keeps a cut-off escape at the end as plain text.
      out += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += body[i];
    }
  }
  return out;
}

// The carrier's check of a request: the account, a timestamp, and the digest
// of the business content with the account's private key.
bool SignatureHolds(const RecordedRequest& r) {
  // The digest covers the content before form encoding, so it has to be decoded first. An empty
  // result means the field was missing and fails the check.
  const std::string content = FormValue(r.body, "bizContent");
  return !content.empty() && r.header("apiAccount") == "usuario" && !r.header("timestamp").empty() &&
         r.header("Content-Type") == "application/x-www-form-urlencoded" &&
         r.header("digest") == TOrvLibHash::Base64(TOrvLibHash::Md5(content + kPrivateKey));
}

// The suite has its own database, with the extra tables and company data that a shipment order
// needs. Each test starts from one complete invoice, number 100, and changes only what it is
// about.
class JTExpress : public CarrierTest {
 protected:
  // This takes the place of the base version and does not call it, so everything the suite needs
  // from the start must be in this script. The company is inserted without a fax, which the
  // expected order relies on.
  static void SetUpTestSuite() {
    env_ = std::make_unique<DomainTestEnv>(
        CarrierFixtureScript() + JTExpressTablesScript() +
            "insert into INTEGRACAO_ENVIROMENT (ENVIROM_ID, ENVIROM_CLASS) values (23, 'JTExpressRESTV1');\n"
            "insert into FILIAL (CODIGO, CNPJ, RAZAO, FANTASIA, IE, EMAIL, FONE, ENDERECO, NUMERO, BAIRRO, CIDADE, "
            "UF, CEP) values (1, '01.234.567/0001-89', 'Indústria Orvane de Calçados Ltda ME', 'Orvane', "
            "'123.456.789', 'fiscal@orvane.com.br', '(44) 3025-1000', 'Rua São João', '1.200', 'Centro', "
            "'Maringá', 'PR', '87.020-000');\n",
        false);
  }

  void SetUp() override {
    CarrierTest::SetUp();
    // The database lasts for the whole suite, so these tables are emptied before each test. A
    // delivery address left behind, for example, would replace the receiver's address in the next
    // order. The items are inserted out of sequence and together with a service line, so that
    // sorting and filtering show in the result. Invoice 100 names order 21, and order 12 points
    // back to the invoice, so a recorded bill code must reach two orders.
    run("delete from FAT_CORP; delete from PRODUTO; delete from FX_DESTINATARIO; delete from ENDERECO_ENTREGA;"
        "delete from NFE_ENDERECO_ENTREGA; delete from CEP; delete from INTEGRACAO_MOVIMENTO_FRETES;"
        "insert into FATURA (CODIGO, NUM_PE, P_BRUTO, QUANTIDADE, FATURA, SERIE, TOTAL_NOTA, ADICIONAIS, FILIAL, "
        "CLIENTE, TIPOCLIENTE) values (100, 21, '12,5', '3', '4567', '1', 1500, 'Frágil', 1, 5, 'CLI');"
        "insert into NFE (STATUS, FATURA, CHAVE_ACESSO, MOVIMENTO, CODIGO_RESPOSTA) values ('A', 100, '" +
        kJtExpressInvoiceKey +
        "', 'F', 100);"
        "insert into FX_DESTINATARIO (DEST_TIPO, DEST_CODIGO, DEST_NOME_COMPLETO, DEST_FANTASIA, DEST_CPF_CNPJ, "
        "DEST_RG_IE, DEST_PESSOA, DEST_ENDPRI_LOGRAD, DEST_ENDPRI_NUMERO, DEST_ENDPRI_BAIRRO, DEST_ENDPRI_CIDADE, "
        "DEST_ENDPRI_UF, DEST_ENDPRI_CEP, DEST_FONE, DEST_EMAILS, DEST_FONE_DDD) values ('CLI', 5, "
        "'José Antônio Conceição de Araújo Sobrinho', 'Zé Calçados', '012.345.678-90', '12.345.678-9', 'F', "
        "'Av. Brasil', '50', 'Zona 1', 'Maringá', 'PR', '87013-000', '(44) 99876-5432', 'ze@example.com', '44');"
        "insert into PRODUTO (CODIGO, CODIGO_NCMSH) values ('P1', '6403.99.90');"
        "insert into PRODUTO (CODIGO, CODIGO_NCMSH) values ('P2', '6402.20.00');"
        "insert into FAT_CORP (CODIGO, NOTA, PS, SEQ, PRODUTO, DESCRICAO, TOTAL_PRODUTO) values "
        "('I1', 100, 'P', 2, 'P2', 'Sandália', 99.9);"
        "insert into FAT_CORP (CODIGO, NOTA, PS, SEQ, PRODUTO, DESCRICAO, TOTAL_PRODUTO) values "
        "('I2', 100, 'P', 1, 'P1', 'Bota', 1400.1);"
        "insert into FAT_CORP (CODIGO, NOTA, PS, SEQ, PRODUTO, DESCRICAO, TOTAL_PRODUTO) values "
        "('I3', 100, 'S', 3, null, 'Frete', 10);"
        "insert into PEDIDO (CODIGO) values (21); insert into PEDIDO (CODIGO, NUM_FA) values (12, 100);");
    // The last argument holds the customer code and the password in one text, split at the slash.
    settingsRow(kJtExpressJT, "/jt", "CUST01/senha123");
  }

  // Makes a new carrier from the settings row as it stands now, so a test can change the row and
  // call this again.
  std::unique_ptr<TOrvJTExpressRESTV1> jt() {
    auto made = carrier("JTExpressRESTV1", kJtExpressJT);
    auto* typed = dynamic_cast<TOrvJTExpressRESTV1*>(made.get());
    EXPECT_NE(typed, nullptr);
    // The first pointer gives up the object before the typed one takes it; with two owners it
    // would be deleted twice.
    made.release();
    return std::unique_ptr<TOrvJTExpressRESTV1>(typed);
  }

  // Builds the order without sending it. The company starts at 0, so the check for 1 proves that
  // BuildOrder set it from the invoice.
  std::string order() {
    std::int32_t company = 0;
    auto made = jt()->BuildOrder(100, company);
    EXPECT_TRUE(made.has_value());
    EXPECT_EQ(company, 1);
    return made ? json::Write(*made) : std::string();
  }

  static std::string ReadFile(const std::string& path) {
    // Opened in binary mode so that line ends are compared as written. A missing file reads as
    // empty text and then fails the comparison.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// ---------------------------------------------------------------------------
// Account, signature and codes

TEST_F(JTExpress, CodeAppSplitsIntoCustomerCodeAndPassword) {
  auto c = jt();
  EXPECT_EQ(c->GetCustomerCode(), "CUST01");
  EXPECT_EQ(c->GetCustomerPassword(), "senha123");
  // The password digest is the MD5 in upper-case hexadecimal. It is itself part of the text hashed
  // for the customer digest below, so a change of letter case would change that digest too.
  EXPECT_EQ(c->GetPasswordDigest(), orv::text::HexUpper(TOrvLibHash::Md5("senha123")));
  // Customer code, password digest and private key are joined in this order without separators,
  // then hashed and written as Base64. This digest goes inside the order, while the one in the
  // request header covers the whole content.
  EXPECT_EQ(c->GetCustomerDigest(),
            TOrvLibHash::Base64(TOrvLibHash::Md5("CUST01" + c->GetPasswordDigest() + kPrivateKey)));
  // Without "/": no customer code, the whole text is the password; with two, the first splits.
  for (const auto& [app, code, password] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"senha-sem-codigo", "", "senha-sem-codigo"}, {"C1/a/b", "C1", "a/b"}, {"", "", ""}}) {
    // The old row has to go first, so that the carrier made next reads only the new text.
    run("delete from INTEGRACAO_REST");
    settingsRow(kJtExpressJT, "/jt", app);
    auto other = jt();
    EXPECT_EQ(other->GetCustomerCode(), code) << app;
    EXPECT_EQ(other->GetCustomerPassword(), password) << app;
  }
}

TEST_F(JTExpress, SignRequestGivesTheFourParametersWithTheRealUnixTime) {
  TOrvRestParamList list;
  // An entry from an earlier request; the size of 4 shows that SignRequest clears the list before
  // filling it.
  list.emplace_back("stale", TRESTRequestParameterKind::pkHTTPHEADER, "x");
  jt()->SignRequest(R"({"a":"b"})", list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Name, "apiAccount");
  EXPECT_EQ(list[0].Value, "usuario");
  EXPECT_EQ(list[1].Name, "digest");
  // The private key is appended directly to the unencoded content, the same formula SignatureHolds
  // recomputes.
  EXPECT_EQ(list[1].Value, TOrvLibHash::Base64(TOrvLibHash::Md5(std::string(R"({"a":"b"})") + kPrivateKey)));
  EXPECT_EQ(list[2].Name, "timestamp");
  // 14/12/2026 10:00 in UTC-3 is 13:00 UTC
  EXPECT_EQ(list[2].Value, "1797253200");
  EXPECT_EQ(list[3].Name, "bizContent");
  // Only the content is a form field. The account, digest and timestamp are headers, as the loop
  // below checks.
  EXPECT_EQ(list[3].Kind, TRESTRequestParameterKind::pkGETorPOST);
  EXPECT_EQ(list[3].Value, R"({"a":"b"})");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list[i].Kind, TRESTRequestParameterKind::pkHTTPHEADER);
}

TEST_F(JTExpress, ErrorMessagesAndScanTimesAndDecimals) {
  // Code 1 is success. Zero, an empty text and text that is no number give the plain "Erro", and
  // so does the twenty-digit code, which is too large even for a 64-bit integer. Known codes get
  // their own text, and 145003312 is a usable number that is not in the list. The code is put
  // first in each message, even when it is empty.
  for (const auto& [code, message] : std::vector<std::pair<std::string, std::string>>{
           {"1", "1 - Sucesso"},
           {"0", "0 - Erro"},
           {"abc", "abc - Erro"},
           {"", " - Erro"},
           {"145003101", "145003101 - O número do pedido do cliente já existe, o pedido não pode ser feito!"},
           {"1450033318", "1450033318 - COD (dinheiro na entrega) não pode ser superior a 30000"},
           {"145003312", "145003312 - Falha e/ou Erro Não Catalogado"},
           {"99999999999999999999", "99999999999999999999 - Erro"}})
    EXPECT_EQ(TOrvJTExpressRESTV1::GetErrorMessage(code), message) << code;
  EXPECT_EQ(TOrvJTExpressRESTV1::FormatScanTime("2026-12-15 08:30:05"), "15/12/2026 08:30:05");
  EXPECT_EQ(TOrvJTExpressRESTV1::FormatScanTime("2026-12-15"), "15/12/2026");
  // The parts are cut out by position and not parsed as a date, so an empty time leaves just the
  // two separators, and no error is raised.
  EXPECT_EQ(TOrvJTExpressRESTV1::FormatScanTime(""), "//");
  // The decimal sign is a point whatever the locale, trailing zeros are dropped, and at most four
  // decimals remain: 0.12345 becomes 0.1235.
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {1500, "1500"}, {99.9, "99.9"}, {1234.5, "1234.5"}, {0.12345, "0.1235"}, {0, "0"}})
    EXPECT_EQ(TOrvJTExpressRESTV1::FormatDecimal(value), text) << value;
}

// ---------------------------------------------------------------------------
// Shipment order

// The order of invoice 100: the company without a fax ("mobile" 30), a
// person receiver (11-digit tax number, no mobile: 0), a 41-character name
// cut to 30 without accents, the product items by sequence (not the service),
// every character above 127 escaped.
const std::string kOrder =
    R"({"customerCode":"CUST01","digest":"DIGEST","txlogisticId":"100","expressType":"EZ","orderType":"2",)"
    R"("serviceType":"02","deliveryType":"03","sender":{"name":"Industria Orvane de Calcados L",)"
    R"("company":"Orvane","postCode":"87020000","mailBox":"fiscal@orvane.com.br","taxNumber":"01234567000189",)"
    R"("mobile":"30","phone":"4430251000","prov":"PR","city":"Maringa","area":"Centro","street":"Rua Sao Joao",)"
    R"("streetNumber":"1.200","address":"Rua Sao Joao,1.200 - Maringa - PR","areaCode":"44",)"
    R"("ieNumber":"123.456.789"},"receiver":{"name":"Jose Antonio Conceicao de Arau","company":"Ze Calcados",)"
    R"("postCode":"87013000","mailBox":"ze@example.com","taxNumber":"01234567890","mobile":"0",)"
    R"("phone":"44998765432","prov":"PR","city":"Maringa","area":"Zona 1","street":"Av. Brasil",)"
    R"("streetNumber":"50","address":"Av. Brasil,50 - Maringa - PR","areaCode":"44","ieNumber":"12.345.678-9"},)"
    R"("translate":{"name":"Industria Orvane de Calcados L","company":"Orvane","postCode":"87020000",)"
    R"("mailBox":"fiscal@orvane.com.br","taxNumber":"01234567000189","mobile":"30","phone":"4430251000",)"
    R"("prov":"PR","city":"Maringa","street":"Rua Sao Joao","streetNumber":"1.200","address":"Rua Sao Joao,)"
    R"(1.200 - Maringa - PR","ieNumber":"123.456.789","area":"Centro"},"goodsType":"bm000005",)"
    R"("weight":"12.5","remark":"Fr\u00E1gil","items":[{"itemType":"bm000005","itemName":"Bota",)"
    R"("number":"1","itemValue":"1400.1","desc":"Bota","itemNcm":"6403.99.90"},{"itemType":"bm000005",)"
    R"("itemName":"Sand\u00E1lia","number":"2","itemValue":"99.9","desc":"Sand\u00E1lia","itemNcm":"6402.20.00"}],)"
    R"("totalQuantity":"3","invoiceNumber":"41261201234567000189550010000045671000045678","invoiceSerialNumber":"1",)"
    R"("invoiceMoney":"1500","taxCode":"100","invoiceAccessKey":"41261201234567000189550010000045671000045678",)"
    R"("documentNumber":"4567","documentSeries":"1","invoiceType":"NFe"})";

std::string OrderWithDigest(const std::string& digest) {
  std::string out = kOrder;
  // Finds the upper-case word only, so the member name "digest" before it stays as it is. The 6 is
  // the length of that word and must change with it.
  out.replace(out.find("DIGEST"), 6, digest);
  return out;
}

TEST_F(JTExpress, TheOrderOfAnInvoiceHasItsMembersInOrder) {
  // The orders are compared as text, so the sequence of the members and the form of the escapes
  // count as well as the values.
  EXPECT_EQ(order(), OrderWithDigest(jt()->GetCustomerDigest()));
}

// Two bill codes for the same order, so that a test can tell which one is kept.
const char* const kAccepted =
    R"({"code":"1","msg":"success","data":{"sortingCode":"SC-9","createOrderTime":"2026-12-14 10:00:01",)"
    R"("orderList":[{"txlogisticId":"100","billCode":"JT0001"},{"txlogisticId":"100","billCode":"JT0002"}]}})";

TEST_F(JTExpress, AnAcceptedOrderIsSignedAndItsLastBillCodeRecorded) {
  // Three answers are queued for one address and used in turn by the three SendInvoice calls
  // below: two bill codes, then one, then none.
  server.on("POST", "/jt/order/addOrder", FakeReply(200, kAccepted));
  server.on("POST", "/jt/order/addOrder",
            FakeReply(200, R"({"code":"1","data":{"orderList":[{"txlogisticId":"100","billCode":"JT0003"}]}})"));
  server.on("POST", "/jt/order/addOrder", FakeReply(200, R"({"code":"1","data":{"orderList":[]}})"));
  auto c = jt();
  std::optional<json::Object> ret;
  std::string message;
  ASSERT_TRUE(c->SendInvoice(100, kJtExpressJT, ret, message));
  EXPECT_EQ(message, "1 - Sucesso");
  ASSERT_TRUE(ret.has_value());
  // The carrier's nested answer is flattened into one object, and the bill code is that of the
  // last entry in orderList.
  EXPECT_EQ(json::Write(*ret), R"({"message":"1 - Sucesso","sortingCode":"SC-9",)"
                               R"("createOrderTime":"2026-12-14 10:00:01","txlogisticId":"100","billCode":"JT0002"})");

  const auto r = server.requests();
  ASSERT_EQ(r.size(), 1u);
  // The content that travelled must equal the expected order after decoding, which also covers the
  // form encoding.
  EXPECT_EQ(FormValue(r[0].body, "bizContent"), OrderWithDigest(c->GetCustomerDigest()));
  EXPECT_TRUE(SignatureHolds(r[0]));
  // The fake refuses a body changed after signing, and a wrong key.
  RecordedRequest tampered = r[0];
  // The first "1500" in the body is replaced by a text of the same length, so only the content
  // differs and the old digest no longer fits.
  tampered.body.replace(tampered.body.find("1500"), 4, "1501");
  EXPECT_FALSE(SignatureHolds(tampered));
  RecordedRequest otherKey = r[0];
  // The headers are rebuilt with the same names and values apart from the digest, so the changed
  // key is the only reason for the refusal.
  otherKey.headers.clear();
  for (const auto& [name, value] : r[0].headers)
    otherKey.headers.emplace_back(name, name == "digest" ? TOrvLibHash::Base64(TOrvLibHash::Md5(
                                                               FormValue(r[0].body, "bizContent") + "outra"))
                                                         : value);
  EXPECT_FALSE(SignatureHolds(otherKey));
  // Neither the password nor the private key travel.
  for (const auto& [name, value] : r[0].headers) {
    EXPECT_EQ(value.find("senha123"), std::string::npos) << name;
    EXPECT_EQ(value.find(kPrivateKey), std::string::npos) << name;
  }
  EXPECT_EQ(r[0].body.find("senha123"), std::string::npos);

  // The columns are joined into one text so that the whole row is compared at once. The bill code
  // fills both INTEGRACAO_ID and NUM_CONHEC.
  EXPECT_EQ(text("select MOVIMENTO || '|' || LANCAMENTO || '|' || INTEGRACAO_ID || '|' || NUM_CONHEC || '|' || "
                 "FILIAL || '|' || ENVIRONMENT from INTEGRACAO_MOVIMENTO_FRETES"),
            "FAT|100|JT0002|JT0002|1|23");
  // The two orders are 21, which the invoice names, and 12, which points to the invoice.
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC = 'JT0002' and TIPO_NUM_CONHEC = 'CTF'"), 2);

  // Sending again keeps one row, with the latest bill code.
  ASSERT_TRUE(c->SendInvoice(100, kJtExpressJT, ret, message));
  EXPECT_EQ(count("select count(*) from INTEGRACAO_MOVIMENTO_FRETES"), 1);
  EXPECT_EQ(text("select NUM_CONHEC from INTEGRACAO_MOVIMENTO_FRETES"), "JT0003");
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC = 'JT0003'"), 2);

  // An acceptance without a bill code keeps the one recorded.
  ASSERT_TRUE(c->SendInvoice(100, kJtExpressJT, ret, message));
  // The carrier did accept the order, so this is still a success, and the note in brackets is the
  // only sign that no code came back. The empty code must not replace the JT0003 already recorded.
  EXPECT_EQ(message, "1 - Sucesso (sem código de rastreio)");
  EXPECT_EQ(MemberText(&*ret, "billCode"), "");
  EXPECT_EQ(text("select NUM_CONHEC from INTEGRACAO_MOVIMENTO_FRETES"), "JT0003");
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC = 'JT0003'"), 2);
}

TEST_F(JTExpress, ABillCodeThatCannotBeKeptWritesNeitherTableAndIsNoSuccess) {
  // Too long for the columns (INTEGRACAO_MOVIMENTO_FRETES would cut it to its
  // width), or refused by the database when the orders are marked: the two
  // writes go back together, and the order accepted is not told as done.
  run("alter table PEDIDO add constraint CK_PEDIDO_TESTE check (NUM_CONHEC <> 'RECUSADO')");
  // Parentheses matter here: they give 120 copies of the letter, while the column holds 100.
  const std::string code(120, 'J');
  const struct {
    std::string code, message;
  } cases[] = {
      {code, "Pedido aceito pela J&T Express, mas o código de rastreio não foi gravado: o código tem 120 caracteres, "
             "e a coluna guarda 100; não envie o pedido de novo"},
      {"RECUSADO", "Pedido aceito pela J&T Express, mas o código de rastreio não foi gravado: o código RECUSADO foi "
                   "recusado pelo banco de dados (detalhes no log de integração); grave-o à mão; não envie o pedido "
                   "de novo"},
  };
  // All answers are queued before the first call, so this loop and the next must go through the
  // cases in the same order.
  for (const auto& c : cases)
    server.on("POST", "/jt/order/addOrder",
              FakeReply(200, R"({"code":"1","data":{"orderList":[{"txlogisticId":"100","billCode":")" + c.code +
                                 R"("}]}})"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::optional<json::Object> ret;
    std::string message;
    // The carrier has accepted the order but the call returns false, because the code was not
    // stored. The message warns against sending again, and the code is still in the returned
    // object so that it can be recorded by hand.
    EXPECT_FALSE(jt()->SendInvoice(100, kJtExpressJT, ret, message));
    EXPECT_EQ(message, c.message);
    ASSERT_TRUE(ret.has_value());
    EXPECT_EQ(MemberText(&*ret, "message"), c.message);
    EXPECT_EQ(MemberText(&*ret, "billCode"), c.code);
    // Both tables must be untouched: a movement row without marked orders, or the reverse, would
    // mean that only half of the work was kept.
    EXPECT_EQ(count("select count(*) from INTEGRACAO_MOVIMENTO_FRETES"), 0);
    EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC is not null"), 0);
  }
  // The constraint would otherwise stay in the database that the other tests of the suite share.
  run("alter table PEDIDO drop constraint CK_PEDIDO_TESTE");
}

TEST_F(JTExpress, ARefusedOrderGivesTheCodesMessageAndWritesNothing) {
  const std::string dump = env_->appFolder() + "Logs/_JTExpress_SendInvoice_100.json";
  // A file left by an earlier run would fail the check that no dump exists while debug files are
  // off.
  std::filesystem::remove(dump);
  server.on("POST", "/jt/order/addOrder", FakeReply(200, R"({"code":"145003101","msg":"exists"})"));
  std::optional<json::Object> ret;
  std::string message;
  EXPECT_FALSE(jt()->SendInvoice(100, kJtExpressJT, ret, message));
  const std::string expected = "145003101 - O número do pedido do cliente já existe, o pedido não pode ser feito!";
  EXPECT_EQ(message, expected);
  ASSERT_TRUE(ret.has_value());
  EXPECT_EQ(TOrvJSONObject::ParseJson(json::Write(*ret)).GetValueStr("message"), expected);
  // A refusal hands back the message alone, without an empty bill code that a caller might take
  // for a real one.
  EXPECT_EQ(ret->size(), 1u);
  EXPECT_EQ(count("select count(*) from INTEGRACAO_MOVIMENTO_FRETES"), 0);
  EXPECT_EQ(count("select count(*) from PEDIDO where NUM_CONHEC is not null"), 0);
  EXPECT_FALSE(std::filesystem::exists(dump));  // debug files are off

  // With debug files on the order is kept, its digest masked.
  SetDebugFiles(true);
  EXPECT_FALSE(jt()->SendInvoice(100, kJtExpressJT, ret, message));
  SetDebugFiles(false);
  // The file holds the complete order as built, with only the customer digest replaced by "***".
  EXPECT_EQ(ReadFile(dump), OrderWithDigest("***"));
  std::filesystem::remove(dump);
}

TEST_F(JTExpress, AnOrderWithoutAnAnswerOrInvoiceGivesItsReason) {
  // A failure status says so, even with a success code in its body.
  server.on("POST", "/jt/order/addOrder", FakeReply(500, R"({"code":"1"})"));
  std::optional<json::Object> ret;
  // Starts with a value so that the check below proves it was replaced.
  std::string message = "x";
  EXPECT_FALSE(jt()->SendInvoice(100, kJtExpressJT, ret, message));
  EXPECT_EQ(message, "A transportadora respondeu com o status 500");
  ASSERT_TRUE(ret.has_value());
  EXPECT_EQ(json::Write(*ret), R"({"message":"A transportadora respondeu com o status 500"})");
  EXPECT_EQ(count("select count(*) from INTEGRACAO_MOVIMENTO_FRETES"), 0);

  // Zero and negative ids are no invoices: the message is cleared, the answer becomes an empty
  // object, and nothing is sent.
  for (const std::int64_t id : {0, -4}) {
    ret.reset();
    EXPECT_FALSE(jt()->SendInvoice(id, kJtExpressJT, ret, message));
    EXPECT_EQ(message, "");
    ASSERT_TRUE(ret.has_value());
    EXPECT_TRUE(ret->empty());
  }
  // An invoice that does not exist is not sent, nor one whose id would wrap onto invoice 100.
  EXPECT_FALSE(jt()->SendInvoice(999, kJtExpressJT, ret, message));
  EXPECT_EQ(message, "Fatura 999 não encontrada");
  // 4294967396 is 4294967296 + 100, so cut to 32 bits it would become 100, the invoice that does
  // exist. The full number must survive up to the lookup and into the message.
  EXPECT_FALSE(jt()->SendInvoice(4294967396LL, kJtExpressJT, ret, message));
  EXPECT_EQ(message, "Fatura 4294967396 não encontrada");
  // The only request is the first one, answered with 500; none of the invalid invoices reached the
  // carrier.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(JTExpress, ADeliveryAddressReplacesTheReceiversAddressOnly) {
  // The delivery address is found in steps: the invoice's row gives sequence 2, that sequence of
  // customer 5 gives the street and city code 4118204, and the city table turns the code into
  // Paiçandu. The Maringá row is there so that a wrong city lookup would show. The fax, mobile and
  // tax number are set to cover the values that the standard order leaves out.
  run("update FX_DESTINATARIO set DEST_PESSOA = 'J', DEST_CPF_CNPJ = '98.765.432/0001-10', "
      "DEST_CELULAR = '(44) 9 9111-2222';"
      "update FATURA set TOTAL_NOTA = 99.9 where CODIGO = 100;"
      "update FILIAL set FAX = '(44) 3025-1001' where CODIGO = 1;"
      "insert into CEP (CODIGO, CIDADE, UF) values (4115200, 'Maringá', 'PR');"
      "insert into CEP (CODIGO, CIDADE, UF) values (4118204, 'Paiçandu', 'PR');"
      "insert into ENDERECO_ENTREGA (SEQUENCIA, ORIGEM, CODIGO, LOGRADOURO, LOGRADOURO_NUMERO, BAIRRO, "
      "CODIGO_CIDADE, CEP) values (2, 'CLI', 5, 'Rua das Flores', '77', 'Jardim Ipê', 4118204, '87140-000');"
      "insert into NFE_ENDERECO_ENTREGA (MOVIMENTO, LANCAMENTO, SEQUENCIA) values ('FAT', 100, 2);");
  // The parsed value needs a name of its own, since the references and pointers below point into
  // it.
  json::Value parsed = json::Parse(order());
  const json::Object& o = parsed.AsObject();
  const json::Object* receiver = MemberObject(&o, "receiver");
  // Street, number, district, city and postal code come from the delivery address, while phone,
  // mail and registration stay the customer's own. The mobile number loses its punctuation: "(44)
  // 9 9111-2222" becomes 44991112222.
  const std::map<std::string, std::string> expected = {
      {"postCode", "87140000"}, {"prov", "PR"}, {"city", "Paicandu"}, {"area", "Jardim Ipe"},
      {"street", "Rua das Flores"}, {"streetNumber", "77"}, {"address", "Rua das Flores,77 - Paicandu - PR"},
      {"phone", "44998765432"}, {"mailBox", "ze@example.com"}, {"ieNumber", "12.345.678-9"},
      {"taxNumber", "98765432000110"}, {"mobile", "44991112222"}, {"areaCode", "44"}};
  for (const auto& [name, value] : expected) EXPECT_EQ(MemberText(receiver, name), value) << name;
  // The sender's mobile is taken from the company's fax number; in the standard order, without a
  // fax, it is 30.
  EXPECT_EQ(MemberText(MemberObject(&o, "sender"), "mobile"), "4430251001");
  EXPECT_EQ(MemberText(&o, "invoiceMoney"), "99.9");
}

// ---------------------------------------------------------------------------
// Tracking

const char* const kTrace =
    R"({"code":"1","msg":"ok","data":[{"billCode":"JT0002","details":[)"
    R"({"scanType":"Coleta","billCode":"jt0002","scanTime":"2026-12-12 09:00:00","desc":"Coletado"},)"
    R"({"scanType":" assinatura de encomenda ","billCode":"JT0002","scanTime":"2026-12-13 15:20:00",)"
    R"("desc":"Entregue a Ana"}]}]})";

TEST_F(JTExpress, TrackingByFreightBillWritesTheScansAndTheSignedArrival) {
  // Freight bill 7 is linked to order 12 alone, which is where its bill code is read. The arrival
  // is checked on order 21, the one the invoice names, so the two lookups follow different paths.
  run("update PEDIDO set NUM_CONHEC = 'JT0002'; insert into CONHECIMENTO_FRETE_PEDIDOS (CONHECIMENTO_FRETE, PEDIDO) "
      "values (7, 12); insert into CORREIOS_SRO (OBJETO_SRO, FILIAL) values ('JT0002', 1);");
  server.on("POST", "/jt/logistics/trace", FakeReply(200, kTrace));
  std::string message = "x";
  ASSERT_TRUE(jt()->GetTracking(7, 100, "4567", kJtExpressInvoiceKey, message));
  // On success the carrier's own "msg" is returned, not the text of GetErrorMessage.
  EXPECT_EQ(message, "ok");
  const auto r = server.requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(SignatureHolds(r[0]));
  // The bill code alone identifies the shipment. The invoice key given to GetTracking is not
  // passed on, and the unused members are sent empty, not left out.
  EXPECT_EQ(FormValue(r[0].body, "bizContent"),
            R"({"command":"","billCodes":"JT0002","customerCode":"CUST01","invoiceAccessKey":"",)"
            R"("customerOrderNumber":""})");

  const auto rows = trackingRows();
  ASSERT_EQ(rows.size(), 4u);
  std::map<std::string, TrackingRow> byName;
  for (const auto& row : rows) byName[row.name] = row;
  // name, ORDEM_CAMPO, TIPO_OCORRENCIA, JSON_CAMPO, label, value (upper case)
  const std::vector<std::tuple<std::string, int, int, std::string, std::string, std::string>> expected = {
      {"scanType", 1, 0, "cteStatusEntrega", "Status da Entrega", "COLETA"},
      {"billCode", 2, 0, "numeroConhecFrete", "Número Ct-e", "JT0002"},
      {"cteDadosOcorrencia000", 3, 1, "cteDadosOcorrencia", "Coleta", "2026-12-12 09:00:00 - COLETADO"},
      // the second scan writes only its event, numbered 1: the number restarts
      {"cteDadosOcorrencia001", 1, 1, "cteDadosOcorrencia", "assinatura de encomenda",
       "2026-12-13 15:20:00 - ENTREGUE A ANA"}};
  for (const auto& [name, order, kind, app, label, value] : expected) {
    ASSERT_EQ(byName.count(name), 1u) << name;
    const TrackingRow& row = byName[name];
    EXPECT_EQ(row.order, order) << name;
    EXPECT_EQ(row.kind, kind) << name;
    EXPECT_EQ(row.app, app) << name;
    EXPECT_EQ(row.label, label) << name;
    EXPECT_EQ(row.value, value) << name;
  }
  for (const auto& row : rows) {
    EXPECT_EQ(row.freightBill, 7);
    EXPECT_EQ(row.invoice, 100);
  }
  // The signature scan sets the arrival, and it is recognised despite its lower case and
  // surrounding spaces. The date is the 13th with the time dropped; the collection scan of the
  // 12th has no such effect.
  EXPECT_EQ(text("select DATA_CHEGADA from PEDIDO_EXPEDICAO where PEDIDO = 21"), "2026-12-13 00:00:00");
  // The same scan also closes the object registered under this bill code.
  EXPECT_EQ(text("select cast(CONCLUSAO as date) from CORREIOS_SRO where OBJETO_SRO = 'JT0002'"),
            "2026-12-13 00:00:00");
}

TEST_F(JTExpress, TrackingByInvoiceAndItsFailures) {
  // No bill code on the invoice's orders: nothing is sent, and that is said.
  std::string message = "x";
  // SetUp creates both orders without a bill code, so there is nothing to ask the carrier about.
  EXPECT_FALSE(jt()->GetTracking(0, 100, "", "", message));
  EXPECT_EQ(message, "Sem código de rastreio da J&T Express nos pedidos: a transportadora não foi consultada");
  EXPECT_FALSE(jt()->GetTracking(0, 0, "", "", message));
  EXPECT_TRUE(server.requests().empty());

  // A refusal still writes the rows it carries, by invoice with freight bill 0.
  run("update PEDIDO set NUM_CONHEC = 'JT0002' where CODIGO = 12");
  // The refusal still carries one scan, which gives three rows: status, bill code and event. Its
  // time "x" is no date, yet the event is stored all the same.
  server.on("POST", "/jt/logistics/trace",
            FakeReply(200, R"({"code":"145003064","msg":"Nenhum dado","data":[{"details":[)"
                           R"({"scanType":"Coleta","billCode":"JT0002","scanTime":"x","desc":"d"}]}]})"));
  server.on("POST", "/jt/logistics/trace", FakeReply(502, R"({"code":"1"})"));
  EXPECT_FALSE(jt()->GetTracking(0, 100, "", "", message));
  // The carrier's own text is preferred to the message for the code.
  EXPECT_EQ(message, "Nenhum dado");
  const auto rows = trackingRows();
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(row.freightBill, 0);
  // A collection scan is not a delivery, so no arrival is written.
  EXPECT_EQ(count("select count(*) from PEDIDO_EXPEDICAO"), 0);

  // A status outside 200 to 210: False with the status.
  EXPECT_FALSE(jt()->GetTracking(0, 100, "", "", message));
  EXPECT_EQ(message, "A transportadora respondeu com o status 502");
}

TEST_F(JTExpress, TrackingDumpsHaveSafeNames) {
  // The code contains path characters and a space. File names keep only its letters and digits,
  // giving "xJT9", while the request below still carries the code unchanged.
  run("update PEDIDO set NUM_CONHEC = '../x/JT 9' where CODIGO = 12");
  server.on("POST", "/jt/logistics/trace", FakeReply(200, R"({"code":"1","data":[]})"));
  const std::string logs = env_->appFolder() + "Logs/";
  SetDebugFiles(true);
  std::string message;
  // An accepted answer with no shipments in it counts as a success.
  EXPECT_TRUE(jt()->GetTracking(0, 100, "", "", message));
  SetDebugFiles(false);
  // The file holds the form field before encoding, with its name in front. The slashes appear as
  // \/ because that is how the JSON writer escapes them.
  EXPECT_EQ(ReadFile(logs + "_JTExpress_GetTracking_xJT9.json"),
            R"(bizContent={"command":"","billCodes":"..\/x\/JT 9","customerCode":"CUST01","invoiceAccessKey":"",)"
            R"("customerOrderNumber":""})");
  EXPECT_EQ(ReadFile(logs + "_JTExpress_GetTracking_RetJSONxJT9.json"), R"({"code":"1","data":[]})");
  std::filesystem::remove(logs + "_JTExpress_GetTracking_xJT9.json");
  std::filesystem::remove(logs + "_JTExpress_GetTracking_RetJSONxJT9.json");
}

}  // namespace
}  // namespace orv

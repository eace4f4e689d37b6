// Production-floor reporting through the built module inside a real Apache
// (event MPM) on a test database of the Firebird server: the rights of each
// class and method, the lists from path arguments, and the recording answers.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <memory>
#include <string>
#include <vector>

#include "apache_server.h"
#include "module_apache.h"
#include "domain_test_env.h"
#include "lib_hash.h"
#include "ppcp_fixtures.h"
#include "remote_value.h"
#include "test_database.h"

namespace orv::test {
namespace {

// Gives the whole header line, since HttpRequest takes its headers as ready lines. Base64 covers
// user and password together, with the colon between them.
std::string PpcpApacheBasic(const std::string& user, const std::string& password) {
  return "Authorization: Basic " + remote::Base64Encode(user + ":" + password);
}

// ANA holds 920005 and 920052; DIEGO 920005 and 920051.
const std::string kAna = PpcpApacheBasic("ANA", TOrvLibHash::Sha256Hex("SEGREDO"));
// The password part is the SHA-256 of the password in hex, not the password itself. The constants
// are built at program start in the order written, so the helper above needs nothing that comes
// later.
const std::string kDiego = PpcpApacheBasic("DIEGO", TOrvLibHash::Sha256Hex("DIEGO"));
const std::string kJson = "Content-Type: application/json";
constexpr const char* kIncluded = R"({"completed":true,"message":"Registro Incluido com Sucesso!"})";

struct PpcpDatabase {
  // The rows come last, because they need what the fixture script sets up.
  static std::string Script() { return PpcpFixtureScript() + PpcpFixtureRows(); }
};

class PpcpApacheTest : public ModuleDatabaseTest<PpcpDatabase> {
 protected:
  // The body chooses the verb: an empty one makes a GET, and any other text a POST with the JSON
  // content type. A POST without data must therefore pass "{}", as the cases below do.
  HttpReply Call(const std::string& path, const std::string& user, const std::string& body = {}) {
    if (body.empty()) return HttpRequest(apache_->Port(), path, "GET", body, {user});
    return HttpRequest(apache_->Port(), path, "POST", body, {user, kJson});
  }
  // Takes the method's value out of {"result":[value]}. A refusal in plain text is no JSON, so
  // parsing throws and the test fails instead of comparing the wrong thing.
  static std::string Result(const HttpReply& r) {
    return boost::json::serialize(boost::json::parse(r.body).at("result").at(0));
  }
};

TEST_F(PpcpApacheTest, EachClassAndMethodAsksForItsRight) {
  const struct {
    const char* path;
    // A pointer to one of the constants above, which live as long as the program, so the table
    // does not copy the header lines.
    const std::string* user;
    const char* body;
    const char* refusal;  // nullptr: allowed
  } cases[] = {
      {"/orv/api/smAdmPpcp/PpcpClassifica", &kAna, "", nullptr},
      {"/orv/api/smAdmPpcp/PpcpClassifica", &kDiego, "", nullptr},
      // ANA's 920051 row reads "SIM": no production recording
      {"/orv/api/smAdmPpcpAptaProds/Apontamento", &kAna, "{}", "Acesso Restrito. Permissão: 920051"},
      {"/orv/api/smAdmPpcpAptaProds/Apontamento", &kDiego, "{}", nullptr},
      {"/orv/api/smAdmPpcpAptaOcorr/Ocorrencia", &kDiego, "{}", "Acesso Restrito. Permissão: 920052"},
      {"/orv/api/smAdmPpcpAptaOcorr/Ocorrencia", &kAna, "{}", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto r = Call(c.path, *c.user, c.body);
    if (c.refusal) {
      // A missing right is answered with 401 and the bare text, without a JSON envelope, and the
      // text names the right that was asked for.
      EXPECT_EQ(r.status, 401);
      EXPECT_EQ(r.body, c.refusal);
    } else {
      // The "{}" reports hold no usable data, yet they count as allowed: the call ran, and its
      // complaint travels inside a 200 answer.
      EXPECT_EQ(r.status, 200) << r.body;
    }
  }
  // An empty header line sends no credentials. The reason phrase is compared, which differs from
  // the text for a known user who lacks a right.
  EXPECT_EQ(Call("/orv/api/smAdmPpcp/PpcpClassifica", "").reason, "Acesso Negado");
}

TEST_F(PpcpApacheTest, ListsFromTheirPathArguments) {
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcp/PpcpClassifica", kAna)),
            R"([{"ID":1,"descricao":"CORTE"},{"ID":2,"descricao":"COSTURA"}])");
  // one key of every row of a list, in order
  const auto keys = [&](const std::string& path, const char* key = "ID") {
    std::string out;
    const auto answer = boost::json::parse(Call(path, kAna).body);
    // Values are joined as JSON, so numbers appear bare and texts keep their quotes, as in
    // "BONE","CALCA". The order of the rows is part of the result.
    for (const auto& row : answer.at("result").at(0).as_array())
      out += (out.empty() ? "" : ",") + boost::json::serialize(row.at(key));
    return out;
  };
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPends/2026-03-10/0"), "100,101");
  // 1899-12-30 is day zero of Delphi dates. It selects other rows than a real day does: 102
  // appears and 101 does not.
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPends/1899-12-30/0"), "100,102");
  // The operations do not come in the order of their ids, so sorting the answer by ID would break
  // this list.
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPgrOpers/100"), "11,10");
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPgrPeriodos/100", "sequencia"), "1,2,3");
  EXPECT_TRUE(Result(Call("/orv/api/smAdmPpcp/PpcpPgrOperacoes/CAMISA/100", kAna))
                  .starts_with(R"([{"ID":1,"descricao":" [ Tpr: 12,5 min ] -> CORTE"},)"));
  // a product code from the path is a value, never statement text
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcp/PpcpPgrOperacoes/X%27%20or%20%271%27=%271/100", kAna)),
            R"([{"ID":0,"descricao":""}])");
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPgrProdsAgrup/100/0/0", "itemProduto"), R"("BONE","CALCA","CAMISA")");
  // The same item may stand in several rows, so the list must not be reduced to distinct ids.
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PpcpPgrProds/100/0/80", "itemID"), "1001,1001");
  EXPECT_EQ(keys("/orv/api/smAdmPpcp/PppcPgrOcorrencias"), "3,4,2");
}

// The refused programID 4294967396 is 2^32 + 100. Cut to 32 bits it would become 100, a programme
// that exists, and the report would be recorded under it; so the range has to be checked before
// the value is narrowed.
TEST_F(PpcpApacheTest, RecordingAnswersCompletedAndMessage) {
  // The fixture rows are removed first, so the counts at the end speak only of what this test
  // recorded.
  db_->run("delete from PPCP_APONTAMENTOS; delete from PPCP_APONTA_PRODUTOS; delete from PPCP_APONTA_OCORRENCIAS;"
           "delete from PPCP_APTAOCR_PERIODOS;");
  // The quantity is sent as text with a decimal comma, "2,5", and has to be accepted in that form.
  const std::string report =
      R"({"programID":100,"pgrItemID":1000,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
      R"("quantidade":"2,5"})";
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego, report)), kIncluded);
  // The same report a second time finds its period taken. The answer is still a normal result,
  // with completed at false and the reason in the message.
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego, report)),
            R"({"completed":false,"message":"Apontamento do Produto \"CAMISA\"já registrado no período"})");
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego, "{}")),
            R"({"completed":false,"message":"ID da Programação Não Informada"})");
  // what the record could not keep: named, and the database's refusal with its words
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego,
                        R"({"programID":4294967396,"pgrItemID":1000,"periodoSeq":2,"operadorID":10,"operacaoID":1,)"
                        R"("quantidade":1})")),
            R"x({"completed":false,"message":"Campo \"programID\": o número 4294967396 está fora do intervalo da )x"
            R"x(coluna (-2147483648 a 2147483647)"})x");
  // what the report names must exist
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego,
                        R"({"programID":299,"produtoID":"CAMISA","periodoSeq":1,"operadorID":10,"operacaoID":1,)"
                        R"("quantidade":1})")),
            R"({"completed":false,"message":"Campo \"programID\": Programação 299 não cadastrada"})");
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaOcorr/Ocorrencia", kAna,
                        R"({"programID":100,"operadorID":10,"ocorrenciaID":99,"periodos":[{"sequencia":2}]})")),
            R"({"completed":false,"message":"Campo \"ocorrenciaID\": Ocorrência 99 não cadastrada"})");
  const auto notOfTheProgramme = Result(Call(
      "/orv/api/smAdmPpcpAptaProds/Apontamento", kDiego,
      R"({"programID":100,"pgrItemID":1000,"produtoID":"CALCA","periodoSeq":2,"operadorID":10,"operacaoID":1,)"
      R"("quantidade":1,"notaObs":"Peça – 2 €"})"));
  // CALCA is in programme 100, but not as item 1000, so the refusal comes from the database. Only
  // the name it mentions is looked for, because the rest of its wording is not the module's own.
  EXPECT_NE(notOfTheProgramme.find("PPCP_APTO_PRODUTO"), std::string::npos) << notOfTheProgramme;
  const std::string stoppage = R"({"programID":100,"operadorID":10,"ocorrenciaID":2,"periodos":[{"sequencia":2}]})";
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaOcorr/Ocorrencia", kAna, stoppage)), kIncluded);
  // The request gives only sequencia 2; the name and the hours of the period in the message are
  // looked up from it.
  EXPECT_EQ(Result(Call("/orv/api/smAdmPpcpAptaOcorr/Ocorrencia", kAna, stoppage)),
            R"({"completed":false,"message":"Ocorrência já registrado no período SEGUNDO [08:00 a 09:00]"})");
  // Six production reports were sent and one was accepted, so a refused report must leave no row
  // behind, not even when the database itself turned it down. The same holds for the three
  // stoppages counted below.
  EXPECT_EQ(DomainTestEnv::queryInt(*db_, "select count(*) from PPCP_APONTA_PRODUTOS"), 1);
  EXPECT_EQ(DomainTestEnv::queryInt(*db_, "select count(*) from PPCP_APTAOCR_PERIODOS"), 1);
}

}  // namespace
}  // namespace orv::test

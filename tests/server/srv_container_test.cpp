// The service's remote-method server over real loopback sockets: route-B
// authentication on both transports, the table classes it publishes driven
// against the test database, and its log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_to.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "table_classes.h"
#include "remote_class.h"
#include "connection_auth.h"
#include "failed_logins.h"
#include "fb_unavailable.h"
#include "lib_hash.h"
#include "srv_orvrep_login.h"
#include "scl_persistent_container.h"
#include "srv_container.h"
#include "tables/register_tables.h"
#include "tables/test_schema.h"
#include "default_params.h"
#include "fixture_tables.h"
#include "held_row.h"
#include "raw_query.h"
#include "remote_client.h"
#include "test_database.h"

namespace orv {
namespace {

using test::BasicAuthorization;
using test::RemoteHttpClient;
using test::RemoteTcpClient;
using test::SessionOf;

// The login record every road shares, in memory: a name's devices as
// HoldDevice keeps them, the newest last.
class TestLoginRecord : public TLoginRecord {
 public:
  explicit TestLoginRecord(const Millis& now) : now_(now) {}
  Millis Now() override { return now_; }
  std::optional<std::vector<Millis>> Read(const std::vector<std::string>& keys) override {
    std::vector<Millis> out;
    for (const auto& key : keys) out.push_back(until.contains(key) ? until[key] : 0);
    return out;
  }
  bool Hold(const TKey& key, Millis moment) override {
    until[key.key] = moment;
    return true;
  }
  bool HoldDevice(const TKey& key, Millis moment, int) override { return Hold(key, moment); }
  void Extend(const TKey& key, Millis now, Millis wait, Millis most) override {
    auto& moment = until[key.key];
    moment = std::min(std::max(moment, now) + wait, now + most);
  }
  std::map<std::string, Millis> until;

 private:
  const Millis& now_;
};

constexpr std::string_view kSrvContainerKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

std::string SrvContainerText(const boost::json::value& v) { return boost::json::serialize(v); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteFile(const std::string& path, std::string_view text) { std::ofstream(path) << text; }

class SrvContainerTest : public ::testing::Test {
 protected:
  static std::string Schema() {
    return std::string(test::FindTableSchema("CLIENTES")->ddl) + std::string(test::FindTableSchema("AUDITORIA")->ddl) +
           std::string(test::FindTableSchema("CLIENTES_VENDEDOR_FILIAL")->ddl) +
           test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepUsuariosFilial}) +
           "insert into FX_ORVREP_USUARIOS (CODIGO_USUARIO, CODIGO_REPRESENTANTE, LOGIN_USUARIO, SENHA_USUARIO, "
           "HABILITA_PERMISSAO, CODIGO_PERMISSAO) values (15, 7, 'ANA', 'segredo', 1, '100201');";
  }

  SrvContainerTest() : db_(Schema()), params_(db_.params()) {
    folder_ = dir_.path() + "/";
    cfg_.BancoDados.Porta = 0;
    cfg_.HttpJson.Porta = 0x10000;  // only the low 16 bits count: any free port
    options_.address = "127.0.0.1";
    options_.threads = 2;
  }

  void WithKey() {
    const auto path = folder_ + std::string(kArquivoChaveConexao);
    WriteFile(path, std::string(kSrvContainerKey) + "\n");
    ::chmod(path.c_str(), 0600);
  }

  std::unique_ptr<TSrvContainer> Started() {
    auto c = std::make_unique<TSrvContainer>(cfg_, folder_, options_);
    c->Start();
    return c;
  }

  // The texts of the log's lines, without their time and client.
  std::vector<std::string> Log() const {
    auto lines = ReadLines(folder_ + std::string(kLogOrvAdm));
    for (auto& line : lines) {
      std::size_t at = 0;
      for (int field = 0; field < 3 && at != std::string::npos; ++field) at = line.find(' ', at + (field > 0));
      line = at == std::string::npos ? line : line.substr(at + 1);
    }
    return lines;
  }

  // Logs a session in as the app's user ANA (salesman 7, whose customers the
  // table class reaches); every class but the login needs it.
  static void LogIn(RemoteTcpClient& c) {
    c.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    c.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper("segredo")});
    ASSERT_EQ(SrvContainerText(c.Call("TOrvSrvDbaLoginUsuario", "IsLogin")), R"({"result":[true]})");
  }
  static void LogIn(RemoteHttpClient& http, const std::vector<std::pair<std::string, std::string>>& session) {
    http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/ANA", session);
    http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetSenha/" + Sha256HexUpper("segredo"), session);
    ASSERT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/IsLogin", session).body, R"({"result":[true]})");
  }

  // An HTTP session of the route-B pair, logged in as ANA: its header.
  std::vector<std::pair<std::string, std::string>> HttpSession(RemoteHttpClient& http) const {
    const auto first = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/GetCodigoUsuario",
                                 {{"Authorization", BasicAuthorization(user_, password_)}});
    EXPECT_EQ(first.status, 200u) << first.body;
    const std::vector<std::pair<std::string, std::string>> session{{"Pragma", "dssession=" + SessionOf(first.pragma)}};
    LogIn(http, session);
    return session;
  }

  // The route-B pair of kSrvContainerKey.
  const std::string user_ = Sha256HexUpper(kSrvContainerKey);
  const std::string password_ = Sha256HexUpper(user_);

  test::TempDir dir_{"orvsrv"};
  std::string folder_;
  test::TestDatabase db_;
  test::DefaultParamsScope params_;
  TCfgArqIni cfg_;
  TSrvContainerOptions options_;
};

TEST_F(SrvContainerTest, RouteBDigestsAreUpperCaseSha256Chained) {
  EXPECT_EQ(Sha256HexUpper("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  EXPECT_EQ(password_, Sha256HexUpper(Sha256HexUpper(kSrvContainerKey)));
}

TEST_F(SrvContainerTest, AMissingKeyIsMadeForTheOwnerOnlyAndKept) {
  const std::string path = folder_ + std::string(kArquivoChaveConexao);
  std::string first;
  {
    TSrvContainer c(cfg_, folder_, options_);
    first = std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(path)), {});
  }
  ASSERT_EQ(first.size(), 65u);
  EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF"), 64u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(path), std::string::npos);
  EXPECT_EQ(log[0].find(first.substr(0, 64)), std::string::npos) << "the key must never be logged";

  TSrvContainer again(cfg_, folder_, options_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(path)), {}), first);
}

TEST_F(SrvContainerTest, AKeyFileOpenToOthersIsClosedAndABadOneStopsTheStart) {
  const std::string path = folder_ + std::string(kArquivoChaveConexao);
  WithKey();
  ::chmod(path.c_str(), 0644);
  { TSrvContainer c(cfg_, folder_, options_); }
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WriteFile(path, std::string(kSrvContainerKey).substr(1) + "g\n");
  EXPECT_THROW(TSrvContainer(cfg_, folder_, options_), std::runtime_error);
  EXPECT_NE(Log().back().find("64 dígitos hexadecimais"), std::string::npos);
}

TEST_F(SrvContainerTest, PublishesTheSwitchedOnTableClasses) {
  WithKey();
  TSrvContainer c(cfg_, folder_, options_);
  std::vector<std::string> expected;
  for (const auto* name : {"TOrvSrvDbaClientes", "TOrvSrvDbaOrcamento", "TOrvSrvDbaOrcCorp"}) {
    if (TableClasses().Find(name)) expected.push_back(name);
  }
  std::vector<std::string> bound;
  for (const auto& b : c.Server().Bindings()) {
    if (b.name == "TJsonECommerce") continue;  // bound per call
    EXPECT_EQ(b.lifeCycle, remote::LifeCycle::Session) << b.name;
    bound.push_back(b.name);
  }
  // right after the login class
  ASSERT_GT(bound.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(bound.begin() + 1, bound.begin() + 1 + expected.size()), expected);
}

TEST_F(SrvContainerTest, RouteBPairConnectsOverTcpAndOthersAreRefused) {
  WithKey();
  const auto c = Started();
  const struct {
    std::string user, password;
    bool accepted;
  } cases[] = {
      {user_, password_, true},
      {user_, "x" + password_.substr(1), false},
      {[&] {
         std::string lower = user_;
         for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
         return lower;
       }(),
       [&] {
         std::string lower = password_;
         for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
         return lower;
       }(),
       false},
      {std::string(kSrvContainerKey), user_, false},
  };
  for (const auto& k : cases) {
    RemoteTcpClient tcp(c->TcpPort());
    const auto answer = SrvContainerText(tcp.Login(k.user, k.password));
    EXPECT_EQ(answer, k.accepted ? R"({"result":[true]})" : R"({"error":"Conexão não Autorizada","status":401})");

    RemoteHttpClient http(c->HttpPort());
    const auto reply = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/GetMensagem",
                                 {{"Authorization", BasicAuthorization(k.user, k.password)}});
    EXPECT_EQ(reply.status, k.accepted ? 200u : 401u);
    EXPECT_EQ(reply.body, k.accepted ? R"({"result":[""]})" : R"({"error":"Conexão não Autorizada"})");
  }
  // Repeated refusals are counted, not written one by one.
  EXPECT_EQ(Log(), std::vector<std::string>(1, "Conexão não Autorizada"));
  const auto raw = ReadLines(folder_ + std::string(kLogOrvAdm));
  EXPECT_NE(raw[0].find(" 127.0.0.1 Conexão não Autorizada"), std::string::npos) << raw[0];
}

TEST_F(SrvContainerTest, TheCustomerTableDrivenOverTcp) {
  WithKey();
  const auto c = Started();
  RemoteTcpClient a(c->TcpPort());
  a.Login(user_, password_);
  LogIn(a);
  // the key the generator handed the session, then one it draws
  db_.run("set generator GEN_CLIENTES to 6;");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Sequence", {1})), R"({"result":[7]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "SetCodigo", {7})), R"({"result":[]})");
  a.Call("TOrvSrvDbaClientes", "SetNome", {"Maria da Conceição"});
  a.Call("TOrvSrvDbaClientes", "SetVendCod01", {7});
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Insert")), R"({"result":[true]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Insert")), R"({"result":[true]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "GetCodigo")), R"({"result":[8]})");

  // Another session has an instance of its own.
  RemoteTcpClient b(c->TcpPort());
  b.Login(user_, password_);
  LogIn(b);
  EXPECT_EQ(SrvContainerText(b.Call("TOrvSrvDbaClientes", "GetNome")), R"({"result":[""]})");
  b.Call("TOrvSrvDbaClientes", "SetCodigo", {7});
  EXPECT_EQ(SrvContainerText(b.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
  EXPECT_EQ(SrvContainerText(b.Call("TOrvSrvDbaClientes", "GetNome")), R"({"result":["Maria da Conceição"]})");
  EXPECT_EQ(SrvContainerText(b.Call("TOrvSrvDbaClientes", "GetCodigoStr")), R"({"result":["7"]})");
  EXPECT_EQ(SrvContainerText(b.Call("TOrvSrvDbaClientes", "SetCodigo", {"7"})),
            R"({"error":"Argumento 1 de \"TOrvSrvDbaClientes.SetCodigo\": \"7\" não é um valor Integer","status":400})");
}

// A number its column cannot hold is a bad argument, as an Integer out of
// range is; the row keeps what it had and nothing of it is written.
TEST_F(SrvContainerTest, AValueItsColumnCannotHoldIsRefused) {
  WithKey();
  const auto c = Started();
  RemoteTcpClient a(c->TcpPort());
  a.Login(user_, password_);
  LogIn(a);
  a.Call("TOrvSrvDbaClientes", "SetCodigo", {9});
  a.Call("TOrvSrvDbaClientes", "SetVendCod01", {7});
  a.Call("TOrvSrvDbaClientes", "SetLimite", {1500.5});
  const struct {
    boost::json::value value;
    const char* answer;
  } refused[] = {
      {1e39, R"({"error":"Argumento 1 de \"TOrvSrvDbaClientes.SetLimite\": 1E39 não é um valor Single","status":400})"},
      {-1e39,
       R"({"error":"Argumento 1 de \"TOrvSrvDbaClientes.SetLimite\": -1E39 não é um valor Single","status":400})"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "SetLimite", {r.value})), r.answer);
  }
  // Its text setter refuses the same, infinity and NaN spelled out, and any
  // text that is not one number, naming the column
  for (const char* text : {"1e39", "1e400", "NaN", "inf", "abc", "1.5x", "1,5,0"}) {
    const std::string answer = SrvContainerText(a.Call("TOrvSrvDbaClientes", "SetLimiteStr", {text}));
    EXPECT_EQ(answer.rfind(R"({"error":"Argumento 1 de \"TOrvSrvDbaClientes.SetLimiteStr\": LIMITE: \")" +
                               std::string(text) + R"(\" não é um)", 0),
              0u) << answer;
    EXPECT_NE(answer.find(R"("status":400})"), std::string::npos) << answer;
  }
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "GetLimite")), R"({"result":[1.5005E3]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Insert")), R"({"result":[true]})");
  EXPECT_EQ(test::QueryInt(db_, "select count(*) from CLIENTES where LIMITE = 1500.5"), 1);
  // the largest a Single holds still goes in
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "SetLimite", {3.4e38})), R"({"result":[]})");
}

// Clients of both roads and an ERP screen editing one customer: each edit
// writes the columns its caller set over what it read, so no change is lost;
// one over a column changed since it was read is refused, nothing written.
TEST_F(SrvContainerTest, TwoUsersEditingOneRowLoseNothing) {
  db_.run("insert into CLIENTES (CODIGO, NOME, FANTASIA, CIDADE, CODIGO_PAIS, VEND_COD_01) "
          "values (9102, 'Ana', 'A', 'Lages', 23, 7);");
  WithKey();
  const auto c = Started();
  RemoteTcpClient a(c->TcpPort());
  a.Login(user_, password_);
  LogIn(a);
  RemoteHttpClient http(c->HttpPort());
  const auto session = HttpSession(http);
  const auto b = [&](const std::string& call) {
    return http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/" + call, session).body;
  };
  const auto row = [&] {
    test::RawQuery raw(db_, "select FANTASIA, CIDADE, NASCIMENTO, LIMITE from CLIENTES where CODIGO = 9102");
    if (!raw.next()) return std::string();
    return raw.row().getString(0) + "|" + raw.row().getString(1) + "|" + (raw.row().isNull(2) ? "null" : "set") +
           "|" + (raw.row().isNull(3) ? "null" : "set");
  };
  a.Call("TOrvSrvDbaClientes", "SetCodigo", {9102});
  ASSERT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
  b("SetCodigo/9102");
  ASSERT_EQ(b("Select/true"), R"({"result":[true]})");
  a.Call("TOrvSrvDbaClientes", "SetFantasia", {"Da Ana"});
  b("SetCidade/Curitiba");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Update")), R"({"result":[true]})");
  EXPECT_EQ(b("Update"), R"({"result":[true]})");
  EXPECT_EQ(row(), "Da Ana|Curitiba|null|null");

  // B, still over its first read, now changes what A changed: told, nothing written
  b("SetFantasia/Outra");
  EXPECT_EQ(b("Update"), R"({"result":[false]})");
  EXPECT_EQ(b("GetMensagem"), R"({"result":[")" + std::string(kMsgAlteradoPorOutro) + R"("]})");
  EXPECT_EQ(row(), "Da Ana|Curitiba|null|null");

  // an ERP screen commits between A's Select and Update
  ASSERT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
  db_.run("update CLIENTES set CIDADE = 'Joinville' where CODIGO = 9102;");
  a.Call("TOrvSrvDbaClientes", "SetCidade", {"Blumenau"});
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Update")), R"({"result":[false]})");
  EXPECT_EQ(row(), "Da Ana|Joinville|null|null");
  // read again, the edit goes through
  ASSERT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
  a.Call("TOrvSrvDbaClientes", "SetCidade", {"Blumenau"});
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Update")), R"({"result":[true]})");
  EXPECT_EQ(row(), "Da Ana|Blumenau|null|null");

  // a key no row has: not done, on either road
  a.Call("TOrvSrvDbaClientes", "SetCodigo", {9999});
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Update")), R"({"result":[false]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Delete")), R"({"result":[false]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "GetMensagem")), R"({"result":["Registro não encontrado!"]})");
  b("SetCodigo/9999");
  EXPECT_EQ(b("Delete"), R"({"result":[false]})");
}

// A text its column cannot hold whole is a bad argument on both roads,
// naming the column; nothing is stored cut or changed.
TEST_F(SrvContainerTest, ATextThatDoesNotFitIsRefused) {
  WithKey();
  const auto c = Started();
  RemoteTcpClient a(c->TcpPort());
  a.Login(user_, password_);
  LogIn(a);
  RemoteHttpClient http(c->HttpPort());
  const auto session = HttpSession(http);
  a.Call("TOrvSrvDbaClientes", "SetCodigo", {5});
  a.Call("TOrvSrvDbaClientes", "SetVendCod01", {7});
  a.Call("TOrvSrvDbaClientes", "SetNome", {"Ana"});
  for (const std::string& text : {std::string(101, 'K'), std::string("Łódź 中文 😀")}) {
    const std::string answer = SrvContainerText(a.Call("TOrvSrvDbaClientes", "SetNome", {text}));
    EXPECT_EQ(answer.rfind(R"({"error":"Argumento 1 de \"TOrvSrvDbaClientes.SetNome\": NOME: )", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("status":400})"), std::string::npos) << answer;
  }
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetNome/" + std::string(101, 'K'), session).status, 400u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetNome/%C5%81%C3%B3d%C5%BA", session).status, 400u);
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "GetNome")), R"({"result":["Ana"]})");
  EXPECT_EQ(SrvContainerText(a.Call("TOrvSrvDbaClientes", "Insert")), R"({"result":[true]})");
  EXPECT_EQ(test::QueryInt(db_, "select count(*) from CLIENTES where NOME = 'Ana'"), 1);
}

// An ERP screen holds customer 1 while ten sessions update it: the writes
// waiting on it take their share of the TCP call threads (two of eight), the
// others are refused at once with a plain text, the log keeps the database's
// words, and a new session's login and a read are answered meanwhile.
TEST_F(SrvContainerTest, AHeldRowHoldsNoLoginOrRead) {
  using namespace std::chrono;
  db_.run("insert into CLIENTES (CODIGO, NOME, VEND_COD_01) values (1, 'Um', 7);"
          "insert into CLIENTES (CODIGO, NOME, VEND_COD_01) values (2, 'Dois', 7);");
  test::DefaultParamsScope shortWait(test::WithShortLockWait(db_.params()));
  options_.threads = 8;
  WithKey();
  const auto c = Started();
  std::vector<std::unique_ptr<RemoteTcpClient>> writers;
  for (int i = 0; i < 10; ++i) {
    auto w = std::make_unique<RemoteTcpClient>(c->TcpPort());
    w->Login(user_, password_);
    LogIn(*w);
    w->Call("TOrvSrvDbaClientes", "SetCodigo", {1});
    w->Call("TOrvSrvDbaClientes", "SetFantasia", {"F" + std::to_string(i)});
    writers.push_back(std::move(w));
  }
  const std::string refused = R"({"result":[false]})" + std::string("|") + std::string(kMsgRegistroEmUso);
  std::vector<std::future<std::string>> updates;
  {
    const test::HeldRow held(db_, "update CLIENTES set NOME = NOME where CODIGO = 1");
    for (auto& w : writers) {
      updates.push_back(std::async(std::launch::async, [&w] {
        const auto done = SrvContainerText(w->Call("TOrvSrvDbaClientes", "Update"));
        return done + "|" + boost::json::value_to<std::string>(
                                 w->Call("TOrvSrvDbaClientes", "GetMensagem").at("result").at(0));
      }));
    }
    // the calls past the share are answered while the row is still held
    std::vector<std::string> answers;
    const auto deadline = steady_clock::now() + seconds(60);
    while (answers.size() < 8 && steady_clock::now() < deadline) {
      answers.clear();
      for (auto& u : updates)
        if (u.wait_for(milliseconds(1)) == std::future_status::ready) answers.push_back("ready");
    }
    ASSERT_GE(answers.size(), 8u);
    // a new session logs in and reads, beside the writes waiting on the row
    RemoteTcpClient late(c->TcpPort());
    late.Login(user_, password_);
    LogIn(late);
    late.Call("TOrvSrvDbaClientes", "SetCodigo", {2});
    EXPECT_EQ(SrvContainerText(late.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
    EXPECT_EQ(SrvContainerText(late.Call("TOrvSrvDbaClientes", "GetNome")), R"({"result":["Dois"]})");
    int waiting = 0;
    for (auto& u : updates) waiting += u.wait_for(seconds(0)) != std::future_status::ready;
    EXPECT_GE(waiting, 1);
    EXPECT_LE(waiting, 2);
  }
  int done = 0, told = 0;
  for (auto& u : updates) {
    const std::string answer = u.get();
    if (answer == R"({"result":[true]}|)") ++done;
    else if (answer == refused) ++told;
    else ADD_FAILURE() << answer;
  }
  EXPECT_GE(told, 8);
  EXPECT_EQ(done + told, 10);
  std::string logged;
  for (const auto& line : Log()) logged += line + "\n";
  EXPECT_NE(logged.find("Registro bloqueado por outra transação: CLIENTES CODIGO=1 (recusada sem esperar): "),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("chamadas (chamadas TCP) já esperam por registros em uso, o limite de 2"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("concurrent transaction number is"), std::string::npos) << logged;  // the database's words
}

// Twenty users of an office edit one customer at once, each a column of its
// own, over the TCP transport's eight call threads: each writer holds the row
// for a moment only, so an edit is rarely refused as held, none that answered
// true is lost, and a new session's login and read are answered meanwhile.
TEST_F(SrvContainerTest, TwentyUsersOnOneRowAreRarelyRefused) {
  constexpr int kUsers = 20, kEdits = 200;
  // on the Firebird server when there is one, as an office's database
  const auto server = test::serverParams();
  std::optional<test::TestDatabase> onServer;
  std::optional<test::DefaultParamsScope> serverDefaults;
  if (server) {
    onServer.emplace(*server, Schema());
    serverDefaults.emplace(onServer->params());
  }
  const test::TestDatabase& db = onServer ? *onServer : db_;
  const char* columns[kUsers] = {"FANTASIA", "ENDERECO", "ENDERECO_COB", "BAIRRO", "BAIRRO_COB", "CIDADE",
                                 "CIDADE_COB", "HTTP", "EMAIL", "LIVRE", "LIVRE1", "LIVRE2", "LIVRE3", "LIVRE4",
                                 "LIVRE5", "CONTATO", "ORGAOS", "COM_EMPRESA", "COM_ENDER", "COM_PROF"};
  const auto setter = [](std::string column) {
    // the property's name: each piece between "_" capitalised
    for (std::size_t i = 0; i < column.size(); ++i)
      if (i > 0 && column[i - 1] != '_') column[i] = static_cast<char>(std::tolower(column[i]));
    std::erase(column, '_');
    return "Set" + column;
  };
  db.run("insert into CLIENTES (CODIGO, NOME, VEND_COD_01) values (1, 'Um', 7);");
  options_.threads = 8;
  WithKey();
  const auto c = Started();
  const auto connect = [&] {
    auto client = std::make_unique<RemoteTcpClient>(c->TcpPort());
    client->Login(user_, password_);
    LogIn(*client);
    return client;
  };
  struct Outcome {
    int refused = 0;
    std::string last;  // the last value an Update answered true for
    std::vector<std::string> faults;
  };
  std::atomic<int> writing{kUsers};
  std::vector<std::future<Outcome>> users;
  for (int u = 0; u < kUsers; ++u) {
    users.push_back(std::async(std::launch::async, [&, u] {
      Outcome out;
      auto client = connect();
      client->Call("TOrvSrvDbaClientes", "SetCodigo", {1});
      for (int e = 0; e < kEdits; ++e) {
        const std::string value = std::to_string(u) + "-" + std::to_string(e);
        const std::string read = SrvContainerText(client->Call("TOrvSrvDbaClientes", "Select", {true}));
        if (read != R"({"result":[true]})")
          out.faults.push_back("Select " + read + SrvContainerText(client->Call("TOrvSrvDbaClientes", "GetMensagem")));
        client->Call("TOrvSrvDbaClientes", setter(columns[u]), {value});
        const std::string done = SrvContainerText(client->Call("TOrvSrvDbaClientes", "Update"));
        if (done == R"({"result":[true]})") {
          out.last = value;
          continue;
        }
        const std::string message = SrvContainerText(client->Call("TOrvSrvDbaClientes", "GetMensagem"));
        if (message == R"({"result":[")" + std::string(kMsgRegistroEmUso) + R"("]})") ++out.refused;
        else out.faults.push_back(std::to_string(e) + " " + done + " " + message);
      }
      --writing;
      return out;
    }));
  }
  // logins and reads beside the edits
  int logins = 0;
  while (writing > 0) {
    auto late = connect();
    late->Call("TOrvSrvDbaClientes", "SetCodigo", {1});
    EXPECT_EQ(SrvContainerText(late->Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
    ++logins;
  }
  int refused = 0;
  for (int u = 0; u < kUsers; ++u) {
    const Outcome out = users[u].get();
    refused += out.refused;
    EXPECT_EQ(out.faults, std::vector<std::string>()) << columns[u];
    test::RawQuery raw(db, std::string("select ") + columns[u] + " from CLIENTES where CODIGO = 1");
    ASSERT_TRUE(raw.next());
    EXPECT_EQ(raw.row().getString(0), out.last) << columns[u];
  }
  std::printf("[ TCP ] %d of %d edits refused as held; %d logins meanwhile\n", refused, kUsers * kEdits, logins);
  EXPECT_LE(refused, kUsers * kEdits / 100);
  EXPECT_GE(logins, 1);
}

TEST_F(SrvContainerTest, TheCustomerTableDrivenOverHttp) {
  WithKey();
  const auto c = Started();
  RemoteHttpClient http(c->HttpPort());
  const auto session = HttpSession(http);
  // a number handed to the session that a program of the ERP wrote a row
  // under since: refused, then the key drawn
  db_.run("set generator GEN_CLIENTES to 7;");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Sequence/1", session).body, R"({"result":[8]})");
  db_.run("insert into CLIENTES (CODIGO, NOME) values (8, 'ERP');");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetCodigo/8", session).status, 200u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetNome/Jo%C3%A3o%20Silva", session).status, 200u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetVendCod01/7", session).status, 200u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Insert", session).body, R"({"result":[false]})");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/GetMensagem", session).body,
            R"({"result":["Registro já cadastrado(a)!"]})");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Insert", session).body, R"({"result":[true]})");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/GetCodigo", session).body, R"({"result":[9]})");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetNome/x", session).status, 200u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Select/true", session).body, R"({"result":[true]})");
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/GetNome", session).body, R"({"result":["João Silva"]})");

  // Errors: an answer each, and a line each in the log; the refused insert's
  // with the database's words.
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaNada/GetNome", session).status, 404u);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Select", session).status, 400u);
  const auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("Erro do banco de dados em \"insert into CLIENTES(", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("violation of PRIMARY or UNIQUE KEY constraint \"CLIENTESPRIMARYKEY1\""), std::string::npos);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.end()),
            (std::vector<std::string>{"Classe \"TOrvSrvDbaNada\" não encontrada",
                                      "Método \"TOrvSrvDbaClientes.Select\" espera 1 argumento(s) e recebeu 0"}));
}

// The database goes out of reach while sessions are logged in: a caller of
// either road is told so in the system's words, never Firebird's text nor the
// database's host; the log keeps them.
TEST_F(SrvContainerTest, ADatabaseOutOfReachIsToldAsSuchOnEveryRoad) {
  WithKey();
  const auto c = Started();
  RemoteTcpClient tcp(c->TcpPort());
  tcp.Login(user_, password_);
  LogIn(tcp);
  RemoteHttpClient http(c->HttpPort());
  const auto session = HttpSession(http);

  fb::ConnectionParams down = db_.params();
  down.database = "127.0.0.1/1:" + db_.file();  // nothing listens there
  test::DefaultParamsScope outage(down);
  std::string answers;
  tcp.Call("TOrvSrvDbaClientes", "SetCodigo", {1});
  answers += SrvContainerText(tcp.Call("TOrvSrvDbaClientes", "Select", {true})) + "\n";
  answers += SrvContainerText(tcp.Call("TOrvSrvDbaClientes", "GetMensagem")) + "\n";
  http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/SetCodigo/1", session);
  answers += http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/Select/true", session).body + "\n";
  answers += http.Send("GET", "/orvane/adm/TOrvSrvDbaClientes/GetMensagem", session).body + "\n";
  EXPECT_NE(answers.find("Banco de dados indisponível"), std::string::npos) << answers;
  for (const char* detail : {"127.0.0.1", "network request", "Unable to complete"})
    EXPECT_EQ(answers.find(detail), std::string::npos) << detail << " in " << answers;
  std::string log;
  for (const auto& line : Log()) log += line + "\n";
  EXPECT_NE(log.find("network request"), std::string::npos) << log;
}

// The database goes out of reach: the rep's login on either road, right
// password or wrong, is told so in the system's words, never as a refused
// login, and writes no audit row.
TEST_F(SrvContainerTest, ADatabaseOutageIsNeverAWrongPassword) {
  WithKey();
  TOrvSrvDbaLoginUsuario::SetFailureDelay({});
  TFailedLogins table;  // the test's own, left behind with it
  TOrvSrvDbaLoginUsuario::SetFailedLogins(&table, TFailedLogins::Now);
  const auto c = Started();
  RemoteTcpClient tcp(c->TcpPort());
  tcp.Login(user_, password_);
  RemoteHttpClient http(c->HttpPort());
  const auto first = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/GetCodigoUsuario",
                               {{"Authorization", BasicAuthorization(user_, password_)}});
  const std::vector<std::pair<std::string, std::string>> session{{"Pragma", "dssession=" + SessionOf(first.pragma)}};
  const auto login = [&](const std::string& password) {
    tcp.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    tcp.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper(password)});
    std::string answers = SrvContainerText(tcp.Call("TOrvSrvDbaLoginUsuario", "IsLogin")) + "\n";
    http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/ANA", session);
    http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetSenha/" + Sha256HexUpper(password), session);
    return answers + http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/IsLogin", session).body + "\n";
  };
  const long long audited = test::QueryInt(db_, "select count(*) from AUDITORIA");
  {
    fb::ConnectionParams down = db_.params();
    down.database = "127.0.0.1/1:" + db_.file();  // nothing listens there
    test::DefaultParamsScope outage(down);
    for (const char* password : {"segredo", "chute", "segredo"}) {
      SCOPED_TRACE(password);
      const std::string unavailable = R"({"error":")" + std::string(fb::kDatabaseUnavailable) + R"(")";
      EXPECT_EQ(login(password), unavailable + R"(,"status":500})" + "\n" + unavailable + "}\n");
    }
  }
  test::DefaultParamsScope back(db_.params());
  EXPECT_EQ(test::QueryInt(db_, "select count(*) from AUDITORIA"), audited);
  TOrvSrvDbaLoginUsuario::SetFailedLogins(nullptr, {});
}

// The rep's login takes the key his device brings (the login frame's
// "device", the X-Orv-Device header) as the module's does: a device that
// asks for one is given a key, and with it the device is a place of its own,
// let in where the same address without it waits for a wrong password.
TEST_F(SrvContainerTest, TheServicesLoginTakesADeviceKey) {
  WithKey();
  TOrvSrvDbaLoginUsuario::SetFailureDelay({});
  TFailedLogins table;
  TFailedLogins::Millis now = 5'000'000;
  TestLoginRecord record(now);
  TOrvSrvDbaLoginUsuario::SetFailedLogins(&table, [&] { return now; }, &record);
  const auto c = Started();
  const auto tcpWith = [&](const std::string& device) {
    auto tcp = std::make_unique<RemoteTcpClient>(c->TcpPort());
    boost::json::object frame{{"user", user_}, {"password", password_}};
    if (!device.empty()) frame["device"] = device;
    tcp->SendFrame(boost::json::serialize(frame));
    EXPECT_TRUE(tcp->ReadFrame().has_value());
    return tcp;
  };
  const auto login = [](RemoteTcpClient& tcp, const std::string& password) {
    tcp.Call("TOrvSrvDbaLoginUsuario", "SetLogin", {"ANA"});
    tcp.Call("TOrvSrvDbaLoginUsuario", "SetSenha", {Sha256HexUpper(password)});
    return SrvContainerText(tcp.Call("TOrvSrvDbaLoginUsuario", "IsLogin"));
  };
  const auto given = [](RemoteTcpClient& tcp) {
    const auto answer = tcp.Call("TOrvSrvDbaLoginUsuario", "GetChaveDispositivo");
    return std::string(answer.at("result").at(0).as_string());
  };
  const std::string yes = R"({"result":[true]})", no = R"({"result":[false]})";

  auto phone = tcpWith("novo");
  ASSERT_EQ(login(*phone, "segredo"), yes);
  const std::string key = given(*phone);
  ASSERT_EQ(key.size(), 32u);
  EXPECT_TRUE(record.until.contains("k:ana#" + TOrvLibHash::Sha256Hex(key)));
  // with the key it had, a device is not given another
  auto again = tcpWith(key);
  ASSERT_EQ(login(*again, "segredo"), yes);
  EXPECT_EQ(given(*again), "");

  // a wrong password from the address holds the address, not the device
  auto stranger = tcpWith("");
  EXPECT_EQ(login(*stranger, "chute"), no);
  EXPECT_EQ(login(*stranger, "segredo"), no);
  EXPECT_EQ(login(*again, "segredo"), yes);

  // over HTTP the header
  RemoteHttpClient http(c->HttpPort());
  const auto first = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/GetCodigoUsuario",
                               {{"Authorization", BasicAuthorization(user_, password_)}, {"X-Orv-Device", key}});
  const std::vector<std::pair<std::string, std::string>> session{{"Pragma", "dssession=" + SessionOf(first.pragma)}};
  http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/ANA", session);
  http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetSenha/" + Sha256HexUpper("segredo"), session);
  EXPECT_EQ(http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/IsLogin", session).body, yes);
  TOrvSrvDbaLoginUsuario::SetFailedLogins(nullptr, {});
}

// Sessions kept open after a table call each hold no database attachment:
// their table objects took one for the call and gave it back.
TEST_F(SrvContainerTest, IdleSessionsHoldNoAttachment) {
  WithKey();
  const auto c = Started();
  db_.run("INSERT INTO CLIENTES (CODIGO, NOME, VEND_COD_01) VALUES (1, 'Ana', 7);");
  std::vector<std::unique_ptr<RemoteTcpClient>> sessions;
  for (int i = 0; i < 12; ++i) {
    auto& s = *sessions.emplace_back(std::make_unique<RemoteTcpClient>(c->TcpPort()));
    s.Login(user_, password_);
    LogIn(s);
    s.Call("TOrvSrvDbaClientes", "SetCodigo", {1});
    ASSERT_EQ(SrvContainerText(s.Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
  }
  EXPECT_EQ(c->Server().SessionCount(), 12u);
  EXPECT_LE(test::QueryInt(db_, "select count(*) from mon$attachments "
                                "where mon$system_flag = 0 and mon$attachment_id <> current_connection"),
            1);
  // and each takes one again for its next call
  for (auto& s : sessions) {
    EXPECT_EQ(SrvContainerText(s->Call("TOrvSrvDbaClientes", "Select", {true})), R"({"result":[true]})");
    EXPECT_EQ(SrvContainerText(s->Call("TOrvSrvDbaClientes", "GetNome")), R"({"result":["Ana"]})");
  }
}

TEST_F(SrvContainerTest, AnIdleSessionExpires) {
  WithKey();
  auto now = std::chrono::steady_clock::time_point{};
  options_.clock = [&now] { return now; };
  options_.sweepInterval = std::chrono::milliseconds(0);
  const auto c = Started();
  RemoteTcpClient tcp(c->TcpPort());
  tcp.Login(user_, password_);
  RemoteHttpClient http(c->HttpPort());
  const auto first = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/SetLogin/ANA",
                               {{"Authorization", BasicAuthorization(user_, password_)}});
  const std::vector<std::pair<std::string, std::string>> session{{"Pragma", "dssession=" + SessionOf(first.pragma)}};
  now += std::chrono::milliseconds(2'400'001);
  const auto late = http.Send("GET", "/orvane/adm/TOrvSrvDbaLoginUsuario/GetCodigoUsuario", session);
  EXPECT_EQ(late.status, 401u);
  EXPECT_EQ(late.body, R"({"error":"Sessão expirada ou inválida"})");
  // The connection's session has expired too: the answer says so and the connection ends.
  EXPECT_EQ(SrvContainerText(tcp.Call("TOrvSrvDbaLoginUsuario", "GetCodigoUsuario")),
            R"({"error":"Sessão expirada ou inválida","status":401})");
  EXPECT_FALSE(tcp.ReadFrame().has_value());
  EXPECT_EQ(c->Server().SessionCount(), 0u);
}

TEST_F(SrvContainerTest, AnInvalidTcpPortStopsTheStart) {
  WithKey();
  cfg_.BancoDados.Porta = 70000;
  TSrvContainer c(cfg_, folder_, options_);
  EXPECT_THROW(c.Start(), std::runtime_error);
  EXPECT_FALSE(c.Started());
  EXPECT_EQ(Log().back(), "Porta TCP inválida: 70000");
}

TEST(PersistentContainerTest, BindsEverySwitchedOnTableInLoadOrderButNeverARemoteOffClass) {
  RegisterTableClasses(TableClasses());
  remote::RemoteServer server;
  TOrvSrvSclPersistentContainer container(server, true);
  container.LoadServerClass();
  std::vector<std::string> expected;
  for (const auto& t : kSwitchedTables) {
    if (TableClasses().Find(t.className)->definition->remote) expected.emplace_back(t.className);
  }
  std::vector<std::string> bound;
  for (const auto& b : server.Bindings()) bound.push_back(b.name);
  EXPECT_EQ(bound, expected);
  EXPECT_EQ(std::find(bound.begin(), bound.end(), "TOrvSrvDbaUsuarios"), bound.end());
  EXPECT_LT(bound.size(), kSwitchedTables.size());
}

TEST(PersistentContainerTest, OnlyTheSwitchesSetAreBound) {
  RegisterTableClasses(TableClasses());
  remote::RemoteServer server;
  TOrvSrvSclPersistentContainer container(server, false);
  container.SetIsClientes(true);
  EXPECT_TRUE(container.SetIs("AGENDA", true));
  EXPECT_FALSE(container.SetIs("NAO_EXISTE", true));
  EXPECT_TRUE(container.IsAgenda());
  container.LoadServerClass();
  ASSERT_EQ(container.Bound().size(), 2u);
  EXPECT_EQ(container.Bound()[0].GetClassName(), "TOrvSrvDbaAgenda");
  EXPECT_EQ(container.Bound()[1].GetClassName(), "TOrvSrvDbaClientes");
  EXPECT_EQ(container.Bound()[1].GetLifeCycle(), remote::LifeCycle::Session);
}

}  // namespace
}  // namespace orv

// The module's frame without the web server: answer envelopes, session data,
// the binding of the server-method classes, the rule table, smAbout and the
// web module's dispatch and static files.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "filter_catalogs.h"
#include "json_bridge.h"
#include "json_text.h"
#include "model_message_response.h"
#include "rest_handler.h"
#include "srv_container_main.h"
#include "srv_mtd_about.h"
#include "srv_mtd_table.h"
#include "remote_value.h"
#include "ssn_user_session.h"
#include "web_module_main.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using boost::json::serialize;

// The using-declarations turn these static members of the base into public names, so the tests can
// call the envelope builders and UserID directly, without a server-method class of their own.
class TBuilders : public TOrvSrvMtdBase {
 public:
  using TOrvSrvMtdBase::ResultCompleted;
  using TOrvSrvMtdBase::ResultCompletedData;
  using TOrvSrvMtdBase::ResultData;
  using TOrvSrvMtdBase::ResultMessage;
  using TOrvSrvMtdBase::UserID;
};

TEST(AnswerBuilderTest, EnvelopesKeepTheirKeysAndTrimTheirTexts) {
  const struct {
    boost::json::object answer;
    const char* json;
  } cases[] = {
      {TBuilders::ResultMessage(true, " Registro Inserido com Sucesso ", " 1234 ", "77 "),
       R"({"success":true,"messages":["Registro Inserido com Sucesso"],"id":"1234","integrationID":"77"})"},
      // An empty message is still one element; empty ids are left out.
      {TBuilders::ResultMessage(false, "  ", "", " "), R"({"success":false,"messages":[""]})"},
      {TBuilders::ResultCompleted(true, ""), R"({"completed":true,"message":""})"},
      {TBuilders::ResultCompletedData(false, " falhou ", {{"n", 1}}),
       R"({"completed":false,"message":"falhou","data":{"n":1}})"},
      {TBuilders::ResultData("QUJD"), R"({"data":"QUJD"})"},
      {TBuilders::ResultMessage(true, "São Paulo"), R"({"success":true,"messages":["São Paulo"]})"},
  };
  // The serialized texts are compared, so the order of the keys counts as well as their values,
  // and "São" must come out as plain UTF-8 and not as an escape.
  for (const auto& c : cases) EXPECT_EQ(serialize(c.answer), c.json);
}

// The response starts as a success, so the false seen at the end can only come from Clear.
TEST(MessageResponseTest, MessagesAreTrimmedJoinedAndClearedButTheIntegrationIdStays) {
  TOrvModelMessageResponse r(true);
  r.AddMessage(" um ");
  r.AddMessage("");
  r.AddMessage("dois\r\n");
  // Each message is trimmed and then followed by its own CRLF. The empty one still takes a line,
  // and the line break that "dois" brought along is cut before the new one is added, so it does
  // not double.
  EXPECT_EQ(r.MessageAll(), "um\r\n\r\ndois\r\n");
  r.SetId("5");
  r.SetIntegrationID("77");
  r.Clear();
  // Clear puts success back to false and drops the messages and the id "5". A cleared response
  // leaves the messages key out altogether instead of writing an empty array.
  EXPECT_EQ(r.ToJSON(), R"({"success":false,"integrationID":"77"})");
}

TEST(UserSessionTest, TheCallersIdentityTravelsInTheSession) {
  const struct {
    std::optional<std::string> userID;
    std::optional<std::string> registerUser;
    // -1 stands for a caller without an identity, whether userID is absent or empty. The last case
    // is 2^53 + 1, which a double cannot hold, so it would come back changed if the id passed
    // through floating point.
    std::int64_t id;
    // Only the word "true" counts, in either letter case shown here; "1" does not register the
    // caller.
    bool registered;
  } cases[] = {
      {std::nullopt, std::nullopt, -1, false}, {"", "", -1, false},       {"42", "true", 42, true},
      {"-7", "True", -7, false},               {"0", "1", 0, false},      {"9007199254740993", "false", 9007199254740993, false},
  };
  for (const auto& c : cases) {
    // A fresh session for each case, because a key that the case leaves out must be absent and not
    // left over from the case before.
    auto session = std::make_shared<remote::Session>();
    if (c.userID) session->PutData("userID", *c.userID);
    if (c.registerUser) session->PutData("registerUser", *c.registerUser);
    // GetUserID and the others take no session argument: they find the one that this scope makes
    // current. The scope ends with the block, which is why the calls after the loop see no
    // session.
    remote::SessionScope scope(session);
    EXPECT_EQ(TOrvSsnUserSession::GetUserID(), c.id);
    EXPECT_EQ(TBuilders::UserID(), c.id);
    EXPECT_EQ(TOrvSsnUserSession::IsUserRegistred(), c.registered);
  }
  {
    auto session = std::make_shared<remote::Session>();
    remote::SessionScope scope(session);
    TOrvSsnUserSession::SaveUserID(12);
    TOrvSsnUserSession::SaveRegisterUser(true);
    // The id is kept as text, the same form in which the cases above put it there, so GetUserID
    // reads a saved id and one put by hand alike.
    EXPECT_EQ(session->GetData("userID"), "12");
    EXPECT_EQ(TOrvSsnUserSession::GetUserID(), 12);
    EXPECT_TRUE(TOrvSsnUserSession::IsUserRegistred());
    session->PutData("userID", "12x");
    EXPECT_THROW(TOrvSsnUserSession::GetUserID(), std::runtime_error);  // never read as 12
  }
  // Outside any call.
  EXPECT_EQ(TOrvSsnUserSession::GetUserID(), -1);
  EXPECT_FALSE(TOrvSsnUserSession::IsUserRegistred());
  // Reading without a session falls back to the defaults above, but writing throws, since the
  // value would have nowhere to go.
  EXPECT_THROW(TOrvSsnUserSession::SaveUserID(1), std::logic_error);
}

// One class per base, and one derived from none of the three.
template <class Base>
class TProbe : public Base {
 public:
  std::int32_t One() { return 1; }
  // Each instantiation has its own static info, built on the first call and alive until the
  // program ends, so the returned reference stays valid for containers that keep it.
  static const remote::ClassInfo& RemoteClass() {
    static const auto info = remote::ClassInfo::Of<TProbe>(Name(), {remote::Method("One", &TProbe::One)});
    return info;
  }
  // The name follows the base, so the bindings can be told apart in the test below. The last
  // branch is taken for TOrvSrvMtdBase itself, the base that gives no life cycle.
  static std::string Name() {
    if constexpr (std::is_same_v<Base, TOrvSrvMtdServer>) return "smServer";
    else if constexpr (std::is_same_v<Base, TOrvSrvMtdSession>) return "smSession";
    else if constexpr (std::is_same_v<Base, TOrvSrvMtdInvocation>) return "smInvocation";
    else return "smNone";
  }
};

TEST(ServerClassBindingTest, TheBaseGivesTheLifeCycleAndAClassWithoutOneIsNotPublished) {
  // Four classes go in, and the one built on the plain base goes first, so leaving it out must
  // also close the gap: smServer ends up at index 0.
  TDmdServerContainerMain container({}, {TOrvServerMethodClass::Of<TProbe<TOrvSrvMtdBase>>(),
                                         TOrvServerMethodClass::Of<TProbe<TOrvSrvMtdServer>>(),
                                         TOrvServerMethodClass::Of<TProbe<TOrvSrvMtdSession>>(),
                                         TOrvServerMethodClass::Of<TProbe<TOrvSrvMtdInvocation>>()});
  const auto bindings = container.Server().Bindings();
  // A wrong size must stop the test here, because the lines below index the vector without a
  // further check.
  ASSERT_EQ(bindings.size(), 3u);
  EXPECT_EQ(bindings[0].name, "smServer");
  EXPECT_EQ(bindings[0].lifeCycle, remote::LifeCycle::Server);
  EXPECT_EQ(bindings[1].name, "smSession");
  EXPECT_EQ(bindings[1].lifeCycle, remote::LifeCycle::Session);
  EXPECT_EQ(bindings[2].name, "smInvocation");
  EXPECT_EQ(bindings[2].lifeCycle, remote::LifeCycle::Invocation);
  for (const auto& c : container.ServerClasses()) EXPECT_EQ(c.GetRoleName(), "Orvane");
  EXPECT_EQ(TDmdServerContainerMain::Instance(), &container);

  remote::RemoteServer server;
  // Built directly, past the container's selection, the same class without a life cycle is
  // accepted: an empty life cycle text means Session. An unknown word such as "Forever" is refused
  // instead of falling back to that default.
  EXPECT_EQ(TOrvServerClass(server, TProbe<TOrvSrvMtdBase>::RemoteClass(), "").GetLifeCycle(),
            remote::LifeCycle::Session);
  EXPECT_THROW(TOrvServerClass(server, TProbe<TOrvSrvMtdServer>::RemoteClass(), "Forever"), std::invalid_argument);
}

TEST(ServerClassBindingTest, TheModulePublishesItsClassesForOneCallEachAndEveryMethodHasItsRules) {
  // Without arguments the container takes the module's own classes, which is why its bindings are
  // compared with ModuleServerClasses.
  TDmdServerContainerMain container;
  const auto bindings = container.Server().Bindings();
  ASSERT_EQ(bindings.size(), ModuleServerClasses().size());
  EXPECT_EQ(bindings[0].name, "smAbout");
  EXPECT_EQ(bindings[0].lifeCycle, remote::LifeCycle::Invocation);
  // A published method missing from the table would escape its rules.
  for (const auto& c : ModuleServerClasses()) {
    for (const auto& m : c.info->Methods()) {
      // The lookup ignores letter case, so finding a row is not enough: the two comparisons below
      // also hold the table to the exact spelling of the published class and method.
      const auto* def = FindServerMethod(c.info->Name(), m.name);
      ASSERT_NE(def, nullptr) << c.info->Name() << "." << m.name;
      EXPECT_EQ(def->className, c.info->Name());
      EXPECT_EQ(def->methodName, m.name);
    }
  }
}

TEST(ServerMethodTableTest, ClassesMethodsVerbsAndRules) {
  EXPECT_EQ(ServerMethodClassNames(),
            (std::vector<std::string_view>{"smAbout", "smAdmUser", "smAdmCache", "smAdmCustomers", "smAdmStore",
                                           "smAdmCatalog", "smAdmSalesOrders", "smAdmPpcp", "smAdmPpcpAptaProds",
                                           "smAdmPpcpAptaOcorr", "smAdmShipping", "smAdmCorreios"}));
  // No method listed twice in a class (names are matched in any letter case).
  for (const auto& m : ServerMethodTable()) {
    // The address is compared, not the content. If two rows differed only in letter case, the
    // lookup would give the same row for both, and the other one would fail here.
    EXPECT_EQ(FindServerMethod(m.className, m.methodName), &m) << MethodAlias(m);
  }

  const struct {
    const char* cls;
    const char* method;
    const char* verb;
    const char* path;
    // An empty list means that the method asks for no right of its own. With several rules their
    // order counts too, since the vectors are compared element by element.
    std::vector<TORVRuleUser> rules;
  } cases[] = {
      {"smAbout", "App", "GET", "App", {}},
      {"smAdmUser", "updateRegister", "POST", "Register", {}},
      {"SMADMSALESORDERS", "updateimportorders", "POST", "ImportOrders", {}},
      {"smAdmCatalog", "Items", "GET", "Items", {}},
      {"smAdmSalesOrders", "Items", "GET", "Items", {{"700010", TORVRuleKind::rkEnabled}}},
      {"smAdmCatalog", "updateListStock", "POST", "ListStock", {{"700000", TORVRuleKind::rkEnabled}}},
      {"smAdmSalesOrders", "updateBudgets", "POST", "Budgets", {{"700011", TORVRuleKind::rkEnabled}}},
      {"smAdmSalesOrders", "updateShippingItem", "POST", "ShippingItem", {{"300904", TORVRuleKind::rkEnabled}}},
      {"smAdmPpcp", "PpcpPends", "GET", "PpcpPends", {{"920005", TORVRuleKind::rkEnabled}}},
      {"smAdmPpcpAptaProds",
       "updateApontamento",
       "POST",
       "Apontamento",
       {{"920051", TORVRuleKind::rkEnabled}, {"920051", TORVRuleKind::rkInsert}}},
      {"smAdmPpcpAptaOcorr",
       "updateOcorrencia",
       "POST",
       "Ocorrencia",
       {{"920052", TORVRuleKind::rkEnabled}, {"920052", TORVRuleKind::rkInsert}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + "." + c.method);
    const auto* m = FindServerMethod(c.cls, c.method);
    ASSERT_NE(m, nullptr);
    // Verb and path name both come from the method name. The prefix "update" means POST and is cut
    // off, so updateBudgets is reached as POST Budgets; a name without it, such as Items, is a GET
    // under its whole name.
    EXPECT_EQ(RestVerbOf(m->methodName), c.verb);
    EXPECT_EQ(RestNameOf(m->methodName), c.path);
    EXPECT_EQ(RulesOf(*m), c.rules);
  }
  // The alias is written with the spelling of the table, whatever letter case the lookup was
  // given.
  EXPECT_EQ(MethodAlias(*FindServerMethod("smadmuser", "UPDATEREGISTER")), "smAdmUser.updateRegister");
  EXPECT_EQ(FindServerMethod("smAbout", "Register"), nullptr);
  EXPECT_EQ(FindServerMethod("smAdmUser", "Register"), nullptr);  // only by its full name
  // The blanks around a rule's id are trimmed when the rule is built, so ids compare equal however
  // they were padded.
  EXPECT_EQ(TORVRuleUser(" 700010 ", TORVRuleKind::rkEnabled).ID(), "700010");
  EXPECT_EQ(RuleKindColumn(TORVRuleKind::rkRevertCancel), "ESTORNO_C");
}

TEST(AboutTest, AppAnswersTheProductInformationInItsKeyOrder) {
  EXPECT_EQ(serialize(smAbout().App()),
            R"({"version":"1.6","appName":"Orvane ADM","company":"Orvane Sistemas",)"
            R"("email":"suporte@orvane.com.br","site":"https://www.orvane.com.br","phone":"55 11 3456-7890"})");
}

TEST(HandlerNameTest, TheModuleFilesNameInLowerCaseWithHandler) {
  // The folder is dropped, then the last extension, then the rest is put in lower case. The dot in
  // "/opt/x.y/" must not count as an extension, and "mod.a.so" loses only ".so".
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/lib/apache2/modules/mod_orvserveradm.so", "mod_orvserveradm-handler"},
      {"/opt/x.y/MOD_OrvServerAdm.so", "mod_orvserveradm-handler"},
      {"mod_orvserveradm", "mod_orvserveradm-handler"},
      {"/opt/mod.a.so", "mod.a-handler"},
  };
  for (const auto& [file, handler] : cases) EXPECT_EQ(HandlerNameOf(file), handler) << file;
}

// The frame alone: no authentication (auth_test.cpp has it).
TServerContainerOptions NoSweep() {
  TServerContainerOptions o;
  o.sweepInterval = std::chrono::milliseconds(0);
  o.openAccess = true;
  return o;
}

// A module folder with files to serve, a templates folder and ways out of it.
class WebModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name make the folder unique, so tests running side by side do
    // not delete each other's files.
    base_ = fs::temp_directory_path() / ("orv_web_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // An interrupted run may have left a folder of the same name, and creating the symlinks again
    // over it would throw.
    fs::remove_all(base_);
    root_ = base_ / "mod";
    fs::create_directories(root_ / "templates");
    fs::create_directories(root_ / "css");
    // Next to the root and not in it: what lies here may be reached only by leaving the module
    // folder.
    fs::create_directories(base_ / "outside");
    Write(root_ / "x.css", "body{}");
    // The extension is in capitals to show that the content type is found in any letter case.
    Write(root_ / "css" / "y.JS", "var y;");
    Write(root_ / "a.txt", "texto");
    Write(root_ / "templates" / "a.html", "modelo");
    Write(base_ / "outside" / "secret.css", "segredo");
    Write(base_ / "secret.html", "segredo");
    // The first two links lead out of the root, one as a file and one as a folder. The third stays
    // inside but ends in the templates folder, and the fourth ends at a file that may be served.
    // Only the last must work, so the decision has to rest on the link's target and not on its
    // name.
    fs::create_symlink(base_ / "secret.html", root_ / "link.html");
    fs::create_symlink(base_ / "outside", root_ / "out");
    fs::create_symlink(root_ / "templates" / "a.html", root_ / "t.html");
    fs::create_symlink(root_ / "x.css", root_ / "same.css");
    // A folder with a servable extension: the name alone must not be enough to open it.
    fs::create_directories(root_ / "dir.css");
    // Opening a FIFO for reading normally blocks until a writer comes, so code that opened it like
    // a plain file would hang here. The result is asserted because a missing FIFO would be refused
    // as well, and its case would then prove nothing.
    ASSERT_EQ(::mkfifo((root_ / "fifo.css").c_str(), 0644), 0);
  }
  // remove_all deletes the symlinks themselves and does not follow them, so the cleanup stays
  // within base_.
  void TearDown() override { fs::remove_all(base_); }

  // The stream is a temporary: it is flushed and closed at the end of the statement, so the
  // content is on disk when the next line runs.
  static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  fs::path base_, root_;
};

TEST_F(WebModuleTest, FilesAreServedOnlyFromTheFolderOutsideItsTemplates) {
  // Static files need no container, so none is given.
  const TDmdWebModuleMain web(nullptr, root_.string());
  // Several refused paths would resolve to a file that may be served: "/css/../x.css", "/./x.css"
  // and "//x.css" all lead to x.css. They are refused for their form, before it matters where they
  // lead. "/a.txt" exists in the root too, but its type is not among those served.
  const struct {
    const char* path;
    const char* file;  // served file under the root, or none
  } cases[] = {
      {"/x.css", "x.css"},
      {"/css/y.JS", "css/y.JS"},
      {"/same.css", "x.css"},
      {"/a.txt", nullptr},
      {"/templates/a.html", nullptr},
      {"/TEMPLATES/a.html", nullptr},
      {"/t.html", nullptr},
      {"/link.html", nullptr},
      {"/out/secret.css", nullptr},
      {"/../secret.html", nullptr},
      {"/css/../x.css", nullptr},
      {"/./x.css", nullptr},
      {"//x.css", nullptr},
      {"/..\\secret.html", nullptr},
      {"/%2e%2e/secret.html", nullptr},
      {"/dir.css", nullptr},
      {"/fifo.css", nullptr},
      {"/missing.css", nullptr},
      {"/", nullptr},
      {"x.css", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto file = web.OpenStaticFile(c.path);
    if (c.file) {
      ASSERT_TRUE(file.has_value());
      // The descriptor is the file itself.
      struct stat opened {}, expected {};
      ASSERT_EQ(::fstat(file->Fd(), &opened), 0);
      // The expected path is made canonical first, and the inode numbers are compared instead of
      // the names. For "/same.css" the open descriptor must therefore be x.css itself.
      ASSERT_EQ(::stat(fs::canonical(root_ / c.file).c_str(), &expected), 0);
      EXPECT_EQ(opened.st_ino, expected.st_ino);
      EXPECT_EQ(file->ContentType(), *TDmdWebModuleMain::MimeTypeOf(c.file));
    } else {
      EXPECT_FALSE(file.has_value());
    }
  }
}

// Only the method and the path are set; the other fields keep their defaults, and tests that need
// a query, an error status or another request form change them afterwards.
TWebRequest Req(const char* method, std::string_view path) {
  TWebRequest r;
  r.method = method;
  r.path = path;
  return r;
}

// A class whose methods take a body and two path arguments.
class smUnitProbe : public TOrvSrvMtdInvocation {
 public:
  // Reached as POST Echo, because the prefix is not part of the path. It gives the body back
  // unchanged, so the answer shows exactly what the dispatch passed on.
  boost::json::value updateEcho(boost::json::value body) { return body; }
  // The bar marks where the first argument ends, so the answer shows how the path was split:
  // "/Join/a/b" gives "a|b".
  std::string Join(std::string a, std::string b) { return a + "|" + b; }
  static const remote::ClassInfo& RemoteClass() {
    static const auto info = remote::ClassInfo::Of<smUnitProbe>(
        "smUnitProbe",
        {remote::Method("updateEcho", &smUnitProbe::updateEcho), remote::Method("Join", &smUnitProbe::Join)});
    return info;
  }
};

// The probe is added to the module's own classes, so smAbout still answers in the tests that use
// this list.
std::vector<TOrvServerMethodClass> ProbeClasses() {
  auto classes = ModuleServerClasses();
  classes.push_back(TOrvServerMethodClass::Of<smUnitProbe>());
  return classes;
}

TEST_F(WebModuleTest, EveryAnswerCarriesTheCorsHeaderAndTheRightContent) {
  TDmdServerContainerMain container(NoSweep());
  container.Start();
  const TDmdWebModuleMain web(&container, root_.string());
  // One counter for all the cases below, checked after the loop: a single needless read in any of
  // them makes the test fail.
  int bodyReads = 0;
  const auto reader = [&] {
    ++bodyReads;
    return TBodyRead{TBodyRead::Outcome::Ok, "{}"};
  };
  const std::string page = "<html><head><title>Orvane Sistemas</title></head><body>Version: 1.0</body></html>";
  // A POST looks for the method with its prefix, which is why the refusal of POST smAbout/App
  // speaks of "updateApp". An unknown class is reported before the method is looked at, so smNada
  // gives the same text for both verbs.
  const struct {
    const char* method;
    const char* path;
    unsigned status;
    const char* contentType;
    const char* content;  // nullptr: the file
  } cases[] = {
      {"GET", "/", 200, "text/html", page.c_str()},
      {"GET", "/a.txt", 200, "text/html", page.c_str()},
      {"GET", "/x.css", 200, "text/css", nullptr},
      {"GET", "/orv/api/smAbout/App", 200, "application/json; charset=utf-8", nullptr},
      {"HEAD", "/orv/api/smAbout/App", 200, "application/json; charset=utf-8", nullptr},
      {"GET", "/orv/api/smNada/App", 404, "application/json; charset=utf-8",
       R"({"error":"Classe \"smNada\" não encontrada"})"},
      {"GET", "/orv/api/smAbout/Nada", 404, "application/json; charset=utf-8",
       R"({"error":"Método \"smAbout.Nada\" não encontrado"})"},
      {"POST", "/orv/api/smAbout/App", 404, "application/json; charset=utf-8",
       R"({"error":"Método \"smAbout.updateApp\" não encontrado"})"},
      {"POST", "/orv/api/smNada/App", 404, "application/json; charset=utf-8",
       R"({"error":"Classe \"smNada\" não encontrada"})"},
      // Only the context is the API.
      {"GET", "/orv/outra/smAbout/App", 200, "text/html", page.c_str()},
      {"GET", "/orv/api", 200, "text/html", page.c_str()},
      {"GET", "/orv/api/", 404, "application/json; charset=utf-8", R"({"error":"Caminho não encontrado: /orv/api/"})"},
      {"PATCH", "/orv/api/smAbout/App", 405, "application/json; charset=utf-8", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const auto r = web.Dispatch(Req(c.method, c.path), reader);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.contentType, c.contentType);
    // Rows without a text are checked by status and type only. The content of App and the file of
    // x.css are looked at after the loop.
    if (c.content) {
      EXPECT_EQ(r.content, c.content);
    }
    // Exactly one: a missing header and one added twice, once by the call and once by the frame,
    // both fail.
    EXPECT_EQ(std::count(r.headers.begin(), r.headers.end(),
                         std::pair<std::string, std::string>("access-control-allow-origin", "*")),
              1);
    // The failure text stays empty for the 404 and 405 rows as well: a wrong request by the client
    // is not a failure of the module.
    EXPECT_TRUE(r.failure.empty());
    // No session is left behind, whatever the call's outcome, and none is named.
    EXPECT_EQ(container.Server().SessionCount(), 0u);
    for (const auto& h : r.headers) EXPECT_NE(h.first, "Pragma");
  }
  EXPECT_EQ(bodyReads, 0);  // no call that could run took a body

  const auto about = web.Dispatch(Req("GET", "/orv/api/smAbout/App"), reader);
  // A method's value comes as the first element of the "result" array. Both sides are serialized
  // again, so spacing does not matter but the order of the keys does.
  EXPECT_EQ(serialize(boost::json::parse(about.content).at("result").at(0)), serialize(smAbout().App()));
  const auto file = web.Dispatch(Req("GET", "/x.css"), reader);
  ASSERT_TRUE(file.file.has_value());
  EXPECT_EQ(file.file->ContentType(), "text/css");

  // An error the web server answers with the fixed page keeps its status.
  auto error = Req("GET", "/orv/api/smAbout/App");
  // The path alone would answer 200 with the data of App. With an error status set, the call is
  // not made: the page is sent with that status.
  error.errorStatus = 404;
  const auto page404 = web.Dispatch(error, reader);
  EXPECT_EQ(page404.status, 404u);
  EXPECT_EQ(page404.content, page);
}

TEST_F(WebModuleTest, TheCallIsTheNormalisedPathAndWhatIsLeftOfDotsAndEmptySegmentsIsRefused) {
  TDmdServerContainerMain container(NoSweep(), ProbeClasses());
  container.Start();
  const TDmdWebModuleMain web(&container, root_.string());
  const struct {
    const char* path;
    // The query must leave no trace in the answer: "k=v&w=%41{}" adds no argument and changes
    // none.
    const char* query;
    // The last case repeats the path of the first one and differs only in this flag, so its 400
    // can come from nothing else.
    bool originForm;
    unsigned status;
    const char* content;
  } cases[] = {
      {"/orv/api/smUnitProbe/Join/a/b", "", true, 200, R"({"result":["a|b"]})"},
      {"/orv/api/smUnitProbe/Join/a/b/", "", true, 200, R"({"result":["a|b"]})"},
      // Decoded once by the web server, data from then on.
      {"/orv/api/smUnitProbe/Join/a%2e%2e/c?d#e", "", true, 200, R"({"result":["a%2e%2e|c?d#e"]})"},
      {"/orv/api/smUnitProbe/Join/são/x y", "k=v&w=%41{}", true, 200, R"({"result":["são|x y"]})"},
      {"/orv/api/smUnitProbe/Join//b", "", true, 400, R"({"error":"Caminho inválido"})"},
      {"/orv/api/smUnitProbe/Join/a/b//", "", true, 400, R"({"error":"Caminho inválido"})"},
      {"/orv/api/smUnitProbe/Join/../..", "", true, 400, R"({"error":"Caminho inválido"})"},
      {"/orv/api/smUnitProbe/Join/./b", "", true, 400, R"({"error":"Caminho inválido"})"},
      {"/orv/api//smUnitProbe/Join/a/b", "", true, 400, R"({"error":"Caminho inválido"})"},
      {"/orv/api/smUnitProbe/Join/a/b", "", false, 400, R"({"error":"Caminho inválido"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = Req("GET", c.path);
    request.query = c.query;
    request.originForm = c.originForm;
    // No body reader is passed, since a GET that takes its arguments from the path has to be
    // answered without one. One slash at the end is dropped, so "a/b/" still gives "a|b", but a
    // second one leaves an empty segment and is refused.
    const auto r = web.Dispatch(request, {});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content, c.content);
  }
}

TEST_F(WebModuleTest, TheBodyIsReadOnlyForACallThatCanRunAndABrokenBodyIsAClientError) {
  // A web module without a container still stands: it answers API calls with 503 and leaves the
  // choice of another status to no one else.
  const TDmdWebModuleMain stopped(nullptr, root_.string());
  const auto r = stopped.Dispatch(Req("GET", "/orv/api/smAbout/App"), {});
  EXPECT_EQ(r.status, 503u);
  EXPECT_EQ(r.content, R"({"error":"Servidor parado"})");

  TDmdServerContainerMain container(NoSweep(), ProbeClasses());
  container.Start();
  const TDmdWebModuleMain web(&container, root_.string());
  const struct {
    // What the reader reports decides the status. Each broken outcome has its own client error, so
    // the caller can tell a body that was too large from one that was cut short or came too
    // slowly.
    TBodyRead::Outcome outcome;
    unsigned status;
    const char* content;
  } cases[] = {
      {TBodyRead::Outcome::Ok, 200, R"({"result":[{"a":1}]})"},
      {TBodyRead::Outcome::TooLarge, 413, R"({"error":"Requisição grande demais"})"},
      {TBodyRead::Outcome::Incomplete, 400, R"({"error":"Corpo da requisição incompleto"})"},
      {TBodyRead::Outcome::TimedOut, 408, R"({"error":"Tempo esgotado ao ler o corpo da requisição"})"},
  };
  for (const auto& c : cases) {
    int reads = 0;
    const auto reader = [&] {
      ++reads;
      // Text comes only with Ok. The other outcomes hand over an empty body, which must not be
      // parsed as JSON, or the answer would speak of bad JSON and not of the real cause.
      return TBodyRead{c.outcome, c.outcome == TBodyRead::Outcome::Ok ? R"({"a":1})" : ""};
    };
    const auto answer = web.Dispatch(Req("POST", "/orv/api/smUnitProbe/Echo"), reader);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content, c.content);
    // The body is a stream that can be read once, so there is no second try after a failed read
    // either.
    EXPECT_EQ(reads, 1);
    // A session opened for the call must be gone even when the body broke off before the method
    // ran.
    EXPECT_EQ(container.Server().SessionCount(), 0u);
  }
  // Here the reader has already seen to the answer itself. The dispatch only passes that on in the
  // answered flag, so no status or content is checked.
  const auto answered = web.Dispatch(Req("POST", "/orv/api/smUnitProbe/Echo"),
                                     [] { return TBodyRead{TBodyRead::Outcome::Answered, ""}; });
  EXPECT_TRUE(answered.answered);
  EXPECT_EQ(container.Server().SessionCount(), 0u);
}

TEST(JsonBridgeTest, AnObjectHandedToTheDomainKeepsItsValuesMemberByMember) {
  // The numbers sit at the edges: c is the largest unsigned 64-bit integer, which neither a signed
  // integer nor a double can hold, and e is close to the largest double.
  const auto in = boost::json::parse(
      R"({"a":1,"b":-2,"c":18446744073709551615,"d":0.1,"e":1.7976931348623157e308,"f":"são","g":[true,null,{"h":[]}]})");
  const json::Object out = FromBoostJson(in.as_object());
  EXPECT_EQ(json::Write(json::Value(out)),
            R"({"a":1,"b":-2,"c":18446744073709551615,"d":0.1,"e":1.7976931348623157e+308,"f":"s\u00E3o",)"
            R"("g":[true,null,{"h":[]}]})");
}

TEST(JsonBridgeTest, AnObjectFarLargerThanAFilterIsRefusedBeforeItIsCopied) {
  // A resized array is filled with nulls, so the size alone is tested: the elements have no
  // content that could hit another limit first.
  const auto many = [](std::size_t n) {
    boost::json::array a;
    a.resize(n);
    return a;
  };
  const auto members = [](std::size_t n) {
    boost::json::object o;
    for (std::size_t i = 0; i < n; ++i) o[std::to_string(i)] = i;
    return o;
  };
  boost::json::array nested;  // 9 arrays of 2,000: more values than any filter holds, each array allowed
  for (int i = 0; i < 9; ++i) nested.push_back(many(2000));
  // The cases stand in pairs on both sides of a limit: 2,048 elements pass and 2,049 do not;
  // 65,536 bytes of text pass and 65,537 do not. The last one keeps each array under its limit and
  // exceeds only the total.
  const struct {
    const char* what;
    boost::json::value member;
    bool taken;
  } cases[] = {
      {"2,048 values in an array", many(2048), true},
      {"2,049", many(2049), false},
      {"an object of 2,049 members", members(2049), false},
      {"a text of 64 KiB", boost::json::string(std::string(64 * 1024, 'x')), true},
      {"one byte more", boost::json::string(std::string(64 * 1024 + 1, 'x')), false},
      {"18,000 values in all", nested, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const boost::json::object in{{"filtro", c.member}};
    if (c.taken) {
      EXPECT_NO_THROW(FromBoostJson(in));
    } else {
      // Caught by hand because the text of the error is checked too. An exception of another type
      // is not caught here and fails the test.
      try {
        FromBoostJson(in);
        ADD_FAILURE() << "taken";
      } catch (const remote::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Argumento JSON grande demais");
      }
    }
  }
  // The name of a member is held to the same length as a text value, so a large request cannot
  // hide in its keys.
  const boost::json::object longName{{std::string(64 * 1024 + 1, 'k'), 1}};
  EXPECT_THROW(FromBoostJson(longName), remote::ArgumentError);
}

TEST(JsonBridgeTest, AModelTakesItsFieldsLetterCaseAsideAndNothingElseIsCopied) {
  TOrvFilterCatalogs filter;
  boost::json::array filler;
  filler.resize(100'000);  // far beyond what a filter handed on whole may hold: never looked at
  // "LISTAPPS" finds ListApps, the text "7" is converted to the number the field needs, and
  // "outro", which the model does not have, is passed over without an error.
  ReadModel(filter, boost::json::parse(R"({"LISTAPPS":true,"collectionStoreID":"7","outro":{"x":1}})")
                        .as_object());
  EXPECT_TRUE(filter.ListApps);
  EXPECT_EQ(filter.CollectionStoreID, 7);
  TOrvFilterCatalogs withFiller;
  ReadModel(withFiller, boost::json::object{{"isImage", true}, {"filler", filler}});
  EXPECT_TRUE(withFiller.IsImage);
  // Passing over unknown members does not extend to known ones: an array where a boolean belongs
  // is refused and not read as true or false.
  EXPECT_THROW(ReadModel(withFiller, boost::json::object{{"isImage", boost::json::array{1}}}), remote::ArgumentError);
}

}  // namespace
}  // namespace orv

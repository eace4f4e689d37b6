/*
 * These tests run the parts of the service program inside the test process: the name and switches
 * taken from the command line, the systemd unit written and removed, the start, pause, continue
 * and stop steps, the event loop with its timers and signals, and the registry that makes classes
 * by name. Files go to temporary folders, and the steps run against a fake server and timers that
 * are only looked at, so no port is opened and no interval is waited for. Time in the timer tests
 * is a variable that the test moves before it calls RunDue. The registry tests on the service's
 * own classes share the one registry behind Classes(), which each of them fills first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "class_registry.h"
#include "dml_clientes.h"
#include "dmd_conexao.h"
#include "event_loop.h"
#include "fixed_clock.h"
#include "service_orvadm.h"
#include "srv_dba_table.h"
#include "startup.h"
#include "test_database.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Reads the file as bytes, without newline translation. A file that cannot be opened gives an
// empty string, so a check on its text fails with that text shown instead of throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A newline at the end of the file adds no empty last element, and a missing file gives an empty
// list, so the size is the number of lines logged.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The name is the argument after the switch and the display name the one after that. Each falls
// back to its default when it is not given.
TEST(ServiceName, ComesFromTheSecondAndThirdArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* name;
    const char* display;
    bool refused;
  };
  // A word with "-" in the name's place is passed over as a switch, while one with "/" is taken as
  // a name: "-install -SILENT" keeps the default without complaint, "-install /SILENT" is refused.
  // "9loja" is refused as well. After a refusal both the name and the display name are the
  // defaults.
  const Case cases[] = {
      {{"prog"}, "ServiceOrvAdm", "Orvane Administrativo Server", false},
      {{"prog", "-INSTALL", "Loja2", "Servidor Loja 2"}, "Loja2", "Servidor Loja 2", false},
      {{"prog", "/name", "Loja2"}, "Loja2", "Orvane Administrativo Server", false},
      {{"prog", "-install", "-SILENT"}, "ServiceOrvAdm", "Orvane Administrativo Server", false},
      {{"prog", "-install", "/SILENT"}, "ServiceOrvAdm", "Orvane Administrativo Server", true},
      {{"prog", "/name", "9loja"}, "ServiceOrvAdm", "Orvane Administrativo Server", true},
  };
  for (const auto& c : cases) {
    std::string error;
    // The constructor reports a refused name through the callback and does not throw. The error
    // string is made anew for each case, so it is empty unless this very command line was refused.
    TServiceOrvAdm service({c.args}, "/tmp/", {}, [&](const std::string& e) { error = e; });
    EXPECT_EQ(service.Name(), c.name) << c.args.back();
    EXPECT_EQ(service.DisplayName(), c.display) << c.args.back();
    EXPECT_EQ(!error.empty(), c.refused) << c.args.back();
  }
  std::string error;
  TServiceOrvAdm bad({{"prog", "-install", "/SILENT"}}, "/tmp/", {}, [&](const std::string& e) { error = e; });
  // The doubled apostrophes are part of the message, two characters on each side of the name.
  EXPECT_EQ(error, "''/SILENT'' is not a valid component name");
}

TEST(ServiceCommandLine, SwitchesTakeEitherPrefixAndAnyCase) {
  TServiceCommandLine cl{{"prog", "/Install", "x", "-silent"}};
  EXPECT_TRUE(cl.HasSwitch("INSTALL"));
  EXPECT_TRUE(cl.HasSwitch("SILENT"));
  EXPECT_FALSE(cl.HasSwitch("UNINSTALL"));
  // Without a prefix the word is no switch. The extra parentheses keep the comma inside the braces
  // from splitting the macro's argument in two.
  EXPECT_FALSE((TServiceCommandLine{{"prog", "install"}}.HasSwitch("INSTALL")));
}

// Problem() returns an empty string for a command line it takes, and otherwise the text that says
// why not. It judges the form alone; whether the name itself is valid is left to the service.
TEST(ServiceCommandLine, OnlyTheUsagesFormsAreTaken) {
  const std::vector<std::string> taken[] = {
      {"prog"},
      {"prog", "/name", "Loja2"},
      {"prog", "/NAME", "Loja2", "Servidor Loja 2"},
      {"prog", "-install", "Loja2", "Servidor Loja 2", "-silent"},
      {"prog", "-install", "-SILENT"},
      {"prog", "-install", "/SILENT"},  // taken; the install then refuses the name
      {"prog", "/Uninstall", "Loja2", "/silent"},
  };
  for (const auto& args : taken) EXPECT_EQ(TServiceCommandLine{args}.Problem(), "") << args.back();
  // A prefixed word that is no known switch is "unknown"; a plain word with no place left for it
  // is "unexpected", and so is /name once -install has come first. Messages repeat the argument as
  // it was typed, which is why /name and /NAME give different texts.
  const std::pair<std::vector<std::string>, const char*> refused[] = {
      {{"prog", "--help"}, "unknown argument: --help"},
      {{"prog", "-h"}, "unknown argument: -h"},
      {{"prog", "/name", "Loja2", "--verbose"}, "unknown argument: --verbose"},
      {{"prog", "Loja2"}, "unexpected argument: Loja2"},
      {{"prog", "-install", "Loja2", "Servidor", "extra"}, "unexpected argument: extra"},
      {{"prog", "-install", "Loja2", "-uninstall"}, "install and uninstall exclude each other"},
      {{"prog", "-"}, "unknown argument: -"},
      {{"prog", "/name"}, "/name needs the service's name"},
      {{"prog", "/NAME", "-silent"}, "/NAME needs the service's name"},
      {{"prog", "-install", "Loja2", "/name"}, "unexpected argument: /name"},
  };
  for (const auto& [args, problem] : refused) EXPECT_EQ(TServiceCommandLine{args}.Problem(), problem);
}

TEST(ServiceInstall, WritesAndRemovesTheSystemdUnit) {
  test::TempDir units("units");
  TServiceOrvAdm service({{"prog", "-INSTALL", "Loja2", "Servidor Loja 2"}}, units.path(), {});
  // The unit folder and the program path are both passed in, so the unit lands in the temporary
  // folder and the program need not exist.
  const auto installed = service.Install(units.path(), "/opt/orv/OrvAdmServerService");
  EXPECT_TRUE(installed.ok);
  EXPECT_EQ(installed.message, "Service installed successfully");
  const std::string unit = readFile(units.file("Loja2.service"));
  // The description ends with the service's name, Loja2, and not with its display name. The
  // newlines on both sides make the check cover the whole line.
  EXPECT_NE(unit.find("\nDescription=Seviço de Integração Orvane Sistemas Loja2\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("\nExecStart=\"/opt/orv/OrvAdmServerService\" /name Loja2\n"), std::string::npos) << unit;

  const auto removed = service.Uninstall(units.path());
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.message, "Service uninstalled successfully");
  EXPECT_FALSE(fs::exists(units.file("Loja2.service")));
  // The unit is already gone, so a second removal is reported as a failure. Only the start of the
  // message is compared, since the rest is the reason for the error.
  const auto again = service.Uninstall(units.path());
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.message.rfind("Service \"Servidor Loja 2\" failed to uninstall with error: ", 0), 0u);

  TServiceOrvAdm bad({{"prog", "-INSTALL", "/SILENT"}}, units.path(), {});
  const auto refused = bad.Install(units.path(), "/opt/orv/OrvAdmServerService");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "Service \"Orvane Administrativo Server\" failed to install with error: "
            "\"''/SILENT'' is not a valid component name\"");

  // A refused name never removes the default service's unit.
  std::ofstream(units.file("ServiceOrvAdm.service")) << "[Unit]\n";
  // The refused name leaves Name() at the default ServiceOrvAdm, so a removal that went by Name()
  // alone would delete the file just planted. Uninstall must report the name error before it
  // touches the folder.
  TServiceOrvAdm badRemoval({{"prog", "-UNINSTALL", "/SILENT"}}, units.path(), {});
  const auto kept = badRemoval.Uninstall(units.path());
  EXPECT_FALSE(kept.ok);
  EXPECT_EQ(kept.message,
            "Service \"Orvane Administrativo Server\" failed to uninstall with error: "
            "\"''/SILENT'' is not a valid component name\"");
  EXPECT_TRUE(fs::exists(units.file("ServiceOrvAdm.service")));
}

// The line of a unit that sets `key`, without the key; empty when none does.
std::string unitLine(const std::string& unit, const std::string& key) {
  // The "=" is part of the comparison, so "ExecStart" does not match a line that begins
  // "ExecStartPre=". For "WorkingDirectory=/opt/orv" the cut is at 16 + 1 characters, which leaves
  // "/opt/orv".
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

// systemd reads WorkingDirectory= as written (no quotes: a quoted path is "not
// absolute") and the first word of ExecStart= in double quotes; "%" starts a
// specifier in both, and in Description=.
TEST(ServiceUnit, ValuesAreWrittenAsSystemdReadsThem) {
  struct Case {
    const char* program;
    const char* execStart;
    const char* workingDirectory;
  };
  // Each "%" is doubled in both values, while a blank, "$", ";" and accented letters stay as they
  // are. A program directly under the root has "/" as its working directory, not an empty value.
  const Case cases[] = {
      {"/opt/orv/OrvAdmServerService", "\"/opt/orv/OrvAdmServerService\" /name Loja2", "/opt/orv"},
      {"/opt/Orvane Server/OrvAdmServerService", "\"/opt/Orvane Server/OrvAdmServerService\" /name Loja2",
       "/opt/Orvane Server"},
      {"/srv/100%/OrvAdmServerService", "\"/srv/100%%/OrvAdmServerService\" /name Loja2", "/srv/100%%"},
      {"/srv/$HOME;ação/OrvAdmServerService", "\"/srv/$HOME;ação/OrvAdmServerService\" /name Loja2", "/srv/$HOME;ação"},
      {"/OrvAdmServerService", "\"/OrvAdmServerService\" /name Loja2", "/"},
  };
  for (const auto& c : cases) {
    const std::string unit = ServiceUnitText("Loja2", "Servidor Loja 2", c.program);
    EXPECT_EQ(unitLine(unit, "ExecStart"), c.execStart) << unit;
    EXPECT_EQ(unitLine(unit, "WorkingDirectory"), c.workingDirectory) << unit;
    EXPECT_EQ(unitLine(unit, "Description"), "Seviço de Integração Orvane Sistemas Loja2") << unit;
  }
}

TEST(ServiceUnit, WhatAUnitCannotCarryIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* program;
    const char* display;
    const char* why;
  };
  // Each row breaks one rule. Both kinds of quote, the backslash and the line break in the path
  // share one message, and the last row has a good path and fails on its display name alone.
  const Case cases[] = {
      {"opt/orv/OrvAdmServerService", "Servidor", "the program path is not absolute"},
      {"/opt/o\"rv/OrvAdmServerService", "Servidor", "systemd does not run a program whose path holds a quote"},
      {"/opt/o'rv/OrvAdmServerService", "Servidor", "systemd does not run a program whose path holds a quote"},
      {"/opt/o\\rv/OrvAdmServerService", "Servidor", "systemd does not run a program whose path holds a quote"},
      {"/opt/o\nrv/OrvAdmServerService", "Servidor", "systemd does not run a program whose path holds a quote"},
      {"/opt/orv /OrvAdmServerService", "Servidor", "the program's folder ends with a blank"},
      {"/opt/orv/OrvAdmServerService", "Servidor\nExecStartPre=/bin/rm", "the display name holds a control character"},
  };
  test::TempDir units("units");
  for (const auto& c : cases) {
    // The unit folder is shared by all the rows, so it has to stay without Loja2.service from the
    // first refusal to the last.
    TServiceOrvAdm service({{"prog", "-install", "Loja2", c.display}}, units.path(), {});
    const auto outcome = service.Install(units.path(), c.program);
    EXPECT_FALSE(outcome.ok) << c.program;
    EXPECT_NE(outcome.message.find(c.why), std::string::npos) << outcome.message;
    EXPECT_FALSE(fs::exists(units.file("Loja2.service"))) << c.program;
  }
}

// With systemd's own checker at hand, the written unit passes it.
TEST(ServiceUnit, SystemdVerifyAcceptsTheWrittenUnit) {
  const char* analyze = "/usr/bin/systemd-analyze";
  if (access(analyze, X_OK) != 0) GTEST_SKIP() << "no systemd-analyze";
  test::TempDir root("unitverify");
  // The folder's name has blanks, a percent sign and letters outside ASCII, so systemd's own
  // parser reads the quoting and the doubled "%" that the earlier cases only compare as text.
  const std::string folder = root.file("Orvane 100% ação");
  fs::create_directories(folder);
  const std::string program = folder + "/OrvAdmServerService";
  // The checker also looks at the command a unit runs, so the program has to exist and be
  // executable; an empty script is enough.
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  TServiceOrvAdm service({{"prog", "-install", "Loja2", "Servidor Loja 2"}}, root.path(), {});
  ASSERT_TRUE(service.Install(root.path(), program).ok);
  const std::string out = root.file("verify.txt");
  const std::string command =
      std::string(analyze) + " verify '" + root.file("Loja2.service") + "' >'" + out + "' 2>&1";
  // Zero means that the shell ran and the checker accepted the unit. Both of its output streams go
  // to the file, which is printed with the unit when the check fails.
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << readFile(out) << readFile(root.file("Loja2.service"));
}

// Stands in for the remote-method server: `running` shows which of Start and Stop came last. With
// failStart set, Start throws before it changes `running`, as a server that could not take its
// port would.
class FakeServer : public IServiceServer {
 public:
  void Start() override {
    if (failStart) throw std::runtime_error("port taken");
    running = true;
  }
  void Stop() override { running = false; }
  bool running = false;
  bool failStart = false;
};

// A program folder with its INI file and the configuration module over it.
class ServiceSteps : public ::testing::Test {
 protected:
  // The INI file comes first, so that the configuration module finds it in the folder; the
  // temporary stream is closed at the end of its statement. The service gets only the addresses of
  // the fixture's server and timers, so these must outlive it.
  void start(const std::string& ini) {
    std::ofstream(folder.file("OrvaneAdministrativoServer.ini")) << ini;
    conexao = std::make_unique<TDmdConexao>(folder.path());
    service = std::make_unique<TServiceOrvAdm>(TServiceCommandLine{{"prog"}}, folder.path(),
                                               TServiceParts{&server, &umovme, &magento, &integration});
  }
  // Reads the file anew at each call, so a test can compare the log before and after a step.
  std::vector<std::string> log() const { return lines(folder.file("LogOrvAdm.txt")); }

  test::TempDir folder{"svc"};
  // The loop is declared before the timers built on it and is therefore destroyed after them. The
  // tests of this fixture never run it: the timers' callbacks are empty and only Enabled() is
  // looked at.
  EventLoop loop{[](const std::string&) {}};
  TTimer umovme{loop, "TmrSincrUMovMe", std::chrono::seconds(30), [] {}};
  TTimer magento{loop, "TmrMagento", std::chrono::seconds(30), [] {}};
  TTimer integration{loop, "TmrIntegration", std::chrono::seconds(10), [] {}};
  FakeServer server;
  std::unique_ptr<TDmdConexao> conexao;
  std::unique_ptr<TServiceOrvAdm> service;
};

TEST_F(ServiceSteps, StartWritesSevenLinesAndSwitchesTheTimersFromTheConfiguration) {
  start("[Banco_Dados]\nArquivo=x.fdb\n[uMovMe]\nHabilitar=1\n[Magento]\nHabilitar=1\n");
  service->StartServices();
  EXPECT_TRUE(server.running);
  EXPECT_TRUE(umovme.Enabled());
  EXPECT_TRUE(magento.Enabled());
  EXPECT_FALSE(integration.Enabled());  // never both with Magento
  // One start writes this block of seven lines: four steps, then the three switches. The last
  // three must agree with the timers checked above.
  const std::vector<std::string> expected = {"  DSServer.Start",
                                             "  DtmSincronizaDadosUMovMe",
                                             "  DtmSincronizaDadosMagento",
                                             "  DmdIntegrationOrvAdm.TmrIntegration.Enabled",
                                             "  Sync uMov.me: True",
                                             "  Sync Magento: True",
                                             "  Sync Integração REST: False"};
  EXPECT_EQ(log(), expected);
}

TEST_F(ServiceSteps, PauseStopsEverythingAndContinueLogsTwoBlocks) {
  // With neither [uMovMe] nor [Magento] in the file, the integration timer is the one that runs.
  start("[Banco_Dados]\nArquivo=x.fdb\n");
  service->StartServices();
  EXPECT_TRUE(integration.Enabled());
  service->Pause();
  EXPECT_FALSE(server.running);
  EXPECT_FALSE(integration.Enabled());
  // Pausing logs nothing, so the count is still the 7 lines of the start.
  EXPECT_EQ(log().size(), 7u);
  service->Continue();
  EXPECT_TRUE(server.running);
  EXPECT_TRUE(integration.Enabled());
  EXPECT_FALSE(umovme.Enabled());
  // Continuing adds two blocks of seven lines: 7 + 14 = 21. The stop further down adds none.
  EXPECT_EQ(log().size(), 21u);
  EXPECT_EQ(log().back(), "  Sync Integração REST: True");
  service->Stop();
  EXPECT_FALSE(server.running);
  EXPECT_EQ(log().size(), 21u);
}

TEST_F(ServiceSteps, AFailedServerStartKeepsTheLogAsItWasAndReachesTheCaller) {
  start("[Banco_Dados]\nArquivo=x.fdb\n");
  std::ofstream(folder.file("LogOrvAdm.txt")) << "  earlier\n";
  // The service holds a pointer to this server, so the flag still takes effect although the
  // service is already made.
  server.failStart = true;
  EXPECT_THROW(service->StartServices(), std::runtime_error);
  // The exception leaves before any line is written, even the one for the server's start, and what
  // the log held before is kept.
  EXPECT_EQ(log(), std::vector<std::string>{"  earlier"});
}

TEST(EventLoop, TimersFireOnTheLoopAndKeepRunningAfterAFailingPass) {
  // The loop reads its time through the lambda that returns this variable, so moving it forward is
  // all the waiting there is. Only differences count, and the starting point does not matter.
  auto steady = std::chrono::steady_clock::time_point{};
  std::vector<std::string> errors;
  EventLoop loop([&](const std::string& e) { errors.push_back(e); }, [&steady] { return steady; });
  int ticks = 0, failures = 0;
  TTimer ok(loop, "ok", std::chrono::seconds(10), [&] { ++ticks; });
  TTimer bad(loop, "bad", std::chrono::seconds(10), [&] {
    ++failures;
    throw std::runtime_error("boom");
  });
  TTimer off(loop, "off", std::chrono::seconds(1), [] { FAIL() << "a disabled timer ran"; });
  ok.SetEnabled(true);
  bad.SetEnabled(true);
  // Enabling a timer starts its interval and does not fire it at once: nothing is due at 0 s or at
  // 9 s, and both enabled timers are due at 10 s.
  EXPECT_EQ(loop.RunDue(), 0);
  steady += std::chrono::seconds(9);
  EXPECT_EQ(loop.RunDue(), 0);
  steady += std::chrono::seconds(1);
  // RunDue returns how many timers ran, and the one that threw counts too. Its exception goes to
  // the error callback as the timer's name and the message, and the timer stays enabled for the
  // pass at 20 s.
  EXPECT_EQ(loop.RunDue(), 2);
  EXPECT_EQ(loop.RunDue(), 0);  // the next interval starts after the pass
  steady += std::chrono::seconds(10);
  loop.RunDue();
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(errors, (std::vector<std::string>{"bad: boom", "bad: boom"}));
}

// Intervals count steady time: a wall clock set back a day holds no timer up.
TEST(EventLoop, TimersKeepTheirIntervalWhenTheWallClockIsSetBack) {
  test::FixedClock wall(EncodeDate(2026, 1, 5));
  auto steady = std::chrono::steady_clock::time_point{};
  EventLoop loop([](const std::string&) {}, [&steady] { return steady; });
  int ticks = 0;
  TTimer t(loop, "t", std::chrono::seconds(10), [&] { ++ticks; });
  t.SetEnabled(true);
  // The date goes back from 5 to 4 January while the steady time moves on by exactly one interval,
  // so the timer must still be due.
  wall.set(EncodeDate(2026, 1, 4));
  steady += std::chrono::seconds(10);
  EXPECT_EQ(loop.RunDue(), 1);
  EXPECT_EQ(ticks, 1);
}

TEST(EventLoop, SignalsAreHandledOnTheLoopBetweenPasses) {
  EventLoop loop([](const std::string&) {});
  std::vector<int> seen;
  loop.OnSignal(SIGUSR1, [&] { seen.push_back(SIGUSR1); });
  loop.OnSignal(SIGUSR2, [&] { seen.push_back(SIGUSR2); });
  // Both handlers are set before the signals are raised, because the default action of SIGUSR1 and
  // SIGUSR2 ends the process.
  raise(SIGUSR1);
  raise(SIGUSR2);
  EXPECT_TRUE(seen.empty());  // blocked until the loop takes them
  loop.RunDue();
  EXPECT_EQ(seen, (std::vector<int>{SIGUSR1, SIGUSR2}));
}

TEST(ClassRegistry, FindsRegisteredClassesByName) {
  // Fills the registry shared by the whole process. The next test calls it again, which must leave
  // the order alone; the last test shows that a name registered twice keeps its place.
  RegisterClassesByName();
  const ClassRegistry& r = Classes();
  EXPECT_EQ(r.KindOf("TOrvSrvDbaClientes"), ClassKind::Table);
  EXPECT_EQ(r.KindOf("TOrvDMLUsers"), ClassKind::Command);
  EXPECT_EQ(r.KindOf("TOrvQryUser"), ClassKind::Query);
  EXPECT_FALSE(r.Contains("TOrvQryManagedDates"));
  EXPECT_EQ(r.KindOf("TOrvTrayCommerceRESTV1"), ClassKind::PlatformClient);  // ENVIROM_CLASS "TrayCommerceRESTV1"
  EXPECT_EQ(r.KindOf("TOrvAnyMarketRESTV2"), ClassKind::PlatformClient);     // ENVIROM_CLASS "AnyMarketRESTV2"
  EXPECT_EQ(r.KindOf("TOrvPellowDigitalMySQLV1"), ClassKind::PlatformClient);  // "PellowDigitalMySQLV1"
  EXPECT_FALSE(r.Contains("TNobodyRegisteredThis"));
  // Asking for a base other than the registered one gives null, not an object of the wrong type.
  EXPECT_EQ(r.Create<TOrvSrvDbaTable>("TOrvDMLUsers"), nullptr);  // not a table class
  const auto names = r.Names();
  EXPECT_EQ(names.front(), "TOrvQryMetaDataGenerators");
  // tables by ascending table name: ORCAMENTO... before ORC_CORP, CLIENTES before CLIENTES_CON
  auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("TOrvSrvDbaClientes"), pos("TOrvSrvDbaClientesCon"));
  // The tables lie between command classes: TOrvDMLUsers comes before the agenda table, and
  // TOrvDMLLivre after the ZeiNovocodigo one.
  EXPECT_LT(pos("TOrvDMLUsers"), pos("TOrvSrvDbaAgenda"));
  EXPECT_LT(pos("TOrvSrvDbaZeiNovocodigo"), pos("TOrvDMLLivre"));
  // the customer queries, in their start-up order
  const char* customers[] = {"TOrvQryClienteCpfCnpj", "TOrvQryCustomers",       "TOrvQryCustomersCount",
                             "TOrvQryLastWish",       "TOrvQryCityCodeByName",  "TOrvQryRegions",
                             "TOrvQryCompanyIDByRegFed"};
  for (std::size_t i = 0; i < std::size(customers); ++i) {
    EXPECT_EQ(r.KindOf(customers[i]), ClassKind::Query) << customers[i];
    // Comparing each name with the one before it is enough to prove the whole order. The first has
    // no predecessor, and i - 1 would wrap around there because the index is unsigned.
    if (i > 0) {
      EXPECT_LT(pos(customers[i - 1]), pos(customers[i])) << customers[i];
    }
  }
}

TEST(ClassRegistry, CommandClassesComeInStartUpOrder) {
  RegisterClassesByName();
  const std::vector<std::string> expected = {
      "TOrvDMLAuditoria",          "TOrvDMLUsers",           "TOrvDMLLivre",
      "TOrvDMLClientes",           "TOrvDMLCep",             "TOrvDMLFiscoDestinatario",
      "TOrvDMLIntegracaoProdutos", "TOrvDMLEnderecoEntrega", "TOrvDMLNfeEnderecoEntrega",
      "TOrvDMLDestinatarioWeb",    "TOrvDMLMagentoLogs",     "TOrvDMLIntegracaoPedidos",
      "TOrvDMLIntegracaoRest",     "TOrvDMLOrcamentoFormasPgtos", "TOrvDMLIntegracaoAtributes",
      "TOrvDMLIntegracaoCategories", "TOrvDMLProduto",       "TOrvDMLUsuariosDispositivos",
      "TOrvDMLIntegracaoMarcas"};
  std::vector<std::string> commands = Classes().Names(ClassKind::Command);
  // Command classes outside the list are dropped before the comparison, so adding one elsewhere
  // does not fail this test. One of the listed classes missing or out of order still does.
  std::erase_if(commands, [&](const std::string& n) {
    return std::find(expected.begin(), expected.end(), n) == expected.end();
  });
  EXPECT_EQ(commands, expected);
  auto made = Classes().Create<TOrvDMLBase>("TOrvDMLClientes");
  // The cast shows that the object behind the base pointer really is the class asked for by name.
  // It also fails when Create returned null.
  EXPECT_NE(dynamic_cast<TOrvDMLClientes*>(made.get()), nullptr);
  const auto names = Classes().Names();
  const auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // Start-up order runs across the kinds: a table or query class can stand between two command
  // classes, so these checks use the list of all names.
  EXPECT_LT(pos("TOrvSrvDbaMagentoLogs"), pos("TOrvDMLProduto"));  // with the integration units
  EXPECT_LT(pos("TOrvQryIntegraAPI"), pos("TOrvDMLIntegracaoAtributes"));
  EXPECT_LT(pos("TOrvQryItemEcommLinks"), pos("TOrvDMLProduto"));
  EXPECT_EQ(Classes().KindOf("TOrvQryBudgetsItemsVariation"), ClassKind::Query);
  EXPECT_FALSE(Classes().Contains("TOrvIntegraCategoryGrupoByID"));  // made directly only
}

TEST(ClassRegistry, MakesInstancesOfTheRegisteredBaseOnly) {
  // The two classes answer id() differently, so the test can tell which one was made through a
  // Base pointer. The virtual destructor is needed because the object is also deleted through that
  // pointer.
  struct Base {
    virtual ~Base() = default;
    virtual int id() const { return 1; }
  };
  struct Derived : Base {
    int id() const override { return 2; }
  };
  // A registry of its own, so that these names do not enter the shared one.
  ClassRegistry r;
  // The second type is the base under which instances can be asked for. Create compares it with
  // the type requested, so even Derived, the class actually made, gives null below.
  r.Register<Derived, Base>("TDerived", ClassKind::PlatformClient);
  // Registered without a type, the name is listed and has a kind, but there is nothing to make
  // from it and Create gives null, just as for an unknown name.
  r.Register("TNameOnly", ClassKind::Query);
  ASSERT_NE(r.Create<Base>("TDerived"), nullptr);
  EXPECT_EQ(r.Create<Base>("TDerived")->id(), 2);
  EXPECT_EQ(r.Create<Derived>("TDerived"), nullptr);
  EXPECT_EQ(r.Create<Base>("TNameOnly"), nullptr);
  EXPECT_EQ(r.Create<Base>("TUnknown"), nullptr);
  r.Register("TDerived", ClassKind::PlatformClient);  // again: keeps its place
  EXPECT_EQ(r.Names(), (std::vector<std::string>{"TDerived", "TNameOnly"}));
}

}  // namespace
}  // namespace orv

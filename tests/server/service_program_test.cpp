// The service program run as a process: a command line it does not take ends
// it at once, before it makes anything in its folder; install and uninstall
// touch the unit alone; a first start writes its INI file for the service's
// user only and names the setting to change; a file holding the database
// password that others can read is closed to them; a start whose INI file
// reaches the database names the database parameter file it still lacks,
// with its lines, before it says it listens; and the users the access rules
// will refuse that the database shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "domain_test_env.h"
#include "fb_pool.h"
#include "fixture_tables.h"
#include "login_fixtures.h"
#include "service_process.h"
#include "service_tables_sql.h"
#include "srv_orvrep_login.h"
#include "test_database.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string said;  // standard output and error
};

// The program copied into `folder` (it works where its file is), run there
// with `line` and the extra environment given, to its end.
Outcome RunProgram(const test::TempDir& folder, const std::vector<std::string>& line,
            const std::vector<std::string>& environment = {}) {
  const fs::path program = folder.file("OrvAdmServerService");
  if (!fs::exists(program)) fs::copy_file(ORV_SERVICE_PROGRAM, program);
  std::vector<std::string> args{program.string()};
  args.insert(args.end(), line.begin(), line.end());
  std::vector<std::string> env = test::CurrentEnvironment();
  env.insert(env.end(), environment.begin(), environment.end());
  const fs::path output = fs::path(folder.path()).parent_path() / (fs::path(folder.path()).filename().string() + ".out");
  const int pid = test::SpawnProcess(args, env, output, false);
  const int status = test::WaitForExit(pid, std::chrono::seconds(60));
  if (status < 0) test::StopProcess(pid, std::chrono::seconds(1));
  Outcome outcome{status, test::ReadTextFile(output)};
  fs::remove(output);
  return outcome;
}

std::vector<std::string> Names(const test::TempDir& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned Mode(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(ServiceProgram, AnArgumentOutsideTheUsagePrintsItAndTouchesNothing) {
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-install", "Loja2", "Servidor Loja 2", "extra"}, {"/name"}, {"/name", "-silent"},
      {"-install", "Loja2", "/name"}};
  for (const auto& line : lines) {
    test::TempDir folder("orvargs");
    const Outcome run = RunProgram(folder, line);
    EXPECT_EQ(run.status, 2) << line.front() << "\n" << run.said;
    EXPECT_NE(run.said.find("usage: OrvAdmServerService [/name <Name> [<DisplayName>]]"), std::string::npos)
        << run.said;
    // only the program: no INI file, key, ConfigDB, Logs or log
    EXPECT_EQ(Names(folder), std::vector<std::string>{"OrvAdmServerService"}) << line.front();
  }
}

// Installing writes the unit and nothing else: no database opened, nothing
// made beside the program; uninstalling removes it the same way.
TEST(ServiceProgram, InstallAndUninstallTouchTheUnitAlone) {
  test::TempDir folder("orvinst");
  test::TempDir units("orvunits");
  const std::vector<std::string> env{"ORV_SYSTEMD_UNIT_DIR=" + units.path()};
  const Outcome installed = RunProgram(folder, {"-install", "Loja2", "Servidor Loja 2", "-silent"}, env);
  EXPECT_EQ(installed.status, 0) << installed.said;
  EXPECT_EQ(installed.said, "");
  EXPECT_TRUE(fs::exists(units.file("Loja2.service")));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"OrvAdmServerService"});

  const Outcome removed = RunProgram(folder, {"-uninstall", "Loja2", "-silent"}, env);
  EXPECT_EQ(removed.status, 0) << removed.said;
  EXPECT_EQ(removed.said, "");
  EXPECT_FALSE(fs::exists(units.file("Loja2.service")));
  EXPECT_EQ(Names(folder), std::vector<std::string>{"OrvAdmServerService"});
}

// A first start writes the INI file with its defaults, readable by the
// service's user only, and fails naming the setting to change.
TEST(ServiceProgram, AFirstStartWritesAPrivateIniAndNamesTheSettingToChange) {
  test::TempDir folder("orvfirst");
  const Outcome run = RunProgram(folder, {});
  EXPECT_EQ(run.status, 1) << run.said;
  const std::string ini = folder.file("OrvaneAdministrativoServer.ini");
  EXPECT_EQ(Mode(ini), 0600u);
  const std::string text = test::ReadTextFile(ini);
  EXPECT_NE(text.find("[Banco_Dados]\r\nServidor=127.0.0.1\r\nArquivo=\r\nPorta=300\r\n"), std::string::npos) << text;
  EXPECT_NE(run.said.find("[Banco_Dados] Arquivo is empty in " + ini), std::string::npos) << run.said;
  EXPECT_EQ(run.said.find("I/O error"), std::string::npos) << run.said;
  EXPECT_NE(test::ReadTextFile(folder.file("LogOrvAdm.txt")).find("[Banco_Dados] Arquivo is empty"),
            std::string::npos);
}

// The INI file and the database parameter files hold the database password:
// one others can read is closed to them at start, as the key file is, and the
// log says so. A database that cannot be opened is named with its settings.
TEST(ServiceProgram, FilesHoldingThePasswordAreClosedToOthers) {
  test::TempDir folder("orvmodes");
  const std::string ini = folder.file("OrvaneAdministrativoServer.ini");
  std::ofstream(ini) << "[Banco_Dados]\nServidor=\nArquivo=" << folder.file("none.fdb")
                     << "\nPorta=0\nSenha=segredo\n[HttpJson]\nPorta=0\n";
  fs::create_directories(folder.file("ConfigDB"));
  const std::string cfg = folder.file("ConfigDB/OrvMainDB.cfg");
  std::ofstream(cfg) << "Database=" << folder.file("none.fdb") << "\nPassword=segredo\n";
  fs::permissions(ini, fs::perms(0644));
  fs::permissions(cfg, fs::perms(0640));

  const Outcome run = RunProgram(folder, {});
  EXPECT_EQ(run.status, 1) << run.said;
  EXPECT_EQ(Mode(ini), 0600u);
  EXPECT_EQ(Mode(cfg), 0600u);
  const std::string log = test::ReadTextFile(folder.file("LogOrvAdm.txt"));
  for (const std::string& file : {ini, cfg})
    EXPECT_NE(log.find(file + ": acesso restrito ao usuário do serviço"), std::string::npos) << log;
  EXPECT_NE(run.said.find("(the database of [Banco_Dados] Servidor=, Porta=0, Arquivo=" + folder.file("none.fdb")),
            std::string::npos)
      << run.said;
  EXPECT_EQ(run.said.find("segredo"), std::string::npos) << run.said;
}

// The INI file is all a first set-up writes by the start's own message, and
// it is enough to listen; the domain layer still connects through
// ConfigDB/OrvMainDB.cfg alone, whose keys differ. Before the line that says
// the service listens, its output and its log name that file when it is
// missing or names no database, with the lines to write in it (the password
// only named); once it names the database, the service's own tables the
// database lacks, with the file beside the program that makes them.
TEST(ServiceProgram, AStartNamesTheParameterFileItLacksBeforeItListens) {
  struct Case {
    const char* name;
    const char* cfg;  // ConfigDB/OrvMainDB.cfg; nullptr: no file
    const char* said;  // the start's notice; nullptr: none
    bool tables;       // the service's own tables made in the database before
  };
  const Case cases[] = {
      {"no file", nullptr, "Falta o arquivo ", false},
      {"no database in it", "User_Name=SYSDBA\n", "Sem a linha Database= em ", false},
      {"the database named, without the service's tables", "Database=@\nUser_Name=SYSDBA\n", nullptr, false},
      {"the database named, with them", "Database=@\nUser_Name=SYSDBA\n", nullptr, true},
  };
  test::TestDatabase db;
  // the program opens the file with an engine of its own: this process lets go of it
  db.run("alter database set linger to 0;");
  fb::AttachmentPool::process()->closeIdle(db.params().database);
  const std::string tablesNotice = "Falta no banco de dados a tabela ORV_PEDIDOS_GRAVADOS";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tables) {
      db.run(std::string(kServiceTablesSql));
      fb::AttachmentPool::process()->closeIdle(db.params().database);
    }
    test::TempDir folder("orvcfg");
    std::ofstream(folder.file("OrvaneAdministrativoServer.ini"))
        << "[Banco_Dados]\nServidor=\nArquivo=" << db.file()
        << "\nPorta=0\nUsuario=SYSDBA\nSenha=segredo-do-banco\n[HttpJson]\nPorta=65536\n[Magento]\nHabilitar=0\n";
    const std::string cfg = folder.file("ConfigDB/OrvMainDB.cfg");
    if (c.cfg) {
      fs::create_directories(folder.file("ConfigDB"));
      std::string text = c.cfg;
      if (const auto at = text.find('@'); at != std::string::npos) text.replace(at, 1, db.file());
      std::ofstream(cfg) << text;
    }
    fs::copy_file(ORV_SERVICE_PROGRAM, folder.file("OrvAdmServerService"));
    const std::string output = folder.file("out.txt");
    const int pid = test::SpawnProcess({folder.file("OrvAdmServerService")}, test::CurrentEnvironment(), output, true);
    const auto listening = [&] { return test::ReadTextFile(output).find(" listening on TCP ") != std::string::npos; };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!listening() && std::chrono::steady_clock::now() < end &&
           test::WaitForExit(pid, std::chrono::milliseconds(20)) < 0) {
    }
    test::StopProcess(pid, std::chrono::seconds(10));
    const std::string said = test::ReadTextFile(output);
    const std::size_t listens = said.find(" listening on TCP ");
    ASSERT_NE(listens, std::string::npos) << said;
    const std::string log = test::ReadTextFile(folder.file("LogOrvAdm.txt"));
    if (!c.said) {
      for (const char* notice : {"Falta o arquivo ", "Sem a linha Database="})
        EXPECT_EQ(said.find(notice), std::string::npos) << said;
      if (c.tables) {
        EXPECT_EQ(said.find(tablesNotice), std::string::npos) << said;
        continue;
      }
      EXPECT_LT(said.find(tablesNotice), listens) << said;
      EXPECT_NE(log.find(tablesNotice), std::string::npos) << log;
      EXPECT_NE(said.find("Execute " + folder.file("service_tables.sql")), std::string::npos) << said;
      EXPECT_NE(said.find("  create table ORV_PEDIDOS_GRAVADOS ("), std::string::npos) << said;
      continue;
    }
    // (the tables are not looked at before the domain layer reaches the database)
    EXPECT_EQ(said.find("própria do serviço"), std::string::npos) << said;
    const std::string notice = c.said + cfg;
    EXPECT_LT(said.find(notice), listens) << said;
    EXPECT_NE(log.find(notice), std::string::npos) << log;
    // the start's own words only, and the README's key for the character set
    EXPECT_EQ(said.find("TDmdManagerConn"), std::string::npos) << said;
    EXPECT_EQ(said.find("Cannot open file"), std::string::npos) << said;
    for (const std::string& line : {"  Database=" + db.file() + "\n", std::string("  User_Name=SYSDBA\n"),
                                    std::string("  Password=<a Senha de [Banco_Dados]>\n"),
                                    std::string("  CharacterSet=WIN1252\n")}) {
      EXPECT_LT(said.find(line), listens) << line << said;
      EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    EXPECT_EQ(said.find("segredo-do-banco"), std::string::npos) << said;
    EXPECT_EQ(log.find("segredo-do-banco"), std::string::npos) << log;
  }
}

// How many times `what` is in `text`.
std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The shop's user ([HttpJson] IdUsuario) that cannot log in, a picker (the
// shipment right) without a branch, and a rep without a branch in the app's
// view, are named once on standard error before the service listens, and in
// its log; once they are set right the start names none.
TEST(ServiceProgram, ThePickersAndTheShopsUserAreToldAtStart) {
  test::TestDatabase db(test::LoginFixtureScript() +
                        test::ddl::Script({test::ddl::kOrvRepUsuarios, test::ddl::kOrvRepUsuariosFilial}) +
                        std::string(kServiceTablesSql) + test::LoginFixtureRows() + R"(
insert into FX_ORVREP_USUARIOS values (15, 7, 'ANA', 'segredo', '1', 1, null, 'Ana', 0, 1, '100201');
insert into USUARIOS (CODIGO, NOME, USUARIO) values (30, 'DORA', 'DORA');
insert into USU_CORP (CODIGO, USUARIO, HABILITA) values ('30-300904', 30, 'Sim');
)");
  db.run("alter database set linger to 0;");
  const auto start = [&](int jsonUser) {
    fb::AttachmentPool::process()->closeIdle(db.params().database);
    test::ServiceProcess service(db.params(), db.file(),
                                 "Porta=0\n[HttpJson]\nPorta=65536\nIdUsuario=" + std::to_string(jsonUser) +
                                     "\n[uMovMe]\nHabilitar=0\n[Magento]\nHabilitar=0\n");
    const auto listening = [&] { return service.Output().find(" listening on TCP ") != std::string::npos; };
    EXPECT_TRUE(service.WaitFor(listening, std::chrono::seconds(60))) << service.Output();
    EXPECT_EQ(service.Terminate(std::chrono::seconds(10)), 0) << service.Output();
    return std::pair{service.Output(), service.Log()};
  };
  const std::string shopsUser = "O usuário 5 de [HttpJson] IdUsuario não entra no serviço";
  const std::string picker = "(expedição) sem filial em USUARIO_FILIAL";
  const std::string rep = "Representantes sem filial em VWS_ORVREP_USUARIOS_FILIAL";
  {
    const auto [said, log] = start(5);
    const std::size_t listens = said.find(" listening on TCP ");
    for (const std::string& line : {shopsUser, picker, rep}) {
      EXPECT_EQ(Occurrences(said, line), 1u) << said;
      EXPECT_LT(said.find(line), listens) << said;
      EXPECT_EQ(Occurrences(log, line), 1u) << log;
    }
    EXPECT_NE(said.find("Cadastrado!\"): DORA (30). "), std::string::npos) << said;
    EXPECT_NE(said.find("nem a leitura completa: ANA (15). "), std::string::npos) << said;
  }
  db.run("insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (30, 1);"
         "insert into FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL) values (15, 1);");
  const auto [said, log] = start(15);
  for (const char* told : {"IdUsuario", "300904", "VWS_ORVREP_USUARIOS_FILIAL"}) {
    EXPECT_EQ(said.find(told), std::string::npos) << said;
    EXPECT_EQ(log.find(told), std::string::npos) << log;
  }
}

// The JSON class answers only its user's session: a start names the user
// when that is 0 or one who cannot log in, and a read it could not make.
TEST(ServiceStart, TheJsonClasssUserIsNamedWhenNoSessionCanReachIt) {
  {
    test::DomainTestEnv env(test::ddl::Script({test::ddl::kOrvRepUsuarios}) + R"(
insert into FX_ORVREP_USUARIOS values (20, 9, 'LOJA', 'x', '2', 2, null, 'Loja', 0, 1, '100201');
insert into FX_ORVREP_USUARIOS values (21, 9, 'SEMDIREITO', 'x', '2', 2, null, 'Loja', 0, 1, '100200');
insert into FX_ORVREP_USUARIOS values (22, 0, 'SEMVENDEDOR', 'x', '2', 2, null, 'Loja', 0, 1, '100201');
)");
    const struct {
      std::int32_t user;
      const char* said;  // the start of its line; nullptr: none
    } cases[] = {
        {20, nullptr},
        {0, "[HttpJson] IdUsuario é 0: a classe TJsonECommerce, que só atende a sessão desse usuário, responde "
            "\"Acesso Negado\" a todas."},
        {21, "O usuário 21 de [HttpJson] IdUsuario não entra no serviço (VWS_ORVREP_USUARIOS"},
        {22, "O usuário 22 de [HttpJson] IdUsuario não entra no serviço"},
        {23, "O usuário 23 de [HttpJson] IdUsuario não entra no serviço"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.user);
      const auto lines = JsonUserStartLines(c.user);
      if (!c.said) {
        EXPECT_EQ(lines, std::vector<std::string>{});
        continue;
      }
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(c.said, 0), 0u) << lines[0];
    }
  }
  // a database without the users' view
  test::DomainTestEnv env("create table FX_NADA (A integer);");
  const auto lines = JsonUserStartLines(20);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("O usuário 20 de [HttpJson] IdUsuario não pôde ser conferido: ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace orv

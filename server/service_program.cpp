#include "service_program.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "app_paths.h"
#include "database_manager.h"
#include "dmd_conexao.h"
#include "db/service_tables_db.h"
#include "dmd_envio_receber_email.h"
#include "event_loop.h"
#include "fb_connection.h"
#include "fb_params_notes.h"
#include "integration_service.h"
#include "log_file.h"
#include "magento_service.h"
#include "private_file.h"
#include "service_orvadm.h"
#include "shipment_users.h"
#include "srv_container.h"
#include "srv_dba_database_default.h"
#include "srv_orvrep_login.h"
#include "startup.h"
#include "umovme_service.h"

namespace orv {
namespace {

std::string programPath() {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// The database of the table layer answers, or the reason it does not with
// the settings to change.
void checkDatabase(const std::string& iniFile) {
  const TCfgSecBancoDados b = GetCfg().BancoDados;
  // a new file names no database: nothing to try
  if (b.Arquivo.empty())
    throw std::runtime_error("[Banco_Dados] Arquivo is empty in " + iniFile +
                             ": set it to the ERP's database file, with Servidor and Porta of its Firebird server "
                             "(or an empty Servidor for the embedded engine or host/port:file in Arquivo)");
  try {
    auto conn = fb::ConnectionFactory::make(fb::ConnectionParams::fromLines(
        TOrvSrvDbaDatabaseDefault::GetParams().value_or(std::vector<std::string>{})));
    conn->open();
    conn->close();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + " (the database of [Banco_Dados] Servidor=" + b.Servidor +
                             ", Porta=" + std::to_string(b.Porta) + ", Arquivo=" + b.Arquivo + ", Usuario=" +
                             b.Usuario + " in " + iniFile + ": set these to reach the ERP's database)");
  }
}

// The files that hold the database password are the service user's alone,
// as the key file is: one open to others is closed to them, and said so.
void closePasswordFiles(const std::string& folder, const std::function<void(const std::string&)>& log) {
  for (const char* name : {kArquivoConfiguracao, "ConfigDB/OrvMainDB.cfg", "ConfigDB/OrvUsersDB.cfg"}) {
    try {
      if (CloseFileToOthers(folder + name))
        log(folder + name + ": acesso restrito ao usuário do serviço (guarda a senha do banco de dados)");
    } catch (const std::exception& e) {
      throw std::runtime_error("the file holds the database password and is open to others; closing it failed: " +
                               std::string(e.what()));
    }
  }
}

// What a service that opened its database still lacks for its work, each
// file named with what goes in it. The domain layer (the integration passes,
// the e-mails, the app's classes) connects through ConfigDB/OrvMainDB.cfg and
// never through the INI file, whose keys it does not share.
// Whether ConfigDB/OrvMainDB.cfg is there (AOpened) and names a database.
bool mainCfgNamesDatabase(const std::string& folder, bool* AOpened = nullptr) {
  std::ifstream in(folder + "ConfigDB/OrvMainDB.cfg");
  if (AOpened) *AOpened = in.is_open();
  std::vector<std::string> cfgLines;
  for (std::string line; in && std::getline(in, line);) cfgLines.push_back(line);
  return in.is_open() && !fb::ConnectionParams::fromLines(cfgLines).database.empty();
}

std::vector<std::string> missingFiles(const std::string& folder, const TCfgArqIni& cfg, bool reminderOn) {
  std::vector<std::string> lines;
  const std::string mainCfg = folder + "ConfigDB/OrvMainDB.cfg";
  bool opened = false;
  if (!mainCfgNamesDatabase(folder, &opened)) {
    lines.push_back(std::string(opened ? "Sem a linha Database= em " : "Falta o arquivo ") + mainCfg +
                    ": as integrações, os e-mails e as classes de dados conectam ao banco por ele e falham até "
                    "que ele o nomeie. Escreva nele, uma por linha (nomes diferentes dos de [Banco_Dados] em " +
                    folder + kArquivoConfiguracao + "), e deixe-o só para o usuário do serviço (chmod 600):");
    for (std::string line : ConnectionParameterLines(cfg)) {
      // the password is named, never shown
      if (line.rfind("Password=", 0) == 0) line = "Password=<a Senha de [Banco_Dados]>";
      lines.push_back("  " + line);
    }
  }
  const std::string page = folder + "html/recpend.html";
  if (reminderOn && !std::filesystem::exists(page))
    lines.push_back("Falta o arquivo " + page +
                    ": o modelo HTML do e-mail de contas a receber (ligado pela configuração 71REC); sem ele "
                    "nenhum lembrete é enviado");
  return lines;
}

// The service steps start and stop the container's server.
class ContainerServer : public IServiceServer {
 public:
  explicit ContainerServer(TSrvContainer& container) : container_(container) {}
  void Start() override { container_.Start(); }
  void Stop() override { container_.Stop(); }

 private:
  TSrvContainer& container_;
};

}  // namespace

std::string SystemdUnitFolder() {
  const char* dir = std::getenv("ORV_SYSTEMD_UNIT_DIR");
  return dir && *dir ? dir : "/etc/systemd/system";
}

namespace {

// The unit written or removed; a refused name is reported by the outcome.
int InstallOrUninstall(const TServiceCommandLine& commandLine, const std::string& folder) {
  TServiceOrvAdm service(commandLine, folder, {});
  const auto outcome = commandLine.HasSwitch("INSTALL") ? service.Install(SystemdUnitFolder(), programPath())
                                                         : service.Uninstall(SystemdUnitFolder());
  if (!outcome.ok) std::cerr << outcome.message << "\n";
  else if (!commandLine.HasSwitch("SILENT")) std::cout << outcome.message << "\n";
  return outcome.ok ? 0 : 1;
}

}  // namespace

int RunServiceProgram(const std::vector<std::string>& args) {
  TServiceCommandLine commandLine{args};
  // A line the program does not take touches nothing: no folder, file or key is made.
  if (const std::string problem = commandLine.Problem(); !problem.empty()) {
    std::cerr << problem << "\n" << kServiceUsage;
    return 2;
  }
  const std::string folder = AppFolder();
  // Install and uninstall write or remove the unit and nothing else: no
  // module is made, no database opened, nothing written beside the program.
  if (commandLine.HasSwitch("INSTALL") || commandLine.HasSwitch("UNINSTALL"))
    return InstallOrUninstall(commandLine, folder);
  // Several files are written "in the current folder": make it the program's.
  if (chdir(folder.c_str()) != 0) {
    std::cerr << "cannot enter " << folder << "\n";
    return 1;
  }
  const std::string logFile = folder + std::string(kLogOrvAdm);
  auto log = [&](const std::string& text) {
    std::cerr << text << "\n";
    try {
      remote::AppendLogLine(logFile, text);
    } catch (...) {
    }
  };

  EventLoop loop([&](const std::string& text) { log("Timer error: " + text); });
  // Signals are taken by the main loop only: block them before any thread starts.
  for (int sig : {SIGTERM, SIGINT, SIGTSTP, SIGUSR1, SIGCONT, SIGUSR2})
    loop.OnSignal(sig, [] {}, sig == SIGTERM || sig == SIGINT);

  int status = 0;
  try {
    closePasswordFiles(folder, log);
    InitializeUnits(loop);
    TDmdConexao conexao(folder);
    // the database first: the modules below read it as they are made
    try {
      checkDatabase(folder + kArquivoConfiguracao);
    } catch (const std::exception& e) {
      log(std::string("Service failed on start: ") + e.what());
      FinalizeUnits();
      return 1;
    }
    for (const auto& note : fb::RefusedSettingsOfFile(TDmdManagerConn::GetConfigDBMain())) log(note);
    // Runs while the process runs: never switched by start, stop or pause.
    TDmdEnvioReceberEmail receberEmail(loop, {folder, {}, [&loop] { return loop.StopPending(); }, log});
    // named before the service says it listens, so a first set-up is not
    // taken for finished
    for (const auto& line : missingFiles(folder, GetCfg(), receberEmail.TmrEnvioEmail().Enabled())) log(line);
    // and, once the domain layer reaches the database, the service's own
    // tables it lacks, with what makes them
    if (mainCfgNamesDatabase(folder)) {
      for (const auto& line : ServiceTablesStartLines(folder + "service_tables.sql")) log(line);
      // and the users the access rules will refuse, as far as the database shows them
      for (const auto& line : JsonUserStartLines(GetCfg().HttpJson.Usuario)) log(line);
      for (const auto& line : ShipmentUsersStartLines()) log(line);
      for (const auto& line : RepsWithoutBranchStartLines()) log(line);
    }
    TSrvContainer container(GetCfg(), folder, ReadContainerOptions(folder + kArquivoConfiguracao));
    ContainerServer server(container);
    TIntegrationService integration(loop, folder);
    for (const auto& line : integration.StartLines()) log(line);
    TUMovMeService umovme(loop);
    TMagentoService magento(loop, folder);
    TServiceParts parts;  // the sync timers join here as their passes are built
    parts.DSServer = &server;
    parts.TmrMagento = &magento.TmrMagento();
    parts.TmrIntegration = &integration.TmrIntegration();
    parts.TmrSincrUMovMe = &umovme.TmrSincrUMovMe();
    TServiceOrvAdm service(commandLine, folder, parts, log);

    bool paused = false;
    loop.OnSignal(SIGTERM, [&] { service.Stop(); loop.Quit(); });
    loop.OnSignal(SIGINT, [&] { service.Stop(); loop.Quit(); });
    auto pause = [&] {
      if (paused) return;
      service.Pause();
      paused = true;
    };
    auto resume = [&] {
      if (!paused) return;
      service.Continue();
      paused = false;
    };
    loop.OnSignal(SIGTSTP, pause);
    loop.OnSignal(SIGUSR1, pause);
    loop.OnSignal(SIGCONT, resume);
    loop.OnSignal(SIGUSR2, resume);

    try {
      service.StartServices();
    } catch (const std::exception& e) {
      log(std::string("Service failed on start: ") + e.what());
      service.StopServices();
      FinalizeUnits();
      return 1;
    }
    std::cout << service.DisplayName() << " (" << service.Name() << ") listening on TCP " << container.TcpPort()
              << " and HTTP " << container.HttpPort() << std::endl;
    loop.Run();
  } catch (const std::exception& e) {
    log(std::string("Service failed: ") + e.what());
    status = 1;
  }
  FinalizeUnits();
  return status;
}

}  // namespace orv

/*
 * Turns the configuration into a running remote-call server. The constructor hooks up the error
 * log, loads the connection key, adds the TCP and HTTP transports and then publishes the remote
 * classes, while Start and Stop act on the server built there. The log sinks are set before the
 * key is loaded, so trouble with the key file reaches the log. The server, both transports and the
 * warning sink work through members of this one object, which makes the order of construction and
 * teardown matter.
 */
#include "srv_container.h"

#include <stdexcept>

#include "app_paths.h"
#include "fb_unavailable.h"
#include "ini_file.h"
#include "http_transport.h"
#include "changed_since.h"
#include "integration_service.h"
#include "connection_auth.h"
#include "srv_json_ecommerce.h"
#include "srv_orvrep_login.h"
#include "srv_orvrep_sync.h"
#include "tables/register_tables.h"
#include "tcp_transport.h"
#include "warning_log.h"

namespace orv {
namespace {

// Only the session limits and the clock belong to the server itself. The address and the thread
// count are set for each transport in the constructor.
remote::ServerSettings ServerSettingsOf(const TSrvContainerOptions& o) {
  remote::ServerSettings s;
  s.sessionTimeout = o.sessionTimeout;
  s.maxSessions = o.maxSessions;
  s.sweepInterval = o.sweepInterval;
  s.clock = o.clock;
  return s;
}

}  // namespace

// A missing, unreadable or non-positive "MaxSessoes" keeps the default: "0" and "-5" leave 1000,
// while "250" gives 250.
TSrvContainerOptions ReadContainerOptions(const std::string& iniPath) {
  TSrvContainerOptions o;
  const TIniFile ini(iniPath);
  if (const auto text = ini.Read("DataSnap", "MaxSessoes")) {
    if (const auto n = ParseIniInteger(*text); n && *n > 0) o.maxSessions = static_cast<std::size_t>(*n);
  }
  o.syncOverlap = ReadLongestTransaction(iniPath, nullptr);  // a refusal is named by the integration's start
  return o;
}

TSrvContainer::TSrvContainer()
    : TSrvContainer(GetCfg(), AppFolder(), ReadContainerOptions(AppFolder() + kArquivoConfiguracao)) {}

// The log's path is built from FPathApp, not from the moved-from parameter. That works because the
// class declares FPathApp before FErrorLog.
TSrvContainer::TSrvContainer(const TCfgArqIni& cfg, std::string pathApp, TSrvContainerOptions options)
    : FPathApp(std::move(pathApp)),
      FErrorLog(FPathApp + std::string(kLogOrvAdm)),
      FTcpPort(cfg.BancoDados.Porta),
      FUsuarioJson(cfg.HttpJson.Usuario),
      DSServer(ServerSettingsOf(options)) {
  if (options.syncOverlap) SetSyncOverlap(*options.syncOverlap);
  DSServer.SetErrorSink([this](std::string_view message) { DSServerError(message); });
  // the database out of reach: the caller is told so, the log gets Firebird's text
  DSServer.SetFailureText(fb::UnavailableText);
  // the domain's warnings (a row kept locked by another transaction) too
  SetWarningSink([this](std::string_view line) { DSServerError(line); });
  try {
    const auto key = LoadConnectionKey(FPathApp + std::string(kArquivoChaveConexao),
                                       [this](std::string_view line) { DSServerError(line); });
    DSServer.SetAuthenticator(RouteBAuthenticator(key));
    DSServer.SetAuthorizer(SessionUserAuthorizer(TJsonECommerce::RemoteClass(0).Name(), cfg.HttpJson.Usuario));
    DSServer.SetLoginCheck(SessionHasUser);
  } catch (const std::exception& e) {
    try {
      DSServerError(e.what());
    } catch (...) {
      // the error itself goes on to the caller
    }
    throw;
  }

  remote::TcpSettings tcp;
  tcp.address = options.address;
  // A port out of range becomes 0 here instead of wrapping in the cast (70000 would turn into
  // 4464). Start then refuses it by the uncut FTcpPort.
  tcp.port = FTcpPort >= 0 && FTcpPort <= 0xFFFF ? static_cast<std::uint16_t>(FTcpPort) : 0;
  tcp.threads = options.threads;
  tcp.idleTimeout = options.sessionTimeout;
  FTcpHeldRows = std::make_unique<THeldRowShare>(static_cast<int>(tcp.threads), "chamadas TCP");
  // The scope keeps a bare pointer to the share, so the share has to outlive the transport's
  // calls.
  tcp.callScope = [share = FTcpHeldRows.get()] { return std::make_shared<THeldRowShareScope>(share); };
  auto tcpTransport = std::make_unique<remote::TcpTransport>(DSServer, tcp);
  // The pointer is taken before the move hands ownership to DSServer; TcpPort reads through it
  // later.
  DSTCPServerTransport = tcpTransport.get();
  DSServer.AddTransport(std::move(tcpTransport));

  remote::HttpSettings http;
  http.address = options.address;
  // The mask wraps where the TCP port is refused: 73616 becomes 8080.
  http.port = static_cast<std::uint16_t>(cfg.HttpJson.Porta & 0xFFFF);
  http.context = "/orvane/adm/";
  http.threads = options.threads;
  FHttpHeldRows = std::make_unique<THeldRowShare>(static_cast<int>(http.threads), "chamadas HTTP");
  http.callScope = [share = FHttpHeldRows.get()] { return std::make_shared<THeldRowShareScope>(share); };
  auto httpTransport = std::make_unique<remote::HttpTransport>(DSServer, http);
  DSHTTPService = httpTransport.get();
  DSServer.AddTransport(std::move(httpTransport));

  RegisterServerClasses();
}

TSrvContainer::~TSrvContainer() {
  // Stopping comes first, while the sink still works. The sink is then cleared because its lambda
  // holds this object, and a later warning would call into a destroyed one.
  Stop();
  SetWarningSink({});
}

void TSrvContainer::RegisterServerClasses() {
  RegisterTableClasses(TableClasses());
  // In this order: the login class, the table classes, the sales-rep classes
  // and the JSON class.
  FSclLoginUsuario = std::make_unique<TSrvServerClass>(DSServer, TOrvSrvDbaLoginUsuario::RemoteClass(), "Session");
  FSclPersistentContainer = std::make_unique<TOrvSrvSclPersistentContainer>(DSServer, false);
  for (const auto table : {"CLIENTES", "ORCAMENTO", "ORC_CORP"}) FSclPersistentContainer->SetIs(table, true);
  FSclPersistentContainer->LoadServerClass();
  FSclSincronizarContainer = std::make_unique<TOrvSrvSclSincronizarContainer>(DSServer);
  FSclECommerce = std::make_unique<TSrvServerClass>(DSServer, TJsonECommerce::RemoteClass(FUsuarioJson), "Invocation");
}

void TSrvContainer::Start() {
  // Checked here and not in the constructor, so a container with a bad port can still be built;
  // the refusal is logged as well as thrown.
  if (FTcpPort < 0 || FTcpPort > 0xFFFF) {
    const std::string error = "Porta TCP inválida: " + std::to_string(FTcpPort);
    DSServer.ReportError(error);
    throw std::runtime_error(error);
  }
  try {
    DSServer.Start();
  } catch (const std::exception& e) {
    DSServer.ReportError(e.what());
    throw;
  }
}

void TSrvContainer::Stop() { DSServer.Stop(); }

std::uint16_t TSrvContainer::TcpPort() const { return DSTCPServerTransport->Port(); }

std::uint16_t TSrvContainer::HttpPort() const { return DSHTTPService->Port(); }

void TSrvContainer::DSServerError(std::string_view message) {
  FErrorLog.Write(message, remote::CurrentClient());
}

}  // namespace orv

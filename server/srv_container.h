#pragma once
// The service's remote-method server: the server with its TCP transport (on
// [Banco_Dados] "Porta") and its HTTP service (REST and JSON, on the low 16
// bits of [HttpJson] "Porta", under "/orvane/adm/"), the route-B connection
// authentication on both, and the classes the service publishes.
//
// Made once at start-up, after the configuration; the server stays stopped
// until Start. Stop ends every connection and session; the bindings stay, so
// the server can start again. Every error the server reports is appended as
// one line to "LogOrvAdm.txt" in the program's folder, with the time and the
// client's address, cut, with repeats counted and the file's size bounded
// (remote::ErrorLog).
//
// Optional settings, read from the configuration file and never written:
// [DataSnap] "MaxSessoes" (live sessions at most; default 1000); [Integracao]
// "TransacaoMaisLonga", read as the store passes read it (the app's
// incremental reads reach back by it).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dmd_conexao.h"
#include "held_row_share.h"
#include "log_file.h"
#include "remote_server.h"
#include "scl_persistent_container.h"
#include "scl_sincronizar_container.h"
#include "srv_server_class.h"

namespace orv {

namespace remote {
class TcpTransport;
class HttpTransport;
}  // namespace remote

inline constexpr std::string_view kLogOrvAdm = "LogOrvAdm.txt";

struct TSrvContainerOptions {
  std::string address = "0.0.0.0";  // where both transports listen
  unsigned threads = 8;             // of each transport: calls served at once
  std::size_t maxSessions = 1000;
  // how far back the app's incremental reads reach ([Integracao]
  // TransacaoMaisLonga); unset leaves SyncOverlap as it is
  std::optional<std::chrono::minutes> syncOverlap;
  std::chrono::milliseconds sessionTimeout{2'400'000};
  std::chrono::milliseconds sweepInterval{60'000};
  remote::SteadyClock clock;  // tests
};

class TSrvContainer {
 public:
  // With the process's configuration (GetCfg), its folder and [DataSnap] settings.
  TSrvContainer();
  // `pathApp` ends with '/': the log, the configuration file and the key file live there.
  // Throws when the connection key file is unusable (the reason is also logged).
  TSrvContainer(const TCfgArqIni& cfg, std::string pathApp, TSrvContainerOptions options = {});
  ~TSrvContainer();
  TSrvContainer(const TSrvContainer&) = delete;
  TSrvContainer& operator=(const TSrvContainer&) = delete;

  // Throws when a port is invalid or cannot be listened on (nothing is left running).
  void Start();
  void Stop();
  bool Started() const { return DSServer.Started(); }

  remote::RemoteServer& Server() { return DSServer; }
  // The ports listened on while started.
  std::uint16_t TcpPort() const;
  std::uint16_t HttpPort() const;

  // One line in "LogOrvAdm.txt".
  void DSServerError(std::string_view message);

  TOrvSrvSclPersistentContainer& PersistentContainer() { return *FSclPersistentContainer; }

 private:
  void RegisterServerClasses();

  std::string FPathApp;
  remote::ErrorLog FErrorLog;
  std::int32_t FTcpPort = 0;
  std::int32_t FUsuarioJson = 0;  // [HttpJson] "IdUsuario": who the JSON class acts for
  // The call slots of each transport that calls waiting on a held row may take
  // (before the server: they outlive its calls).
  std::unique_ptr<THeldRowShare> FTcpHeldRows;
  std::unique_ptr<THeldRowShare> FHttpHeldRows;
  remote::RemoteServer DSServer;
  remote::TcpTransport* DSTCPServerTransport = nullptr;  // owned by DSServer
  remote::HttpTransport* DSHTTPService = nullptr;        // owned by DSServer
  std::unique_ptr<TOrvSrvSclPersistentContainer> FSclPersistentContainer;
  std::unique_ptr<TOrvSrvSclSincronizarContainer> FSclSincronizarContainer;
  std::unique_ptr<TSrvServerClass> FSclLoginUsuario;
  std::unique_ptr<TSrvServerClass> FSclECommerce;
};

// The options of the process's container: [DataSnap] "MaxSessoes" from the file.
TSrvContainerOptions ReadContainerOptions(const std::string& iniPath);

}  // namespace orv

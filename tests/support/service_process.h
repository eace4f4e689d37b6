#pragma once
// The service program run as a process by the tests: copied into a folder of
// its own (it works where its file is), with its INI file (the database, its
// login and the lines a test adds), a connection key and ConfigDB over the
// test database. The source that includes this is given ORV_SERVICE_PROGRAM
// (tests/CMakeLists.txt).
#include <signal.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "child_process.h"
#include "connection_auth.h"
#include "domain_test_env.h"
#include "fb_params.h"
#include "remote_client.h"
#include "test_database.h"

namespace orv::test {

class ServiceProcess {
 public:
  static constexpr std::string_view kKey = "FFEEDDCCBBAA99887766554433221100FFEEDDCCBBAA99887766554433221100";

  // `database`: [Banco_Dados] "Arquivo" (a file, or "host/port:file").
  ServiceProcess(const fb::ConnectionParams& params, const std::string& database, const std::string& iniLines) {
    namespace fs = std::filesystem;
    const fs::path program = folder_.file("OrvAdmServerService");
    fs::copy_file(ORV_SERVICE_PROGRAM, program);
    std::ofstream(folder_.file("OrvaneAdministrativoServer.ini"))
        << "[Banco_Dados]\nServidor=\nArquivo=" << database << "\nUsuario=" << params.user
        << "\nSenha=" << params.password << "\n" << iniLines;
    const std::string key = folder_.file(std::string(kArquivoChaveConexao));
    std::ofstream(key) << kKey << "\n";
    ::chmod(key.c_str(), 0600);
    fs::create_directories(folder_.file("ConfigDB"));
    DomainTestEnv::writeParamFile(folder_.file("ConfigDB/OrvMainDB.cfg"), params);
    pid_ = SpawnProcess({program.string()}, CurrentEnvironment(), folder_.file("out.txt"), true);
  }
  ~ServiceProcess() {
    if (status_ < 0) StopProcess(pid_, std::chrono::seconds(1));
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Asks until `done` or the limit; false when the limit came first or the process ended.
  bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end && status_ < 0) {
      if (done()) return true;
      status_ = WaitForExit(pid_, std::chrono::milliseconds(20));
    }
    return done();
  }

  // SIGTERM; the exit status when the process ended within the limit, else -1.
  int Terminate(std::chrono::seconds limit) {
    if (status_ < 0) {
      kill(pid_, SIGTERM);
      status_ = WaitForExit(pid_, limit);
    }
    return status_;
  }

  std::string Output() const { return ReadTextFile(folder_.file("out.txt")); }
  std::string Log() const { return ReadTextFile(folder_.file("LogOrvAdm.txt")); }

 private:
  TempDir folder_{"orvsvc"};
  int pid_ = -1;
  int status_ = -1;  // the exit status once ended
};

// The program on the test database over TCP, its TCP and HTTP transports on
// ports the system gives it (Porta=0), read back from the line it prints once
// both listen: a port picked here and bound later could be taken in between.
class TcpServiceProcess : public ServiceProcess {
 public:
  explicit TcpServiceProcess(const fb::ConnectionParams& db)
      : ServiceProcess(db, db.database, "Porta=0\n[HttpJson]\nPorta=0\n") {
    if (!WaitFor([this] { return ReadPorts(); }, std::chrono::seconds(60)))
      throw std::runtime_error("the service did not listen: " + Output());
  }

  // A session past the connection login, without a user yet.
  std::unique_ptr<RemoteTcpClient> Connect() const {
    auto client = std::make_unique<RemoteTcpClient>(tcp_);
    const std::string user = Sha256HexUpper(kKey);
    if (const auto answer = boost::json::serialize(client->Login(user, Sha256HexUpper(user)));
        answer != R"({"result":[true]})")
      throw std::runtime_error("the service refused the connection: " + answer);
    return client;
  }

  std::uint16_t HttpPort() const { return http_; }
  // The Basic credentials of the connection key, for a session over HTTP.
  static std::string HttpCredentials() {
    const std::string user = Sha256HexUpper(kKey);
    return BasicAuthorization(user, Sha256HexUpper(user));
  }

 private:
  // True once the program said where it listens ("... listening on TCP n and HTTP m").
  bool ReadPorts() {
    const std::string out = Output();
    const auto at = out.find(" listening on TCP ");
    if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
    unsigned tcp = 0, http = 0;
    if (std::sscanf(out.c_str() + at, " listening on TCP %u and HTTP %u", &tcp, &http) != 2) return false;
    tcp_ = static_cast<std::uint16_t>(tcp);
    http_ = static_cast<std::uint16_t>(http);
    return tcp_ != 0 && http_ != 0;
  }

  std::uint16_t tcp_ = 0;
  std::uint16_t http_ = 0;
};

}  // namespace orv::test

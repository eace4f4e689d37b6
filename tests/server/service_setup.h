#pragma once
// The service's remote-method server as the tests of its classes make it: a
// folder holding the connection key (mode 0600), both transports on loopback
// ports the system picks, started on first use, and TCP clients past the
// connection login (sessions without a user yet). Two threads serve the calls
// unless a test asks for more.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json/serialize.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "connection_auth.h"
#include "remote_client.h"
#include "srv_container.h"
#include "test_database.h"

namespace orv::test {

inline constexpr std::string_view kServiceKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

class ServiceSetup {
 public:
  explicit ServiceSetup(unsigned threads = 2) : folder_(dir_.path() + "/") {
    const auto keyPath = folder_ + std::string(kArquivoChaveConexao);
    std::ofstream(keyPath) << kServiceKey << "\n";
    ::chmod(keyPath.c_str(), 0600);
    cfg_.BancoDados.Porta = 0;
    cfg_.HttpJson.Porta = 0x10000;
    options_.address = "127.0.0.1";
    options_.threads = threads;
  }

  TSrvContainer& Server() {
    if (!container_) {
      container_ = std::make_unique<TSrvContainer>(cfg_, folder_, options_);
      container_->Start();
    }
    return *container_;
  }

  // What the service wrote to its log file so far.
  std::string Log() const {
    std::ifstream in(folder_ + std::string(kLogOrvAdm), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A session past the connection login; from the device with the key
  // given, if any.
  std::unique_ptr<RemoteTcpClient> Connect(std::string_view device = {}) {
    auto client = std::make_unique<RemoteTcpClient>(Server().TcpPort());
    const std::string user = Sha256HexUpper(kServiceKey);
    EXPECT_EQ(boost::json::serialize(client->Login(user, Sha256HexUpper(user), device)), R"({"result":[true]})");
    return client;
  }

 private:
  TempDir dir_{"orvsrv"};
  std::string folder_;
  TCfgArqIni cfg_;
  TSrvContainerOptions options_;
  std::unique_ptr<TSrvContainer> container_;
};

}  // namespace orv::test

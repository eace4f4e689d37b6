#pragma once
// A fake Magento store on the scripted loopback server: the SOAP version 2
// endpoint ("/index.php/api/v2_soap/index/") and the version 1 endpoint
// ("/index.php/api/soap/index/"), answers scripted per operation (the first
// element of the request's body), every call recorded with its top-level
// arguments. Unscripted operations answer a session for login and
// startSession, true for endSession, an empty list for salesOrderList and
// storeList, a version for magentoInfo, and a fault otherwise.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "http_test_server.h"

namespace orv::test {

class MagentoTestServer {
 public:
  static constexpr const char* kV2 = "/index.php/api/v2_soap/index/";
  static constexpr const char* kV1 = "/index.php/api/soap/index/";

  MagentoTestServer();

  std::string url() const { return http_.baseUrl(); }
  HttpTestServer& http() { return http_; }

  // The operation answers `returnXml` inside "<op>Response" (in turn; the last repeats).
  void on(const std::string& op, const std::string& returnXml, const char* endpoint = kV2);
  void fault(const std::string& op, const std::string& text, const char* endpoint = kV2);
  void onReply(const std::string& op, FakeReply reply, const char* endpoint = kV2);

  struct Call {
    std::string endpoint;
    std::string op;
    std::map<std::string, std::string> args;  // top-level arguments' texts
    std::string body;
    std::string contentType, soapAction;
  };
  std::vector<Call> calls() const;
  std::vector<Call> calls(const std::string& op) const;
  // The operations called, in order ("v1:" before those of version 1).
  std::vector<std::string> ops() const;

  static std::string Envelope(const std::string& op, const std::string& returnXml, bool soap12);

 private:
  struct Scripted {
    std::mutex mutex;
    std::set<std::string> keys;  // endpoint#op a test scripted
  };
  void script(const std::string& key, FakeReply reply, bool fallback);

  std::shared_ptr<Scripted> scripted_ = std::make_shared<Scripted>();
  HttpTestServer http_;
};

}  // namespace orv::test

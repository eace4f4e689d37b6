// The REST handler behind both HTTP adapters: whatever the method, target,
// headers and body, the answer has a known status and is a body of valid
// UTF-8 JSON (or the raw content a method set), and the error lines are
// valid UTF-8 too. The input is the method, the target, the Authorization
// and Pragma headers and the body, separated by NUL bytes.
#include <boost/json/object.hpp>

#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "fuzz_check.h"
#include "remote_json.h"
#include "remote_server.h"
#include "rest_handler.h"

namespace {

using namespace orv::remote;

class TEco {
 public:
  std::string Texto(std::string a) { return a; }
  std::int64_t Numero(std::int64_t n) { return n; }
  double Real(double d) { return d; }
  DateTime Data(DateTime d) { return d; }
  Stream Bytes(Stream s) { return s; }
  boost::json::object updateObjeto(std::string key, boost::json::object body) {
    body["key"] = key;
    return body;
  }
  boost::json::value Valor(boost::json::value v) { return v; }
  void Falha(std::string why) { throw std::runtime_error(why); }
};

RemoteServer* g_server = nullptr;
std::string g_lastError;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ServerSettings settings;
  settings.sweepInterval = std::chrono::milliseconds(0);
  settings.maxSessions = 16;
  g_server = new RemoteServer(settings);
  g_server->Bind(ClassInfo::Of<TEco>("TEco", {Method("Texto", &TEco::Texto), Method("Numero", &TEco::Numero),
                                              Method("Real", &TEco::Real), Method("Data", &TEco::Data),
                                              Method("Bytes", &TEco::Bytes),
                                              Method("updateObjeto", &TEco::updateObjeto),
                                              Method("Valor", &TEco::Valor), Method("Falha", &TEco::Falha)}),
                 LifeCycle::Session);
  g_server->SetAuthenticator([](const Credentials& c) -> std::optional<std::string> {
    if (c.user == "ana" && c.password == "certa") return std::nullopt;
    return "Conexão não Autorizada";
  });
  g_server->SetErrorSink([](std::string_view line) {
    FUZZ_CHECK(orv::text::isValidUtf8(line), "an error line is not UTF-8");
  });
  g_server->Start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view parts[5];
  FuzzParts(FuzzText(data, size), parts);
  const RestRequest request{parts[0], parts[1], parts[2], parts[3], parts[4]};
  const auto reply = HandleRest(*g_server, "/orvane/adm/", request);
  for (const unsigned status : {200u, 400u, 401u, 404u, 405u, 500u, 503u}) {
    if (reply.status == status) {
      FUZZ_CHECK(orv::text::isValidUtf8(reply.body), "an answer is not UTF-8");
      FUZZ_CHECK(ReadJson(reply.body).has_value(), "an answer is not JSON");
      return 0;
    }
  }
  FUZZ_CHECK(false, "an answer has an unknown status");
  return 0;
}

/*
 * Speaks SOAP over the scripted HTTP server by keying answers on endpoint path and operation
 * instead of path alone. The router parses each request body, builds a key such as path#login, and
 * asks the shared key set whether a test scripted it; if not, the key gets the prefix "usual:",
 * under which the constructor stored the default answers. A key found under neither gets the fault
 * set as the server's default. Recorded calls are not kept here but parsed again from the HTTP
 * server's requests at each query.
 */
#include "magento_test_server.h"

#include <pugixml.hpp>

#include <sstream>

namespace orv::test {
namespace {

// Drops a namespace prefix: "ns1:login" gives "login". The view points into name.
std::string_view Local(const char* name) {
  const std::string_view n(name);
  const auto colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The operation element of a request body, or an empty node.
pugi::xml_node Operation(pugi::xml_document& doc, const std::string& body) {
  // The node returned points into doc, so the caller keeps doc alive while it uses it.
  if (!doc.load_string(body.c_str())) return {};
  for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling())
    if (Local(n.name()) == "Body")
      for (pugi::xml_node op = n.first_child(); op; op = op.next_sibling())
        if (op.type() == pugi::node_element) return op;
  return {};
}

FakeReply Xml(int status, std::string body, bool soap12) {
  FakeReply r(status, std::move(body));
  r.contentType = soap12 ? "application/soap+xml; charset=utf-8" : "text/xml; charset=utf-8";
  return r;
}

}  // namespace

// Both strings go in as they are, so returnXml must be well-formed and its text already escaped.
std::string MagentoTestServer::Envelope(const std::string& op, const std::string& returnXml, bool soap12) {
  const char* env = soap12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/";
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env +
         "\" xmlns:ns1=\"urn:Magento\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<SOAP-ENV:Body><ns1:" + op + "Response>" + returnXml + "</ns1:" + op +
         "Response></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

MagentoTestServer::MagentoTestServer() {
  // What a test scripts replaces the store's usual answer.
  http_.routeBy([scripted = scripted_](const RecordedRequest& r) {
    pugi::xml_document doc;
    const pugi::xml_node op = Operation(doc, r.body);
    // A body that is no SOAP call gives a key that ends in "#", which gets the default fault
    // unless scripted.
    const std::string key = r.path + "#" + std::string(op ? Local(op.name()) : "");
    // Runs on connection threads while a test may add keys, hence the set's own mutex.
    std::lock_guard lock(scripted->mutex);
    return scripted->keys.count(key) ? key : "usual:" + key;
  });
  const auto usual = [this](const std::string& op, const std::string& xml, const char* endpoint) {
    const bool v12 = std::string(endpoint) == kV2;
    script(std::string(endpoint) + "#" + op, Xml(200, Envelope(op, xml, v12), v12), true);
  };
  usual("login", "<loginReturn>sess-v2</loginReturn>", kV2);
  usual("magentoInfo", "<info><magento_version>1.9.4.5</magento_version><magento_edition>Community</magento_edition></info>", kV2);
  usual("storeList", "<stores/>", kV2);
  usual("endSession", "<endSessionReturn>true</endSessionReturn>", kV2);
  usual("salesOrderList", "<result/>", kV2);
  usual("startSession", "<startSessionReturn>start-v1</startSessionReturn>", kV1);
  usual("login", "<loginReturn>sess-v1</loginReturn>", kV1);
  usual("endSession", "<endSessionReturn>true</endSessionReturn>", kV1);
  // an unscripted call is a fault
  FakeReply fallback(500,
                     "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/"
                     "envelope/\"><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>0</faultcode><faultstring>not scripted"
                     "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
  fallback.contentType = "text/xml";
  http_.setDefault(fallback);
}

void MagentoTestServer::script(const std::string& key, FakeReply reply, bool fallback) {
  if (!fallback) {
    std::lock_guard lock(scripted_->mutex);
    // A key is never taken out: from the first script on, the usual answer of that operation at
    // that endpoint is out of use.
    scripted_->keys.insert(key);
  }
  http_.on("POST", (fallback ? "usual:" : "") + key, std::move(reply));
}

void MagentoTestServer::onReply(const std::string& op, FakeReply reply, const char* endpoint) {
  script(std::string(endpoint) + "#" + op, std::move(reply), false);
}

void MagentoTestServer::on(const std::string& op, const std::string& returnXml, const char* endpoint) {
  const bool v12 = std::string(endpoint) == kV2;
  onReply(op, Xml(200, Envelope(op, returnXml, v12), v12), endpoint);
}

// Built as a tree so that pugixml escapes the text: an ampersand or a less-than sign in it still
// gives valid XML. Sent as SOAP 1.1 at either endpoint.
void MagentoTestServer::fault(const std::string& op, const std::string& text, const char* endpoint) {
  pugi::xml_document doc;
  auto env = doc.append_child("SOAP-ENV:Envelope");
  env.append_attribute("xmlns:SOAP-ENV") = "http://schemas.xmlsoap.org/soap/envelope/";
  auto f = env.append_child("SOAP-ENV:Body").append_child("SOAP-ENV:Fault");
  f.append_child("faultcode").text().set("2");
  f.append_child("faultstring").text().set(text.c_str());
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw);
  onReply(op, Xml(500, out.str(), false), endpoint);
}

std::vector<MagentoTestServer::Call> MagentoTestServer::calls() const {
  std::vector<Call> out;
  for (const auto& r : http_.requests()) {
    Call c;
    c.endpoint = r.path;
    c.body = r.body;
    c.contentType = r.header("Content-Type");
    c.soapAction = r.header("SOAPAction");
    pugi::xml_document doc;
    const pugi::xml_node op = Operation(doc, r.body);
    // A request with no readable operation is still listed, with op and args empty, so the list
    // keeps the order and length of the requests.
    if (op) {
      c.op = std::string(Local(op.name()));
      // text() reads the element's own text, so an argument made of child elements is stored as
      // empty; of two with one name the last stays.
      for (pugi::xml_node a = op.first_child(); a; a = a.next_sibling())
        if (a.type() == pugi::node_element) c.args[std::string(Local(a.name()))] = a.text().get();
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Both endpoints are mixed in the result; the endpoint field tells a login of one from a login of
// the other.
std::vector<MagentoTestServer::Call> MagentoTestServer::calls(const std::string& op) const {
  std::vector<Call> out;
  for (auto& c : calls())
    if (c.op == op) out.push_back(c);
  return out;
}

std::vector<std::string> MagentoTestServer::ops() const {
  std::vector<std::string> out;
  for (const auto& c : calls()) out.push_back((c.endpoint == kV1 ? "v1:" : "") + c.op);
  return out;
}

}  // namespace orv::test

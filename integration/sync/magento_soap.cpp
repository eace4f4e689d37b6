#include "magento_soap.h"

#include <sstream>
#include <stdexcept>

#include "incoming_xml.h"
#include "outgoing_xml.h"

namespace orv {
namespace {

constexpr const char* kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEnc11 = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kEnv12 = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kEnc12 = "http://www.w3.org/2003/05/soap-encoding";

struct StringWriter : pugi::xml_writer {
  std::string text;
  void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void AppendArg(pugi::xml_node parent, const TSoapArg& arg, TSoapVersion version) {
  pugi::xml_node node = parent.append_child(arg.Name.c_str());
  if (!arg.Type.empty()) node.append_attribute("xsi:type") = arg.Type.c_str();
  if (!arg.ArrayOf.empty()) {
    const std::string count = std::to_string(arg.Children.size());
    if (version == TSoapVersion::Soap11) {
      node.append_attribute("enc:arrayType") = (arg.ArrayOf + "[" + count + "]").c_str();
    } else {
      node.append_attribute("enc:itemType") = arg.ArrayOf.c_str();
      node.append_attribute("enc:arraySize") = count.c_str();
    }
  }
  if (arg.Children.empty()) {
    if (!arg.Value.empty()) node.text().set(arg.Value.c_str());
    return;
  }
  for (const auto& child : arg.Children) AppendArg(node, child, version);
}

bool IsSoapEnvelope(const pugi::xml_node& node) {
  const char* uri = nullptr;
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  const std::string attr = colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
  for (pugi::xml_node n = node; n && !uri; n = n.parent())
    if (auto a = n.attribute(attr.c_str())) uri = a.value();
  return LocalName(node) == "Envelope" && uri && (std::string_view(uri) == kEnv11 || std::string_view(uri) == kEnv12);
}

}  // namespace

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node SoapChild(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && LocalName(child) == name) return child;
  return {};
}

std::string SoapText(const pugi::xml_node& node) {
  std::string text;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) text += child.value();
  return text;
}

std::string SoapText(const pugi::xml_node& node, std::string_view child) { return SoapText(SoapChild(node, child)); }

std::vector<pugi::xml_node> SoapItems(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) items.push_back(child);
  return items;
}

bool SoapBool(const pugi::xml_node& node) {
  const std::string text = SoapText(node);
  return text == "true" || text == "1";
}

TSoapClient::TSoapClient(http::HttpClient& http, TSoapEndpoint endpoint)
    : FHttp(http), FEndpoint(std::move(endpoint)) {}

std::string TSoapClient::Envelope(std::string_view operation, const std::vector<TSoapArg>& args) const {
  const bool v12 = FEndpoint.Version == TSoapVersion::Soap12;
  pugi::xml_document doc;
  auto decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node env = doc.append_child("env:Envelope");
  env.append_attribute("xmlns:env") = v12 ? kEnv12 : kEnv11;
  env.append_attribute("xmlns:ns1") = FEndpoint.Namespace.c_str();
  env.append_attribute("xmlns:xsd") = "http://www.w3.org/2001/XMLSchema";
  env.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
  env.append_attribute("xmlns:enc") = v12 ? kEnc12 : kEnc11;
  pugi::xml_node op = env.append_child("env:Body").append_child(("ns1:" + std::string(operation)).c_str());
  op.append_attribute("env:encodingStyle") = v12 ? kEnc12 : kEnc11;
  for (const auto& arg : args) AppendArg(op, arg, FEndpoint.Version);
  KeepXmlCharactersOnly(op);
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return writer.text;
}

TSoapAnswer TSoapClient::Call(std::string_view operation, const std::vector<TSoapArg>& args) {
  http::HttpRequest request;
  request.Verb = http::Method::Post;
  request.Url = FEndpoint.Url;
  if (FEndpoint.Version == TSoapVersion::Soap12) {
    request.Fields.emplace_back("Content-Type",
                                "application/soap+xml; charset=utf-8; action=\"" + FEndpoint.Action + "\"");
  } else {
    request.Fields.emplace_back("Content-Type", "text/xml; charset=utf-8");
    request.Fields.emplace_back("SOAPAction", "\"" + FEndpoint.Action + "\"");
  }
  request.Body = Envelope(operation, args);
  http::HttpSettings settings = FHttp.Settings();
  if (settings.MaxAnswerBytes > kMaxAnswerBytes) {
    settings.MaxAnswerBytes = kMaxAnswerBytes;
    FHttp.SetSettings(settings);
  }
  const http::HttpResponse response = FHttp.Perform(request);
  const bool ok = response.Status >= 200 && response.Status < 300;
  const auto httpError = [&] { return TSoapError("HTTP " + std::to_string(response.Status) + " " + response.StatusText); };
  try {
    TSoapAnswer answer = ReadSoapAnswer(response.Body, operation);
    if (!ok) throw httpError();
    return answer;
  } catch (const TSoapFault&) {
    throw;  // the store's own reason, whatever the status
  } catch (const TSoapError&) {
    if (ok) throw;
    throw httpError();
  }
}

TSoapAnswer ReadSoapAnswer(std::string_view text, std::string_view operation) {
  if (text.size() > TSoapClient::kMaxAnswerBytes) throw TSoapError("SOAP answer too large");
  std::string utf8;
  try {
    utf8 = Utf8XmlText(text);
    RefuseForbiddenCharacterReferences(utf8);
  } catch (const std::invalid_argument& e) {
    throw TSoapError(std::string("SOAP answer refused: ") + e.what());
  }
  TSoapAnswer answer;
  answer.Document = std::make_unique<pugi::xml_document>();
  // Entities other than the five of XML are never expanded; a DTD is refused.
  const auto result = answer.Document->load_buffer(utf8.data(), utf8.size(),
                                                   pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!result) throw TSoapError(std::string("SOAP answer is not XML: ") + result.description());
  for (pugi::xml_node n = answer.Document->first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype) throw TSoapError("SOAP answer with a DTD refused");
  const pugi::xml_node env = answer.Document->document_element();
  if (!IsSoapEnvelope(env)) throw TSoapError("answer is not a SOAP envelope");
  const pugi::xml_node body = SoapChild(env, "Body");
  if (!body) throw TSoapError("SOAP envelope without a body");
  if (const pugi::xml_node fault = SoapChild(body, "Fault")) {
    // 1.1: faultstring; 1.2: Reason/Text
    std::string why = SoapText(fault, "faultstring");
    if (why.empty()) why = SoapText(SoapChild(fault, "Reason"), "Text");
    std::string code = SoapText(fault, "faultcode");
    if (code.empty()) code = SoapText(SoapChild(fault, "Code"), "Value");
    throw TSoapFault(why.empty() ? "SOAP fault " + code : why);
  }
  const std::string responseName = std::string(operation) + "Response";
  const pugi::xml_node response = SoapChild(body, responseName);
  if (!response) throw TSoapError("SOAP answer without " + responseName);
  for (pugi::xml_node child = response.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      answer.Return = child;
      break;
    }
  }
  return answer;
}

}  // namespace orv

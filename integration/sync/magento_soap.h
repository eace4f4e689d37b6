#pragma once
// Our own SOAP client of the Magento store API, rpc/encoded as the store's
// service description defines it: a call is one POST of an envelope built
// with pugixml (every value escaped by the library) through the outgoing HTTP
// client, and the answer is read with pugixml without DTD or entities, within
// a size limit, in the encoding it declares. A fault, an answer that is not a
// SOAP envelope, one that holds a DTD or one whose text is in no encoding we
// read throws TSoapError; a request without an answer throws the HTTP
// client's HttpError. Nothing here logs: the API key travels in the login
// body, never in a URL or a header.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "http_client.h"

namespace orv {

enum class TSoapVersion { Soap11, Soap12 };

// One argument of a call: a typed value, or a structure or an array of
// arguments nested in it. Elements are unqualified, as the store expects.
struct TSoapArg {
  std::string Name;
  std::string Type;     // xsi:type, "xsd:string", "ns1:filters"...
  std::string Value;
  std::vector<TSoapArg> Children;
  std::string ArrayOf;  // the item type when the argument is an encoded array

  static TSoapArg Text(std::string name, std::string value) {
    return {std::move(name), "xsd:string", std::move(value), {}, {}};
  }
  static TSoapArg Int(std::string name, long long value) {
    return {std::move(name), "xsd:int", std::to_string(value), {}, {}};
  }
};

class TSoapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store's fault, with its text.
class TSoapFault : public TSoapError {
 public:
  using TSoapError::TSoapError;
};

struct TSoapEndpoint {
  std::string Url;
  TSoapVersion Version = TSoapVersion::Soap11;
  std::string Action;                 // SOAPAction (1.1) or the action parameter (1.2)
  std::string Namespace = "urn:Magento";
};

// The answer of one call: the document and the operation's return element
// (the first element of "<op>Response"; empty for an answer without one).
struct TSoapAnswer {
  std::unique_ptr<pugi::xml_document> Document;
  pugi::xml_node Return;
};

class TSoapClient {
 public:
  // Answers larger than this fail.
  static constexpr std::size_t kMaxAnswerBytes = 8u << 20;

  TSoapClient(http::HttpClient& http, TSoapEndpoint endpoint);

  const TSoapEndpoint& Endpoint() const { return FEndpoint; }
  // The envelope of a call, as sent.
  std::string Envelope(std::string_view operation, const std::vector<TSoapArg>& args) const;
  TSoapAnswer Call(std::string_view operation, const std::vector<TSoapArg>& args);

 private:
  http::HttpClient& FHttp;
  TSoapEndpoint FEndpoint;
};

// Reads an envelope: the return element of `operation`, a fault as
// TSoapError with its text. The text is read in the encoding its declaration
// names (Utf8XmlText); one that is no UTF-8 nor declared ISO-8859-1, a DTD and
// a text longer than the limit are refused.
TSoapAnswer ReadSoapAnswer(std::string_view text, std::string_view operation);

// Helpers over an answer's elements, matched by local name (any prefix).
std::string_view LocalName(const pugi::xml_node& node);
pugi::xml_node SoapChild(const pugi::xml_node& node, std::string_view name);
// The element's text; empty for a missing or nil element.
std::string SoapText(const pugi::xml_node& node, std::string_view child);
std::string SoapText(const pugi::xml_node& node);
// The element children (the items of an encoded array).
std::vector<pugi::xml_node> SoapItems(const pugi::xml_node& node);
// "true" or "1".
bool SoapBool(const pugi::xml_node& node);

}  // namespace orv

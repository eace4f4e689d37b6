#pragma once
// Building URLs from values that come from outside (a platform's answer, the
// database, a caller): order ids, SKUs, references, bar codes, status names.
// Each path segment and each query value is percent-encoded here, so no value
// can add a segment, a query or a fragment.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::http {

// A path segment: the unreserved characters of RFC 3986 stay, every other
// byte (the "/" included) becomes %XX.
std::string EncodePathSegment(std::string_view text);

// A query name or value in form encoding: a space becomes "+"; every byte
// outside "!".."~" and each of ! # $ % & ' ( ) + , / : ; < = > ? @ [ \ ] ^ `
// { | } ~ and the double quote becomes %XX (upper-case hex); the rest stays.
std::string EncodeQueryValue(std::string_view text);

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// base (taken as written, without a trailing "/") + "/" + each encoded
// segment + "?" + name=value pairs joined by "&" (when any).
std::string BuildUrl(std::string_view base, const std::vector<std::string>& segments, const QueryParams& query = {});

// Adds encoded pairs to a URL that may already have a query.
std::string AppendQuery(std::string url, const QueryParams& query);

struct UrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // without brackets
  int Port = 0;        // 0 when not written
};
// Throws std::invalid_argument for a text that is not an absolute URL.
UrlParts ParseUrl(std::string_view url);

}  // namespace orv::http

#include "rest_path.h"

#include <boost/url/decode_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace orv::remote {

std::optional<RestVerb> ParseRestVerb(std::string_view method) {
  if (method == "GET") return RestVerb::Get;
  if (method == "POST") return RestVerb::Post;
  if (method == "PUT") return RestVerb::Put;
  if (method == "DELETE") return RestVerb::Delete;
  return std::nullopt;
}

std::string RestMethodName(RestVerb verb, std::string_view name) {
  switch (verb) {
    case RestVerb::Get: return std::string(name);
    case RestVerb::Post: return "update" + std::string(name);
    case RestVerb::Put: return "accept" + std::string(name);
    case RestVerb::Delete: return "cancel" + std::string(name);
  }
  return std::string(name);
}

RestParse ParseRestTarget(std::string_view target, std::string_view context, RestTarget& out) {
  const auto url = boost::urls::parse_origin_form(target);
  if (!url) return RestParse::Malformed;
  const auto ctx = boost::urls::parse_origin_form(context);
  if (!ctx) return RestParse::OutsideContext;

  // Segments are compared and copied decoded, straight from the parsed target.
  const auto prefix = ctx->encoded_segments();
  std::size_t prefixSize = prefix.size();
  if (prefixSize > 0 && prefix.back().empty()) --prefixSize;
  const auto segments = url->encoded_segments();
  std::size_t size = segments.size();
  if (size < prefixSize + 2) return RestParse::OutsideContext;
  if (size > prefixSize + 2 && segments.back().empty()) --size;

  auto it = segments.begin();
  auto p = prefix.begin();
  for (std::size_t i = 0; i < prefixSize; ++i, ++it, ++p) {
    if (**it != **p) return RestParse::OutsideContext;
  }
  out.className = (*it++).decode();
  out.methodName = (*it++).decode();
  if (out.className.empty() || out.methodName.empty()) return RestParse::OutsideContext;
  const std::size_t count = size - prefixSize - 2;
  out.arguments.clear();
  out.arguments.reserve(count);
  for (std::size_t i = 0; i < count; ++i, ++it) out.arguments.push_back((*it).decode());
  return RestParse::Ok;
}

}  // namespace orv::remote

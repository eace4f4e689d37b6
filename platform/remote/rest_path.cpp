/*
 * Turns an HTTP request line's verb and path into the class, method and arguments of a call.
 * ParseRestTarget parses the target, matches its leading segments against the context's and copies
 * the rest decoded; RestMethodName then builds the final method name from the verb and the name in
 * the path. The context's own segments come from SegmentsOf, which keeps the last one read in a
 * thread-local cache.
 */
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

namespace {

// A context's segments, decoded, without the empty one a final "/" leaves;
// none when it is not a valid path.
struct ContextSegments {
  bool read = false;
  std::string context;
  std::optional<std::vector<std::string>> segments;
};

// The context is the same on every request: read once per thread.
const std::optional<std::vector<std::string>>& SegmentsOf(std::string_view context) {
  // The reference returned points into this cache, so it holds only until the same thread asks for
  // a different context. An invalid context is remembered too, as empty segments, and is not
  // parsed again.
  thread_local ContextSegments last;
  if (last.read && last.context == context) return last.segments;
  last.read = true;
  last.context = context;
  last.segments.reset();
  if (const auto ctx = boost::urls::parse_origin_form(context)) {
    auto& segments = last.segments.emplace();
    for (const auto& s : ctx->segments()) segments.push_back(s);
    if (!segments.empty() && segments.back().empty()) segments.pop_back();
  }
  return last.segments;
}

}  // namespace

RestParse ParseRestTarget(std::string_view target, std::string_view context, RestTarget& out) {
  const auto url = boost::urls::parse_origin_form(target);
  if (!url) return RestParse::Malformed;
  const auto& prefix = SegmentsOf(context);
  if (!prefix) return RestParse::OutsideContext;

  // The target's segments are compared and copied decoded, straight from the parsed target.
  const auto segments = url->encoded_segments();
  std::size_t size = segments.size();
  if (size < prefix->size() + 2) return RestParse::OutsideContext;
  // With /orvane/adm/ as context, /orvane/adm/C/M/5/ has six segments; the empty last one is
  // dropped, leaving 5 - 2 - 2 = 1 argument. At exactly prefix plus two it is kept, so
  // /orvane/adm/C/ yields an empty method name and is refused below.
  if (size > prefix->size() + 2 && segments.back().empty()) --size;

  auto it = segments.begin();
  for (const auto& segment : *prefix) {
    if (**it++ != segment) return RestParse::OutsideContext;
  }
  // From here `out` is written even if the result is OutsideContext, so its content counts only
  // after Ok.
  out.className = (*it++).decode();
  out.methodName = (*it++).decode();
  if (out.className.empty() || out.methodName.empty()) return RestParse::OutsideContext;
  const std::size_t count = size - prefix->size() - 2;
  out.arguments.clear();
  out.arguments.reserve(count);
  for (std::size_t i = 0; i < count; ++i, ++it) out.arguments.push_back((*it).decode());
  return RestParse::Ok;
}

}  // namespace orv::remote

#include "rest_path.h"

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

  std::vector<std::string> segments;
  for (const auto& s : url->segments()) segments.push_back(s);
  std::vector<std::string> prefix;
  for (const auto& s : ctx->segments()) prefix.push_back(s);
  if (!prefix.empty() && prefix.back().empty()) prefix.pop_back();

  if (segments.size() < prefix.size() + 2) return RestParse::OutsideContext;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (segments[i] != prefix[i]) return RestParse::OutsideContext;
  }
  if (segments.size() > prefix.size() + 2 && segments.back().empty()) segments.pop_back();
  out.className = std::move(segments[prefix.size()]);
  out.methodName = std::move(segments[prefix.size() + 1]);
  if (out.className.empty() || out.methodName.empty()) return RestParse::OutsideContext;
  out.arguments.assign(std::make_move_iterator(segments.begin() + static_cast<std::ptrdiff_t>(prefix.size() + 2)),
                       std::make_move_iterator(segments.end()));
  return RestParse::Ok;
}

}  // namespace orv::remote

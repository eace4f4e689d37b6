/*
 * Builds request URLs from a base, path segments and query pairs, and splits an absolute URL into
 * scheme, host and port with libcurl's URL parser. Paths and queries are escaped by different
 * rules, so each has its own encoder. The Redactor uses both encoders too, so a change in escaping
 * also changes which forms of a secret it finds.
 */
#include "url.h"

#include <curl/curl.h>

#include <memory>
#include <stdexcept>

namespace orv::http {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Takes an unsigned byte so that the shift gives an index from 0 to 15: 0xE9 becomes %E9.
void PutEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsFormReserved(unsigned char c) {
  static constexpr std::string_view kSet = "!#$%&'()+,/:;<=>?@[\\]^`{|}~\"";
  return kSet.find(static_cast<char>(c)) != std::string_view::npos;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string Part(CURLU* u, CURLUPart what) {
  char* text = nullptr;
  // With no flags, libcurl fills in no default port; an absent part comes back empty.
  if (curl_url_get(u, what, &text, 0) != CURLUE_OK || !text) return {};
  std::string out(text);
  curl_free(text);
  return out;
}

}  // namespace

std::string EncodePathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (IsUnreserved(c)) out += static_cast<char>(c);
    else PutEscaped(out, c);
  }
  return out;
}

// Form encoding: a space becomes '+', so a literal '+' must become %2B. Besides letters and
// digits, only '*', '-', '.' and '_' stay as they are.
std::string EncodeQueryValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c == ' ') out += '+';
    else if (c < '!' || c > '~' || IsFormReserved(c)) PutEscaped(out, c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string AppendQuery(std::string url, const QueryParams& query) {
  for (const auto& [name, value] : query) {
    // Looked up again for each pair, so a base ending in "?x=1" continues with '&'.
    url += url.find('?') == std::string::npos ? '?' : '&';
    url += EncodeQueryValue(name);
    url += '=';
    url += EncodeQueryValue(value);
  }
  return url;
}

std::string BuildUrl(std::string_view base, const std::vector<std::string>& segments, const QueryParams& query) {
  std::string url(base);
  while (!url.empty() && url.back() == '/') url.pop_back();
  // A slash inside a segment becomes %2F and adds no path level.
  for (const auto& s : segments) url += "/" + EncodePathSegment(s);
  return AppendQuery(std::move(url), query);
}

UrlParts ParseUrl(std::string_view url) {
  std::unique_ptr<CURLU, UrlFree> u(curl_url());
  if (!u) throw std::invalid_argument("out of memory");
  const std::string text(url);
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    throw std::invalid_argument("not an absolute URL");
  UrlParts parts;
  parts.Scheme = Part(u.get(), CURLUPART_SCHEME);
  parts.Host = Part(u.get(), CURLUPART_HOST);
  // An IPv6 host loses its brackets: "[::1]" becomes "::1".
  if (parts.Host.size() > 1 && parts.Host.front() == '[' && parts.Host.back() == ']')
    parts.Host = parts.Host.substr(1, parts.Host.size() - 2);
  const std::string port = Part(u.get(), CURLUPART_PORT);
  // 0 means that the URL names no port.
  parts.Port = port.empty() ? 0 : std::stoi(port);
  return parts;
}

}  // namespace orv::http

#include "redact.h"

#include <array>
#include <cctype>
#include <tuple>

namespace orv::http {
namespace {

constexpr std::array<std::string_view, 16> kNames = {
    "access_token", "refresh_token", "apikey", "api_key",  "consumer_key", "consumer_secret", "client_secret",
    "token",        "password",      "senha",  "secret",   "authorization", "x-api-key",
    "identidade",   "credencial",    "appkey"};

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::size_t SkipBlanks(std::string_view s, std::size_t p) {
  while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
  return p;
}

// End of a JSON string whose opening quote is at open (the closing quote's
// position, or the end of the text).
std::size_t JsonStringEnd(std::string_view s, std::size_t open) {
  std::size_t p = open + 1;
  while (p < s.size() && s[p] != '"') p += s[p] == '\\' ? 2 : 1;
  return std::min(p, s.size());
}

// The value that follows a sensitive name at nameEnd: [begin, end) of what to
// hide, or begin == end when the name is not followed by a value.
std::pair<std::size_t, std::size_t> ValueAfter(std::string_view s, std::size_t nameEnd, bool quotedName) {
  std::size_t p = nameEnd;
  if (quotedName) {
    if (p >= s.size() || s[p] != '"') return {p, p};
    ++p;
  }
  p = SkipBlanks(s, p);
  if (p >= s.size() || (s[p] != '=' && s[p] != ':')) return {p, p};
  const char sep = s[p];
  p = SkipBlanks(s, p + 1);
  if (p < s.size() && s[p] == '"') return {p + 1, JsonStringEnd(s, p)};
  std::size_t e = p;
  if (sep == ':' && !quotedName) {
    while (e < s.size() && s[e] != '\r' && s[e] != '\n') ++e;  // a header line
  } else if (quotedName) {
    while (e < s.size() && s[e] != ',' && s[e] != '}' && s[e] != ']' && !std::isspace(static_cast<unsigned char>(s[e]))) ++e;
  } else {
    while (e < s.size() && s[e] != '&' && s[e] != '#' && s[e] != ';' && s[e] != '"' && s[e] != '\'' &&
           !std::isspace(static_cast<unsigned char>(s[e])))
      ++e;
  }
  return {p, e};
}

// "(using password: YES)" or "(using password: NO)", a database's note on
// whether a password was given: it holds none.
bool IsPasswordUsedNote(std::string_view lower, std::size_t name, std::size_t valueBegin) {
  constexpr std::string_view kBefore = "(using ";
  if (name < kBefore.size() || lower.substr(name - kBefore.size(), kBefore.size()) != kBefore) return false;
  const std::string_view value = lower.substr(valueBegin);
  return value.starts_with("yes)") || value.starts_with("no)");
}

}  // namespace

bool IsSensitiveName(std::string_view name) {
  const std::string lower = Lower(name);
  for (auto n : kNames)
    if (lower == n) return true;
  return false;
}

std::string Redact(std::string_view text) {
  std::string out(text);
  std::string lower = Lower(out);
  std::size_t from = 0;
  while (from < out.size()) {
    // The earliest sensitive name at or after from, standing as a word.
    std::size_t best = std::string::npos, bestLen = 0;
    for (auto n : kNames) {
      for (std::size_t at = lower.find(n, from); at != std::string::npos; at = lower.find(n, at + 1)) {
        const bool startOk = at == 0 || !IsNameChar(lower[at - 1]);
        const bool endOk = at + n.size() >= lower.size() || !IsNameChar(lower[at + n.size()]);
        if (startOk && endOk) {
          if (at < best || (at == best && n.size() > bestLen)) best = at, bestLen = n.size();
          break;
        }
      }
    }
    if (best == std::string::npos) break;
    const bool quoted = best > 0 && out[best - 1] == '"';
    auto [b, e] = ValueAfter(out, best + bestLen, quoted);
    // a quote before the name may open a string holding "name=value"
    if (quoted && e == b) std::tie(b, e) = ValueAfter(out, best + bestLen, false);
    if (e > b && !IsPasswordUsedNote(lower, best, b)) {
      out.replace(b, e - b, kRedacted);
      lower.replace(b, e - b, kRedacted);
      from = b + kRedacted.size();
    } else {
      from = best + bestLen;
    }
  }
  return out;
}

std::string RedactHeaders(const Headers& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    out += name + ": " + (IsSensitiveName(name) ? std::string(kRedacted) : Redact(value)) + "\n";
  }
  return out;
}

}  // namespace orv::http

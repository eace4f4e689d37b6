#include "redact.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <tuple>

#include "url.h"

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

namespace {

// A text as it stands inside a JSON string.
std::string JsonEscaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

void ReplaceEvery(std::string& text, std::string_view what) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + kRedacted.size()))
    text.replace(at, what.size(), kRedacted);
}

}  // namespace

Redactor::Redactor(std::initializer_list<std::string_view> secrets) {
  for (const auto s : secrets) Add(s);
}

void Redactor::Add(std::string_view secret) {
  while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.front()))) secret.remove_prefix(1);
  while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back()))) secret.remove_suffix(1);
  if (secret.size() < kMinSecret) return;
  for (std::string form : {std::string(secret), EncodeQueryValue(secret), EncodePathSegment(secret), JsonEscaped(secret)})
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) forms_.push_back(std::move(form));
  std::stable_sort(forms_.begin(), forms_.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
}

std::string Redactor::operator()(std::string_view text) const {
  std::string out(text);
  for (const auto& form : forms_) ReplaceEvery(out, form);
  return Redact(out);
}

}  // namespace orv::http

#include "sql_text.h"

#include "text_utils.h"

#include <charconv>
#include <cstdint>
#include <stdexcept>

namespace orv {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string TrimText(std::string_view s) { return std::string(Trim(s)); }

std::string SqlQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (const char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string JoinSqlLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 63 || !isLetter(name[0])) return false;
  for (char c : name) {
    if (!isLetter(c) && !isDigit(c) && c != '_' && c != '$') return false;
  }
  return true;
}

const std::string& CheckSqlName(const std::string& name) {
  if (!IsPlainIdentifier(name)) throw std::invalid_argument("not a plain SQL name: \"" + name + "\"");
  return name;
}

const std::string& CheckSqlNameList(const std::string& names) {
  std::size_t start = 0;
  for (;;) {
    const auto comma = names.find(',', start);
    const std::string part = TrimText(std::string_view(names).substr(start, comma - start));
    if (!IsPlainIdentifier(part)) throw std::invalid_argument("not a list of plain SQL names: \"" + names + "\"");
    if (comma == std::string::npos) return names;
    start = comma + 1;
  }
}

}  // namespace orv

#include "ini_file.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "text_utils.h"

namespace orv {
namespace {

// "[Name]" gives Name.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  existed_ = true;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
  }
}

std::optional<std::size_t> TIniFile::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = sectionName(lines_[i]);
    if (name && SameText(*name, section)) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> TIniFile::findKey(std::size_t sectionLine, std::string_view key) const {
  for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
    if (sectionName(lines_[i])) break;
    const auto eq = lines_[i].find('=');
    if (eq == std::string::npos) continue;
    if (SameText(Trim(std::string_view(lines_[i]).substr(0, eq)), key)) return i;
  }
  return std::nullopt;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const { return Read(section, key).has_value(); }

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
  const auto s = findSection(section);
  if (!s) return std::nullopt;
  const auto k = findKey(*s, key);
  if (!k) return std::nullopt;
  return lines_[*k].substr(lines_[*k].find('=') + 1);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto v = Read(section, key);
  return v ? *v : std::string(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string line = std::string(key) + "=" + std::string(value);
  const auto s = findSection(section);
  if (!s) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
    return;
  }
  if (const auto k = findKey(*s, key)) {
    lines_[*k] = line;
    return;
  }
  // after the section's last non-blank line
  std::size_t end = *s + 1;
  while (end < lines_.size() && !sectionName(lines_[end])) ++end;
  std::size_t at = end;
  while (at > *s + 1 && Trim(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void TIniFile::UpdateFile() {
  const std::string tmp = path_ + ".tmp";
  auto failure = [&](const std::string& why) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return std::runtime_error("Não foi possível gravar o arquivo \"" + path_ + "\": " + why);
  };
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw failure(std::strerror(errno));
    for (const auto& l : lines_) out << l << "\r\n";
    out.flush();
    if (!out) throw failure(std::strerror(errno));
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path_, ec);
  if (ec) throw failure(ec.message());
  existed_ = true;
}

std::optional<int> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  bool neg = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    neg = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  // one sign at most, before any "0x" or "$"
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, base);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace orv

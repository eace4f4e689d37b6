/*
 * Builds the path of an invoice's XML below a company folder and reads the file found there.
 * ReadNfeXmlFile gets its path from NfeXmlFilePath, then resolves links and checks the result
 * before opening it. A refused argument or a missing file gives an empty string.
 */
#include "base/nfe_xml_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "format_settings.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {

std::string NfeCompanyFolder(const std::string& ABase, std::int64_t ACompany) {
  const std::string base = TrimText(ABase);
  if (base.empty()) return {};
  char folder[24];
  // The width pads and never cuts: company 12 gives 000000012, a longer number keeps its digits.
  std::snprintf(folder, sizeof folder, "%09lld", static_cast<long long>(ACompany));
  return (std::filesystem::path(base) / folder).string();
}

std::string NfeXmlFilePath(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey) {
  const std::string key = TrimText(AKey);
  const bool digits =
      key.size() == 44 && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::string base = TrimText(APathNfe);
  // NaN fails the <= 0 comparison, so finiteness needs its own test.
  if (!std::isfinite(AIssue) || AIssue <= 0 || !digits || base.empty()) return {};
  try {
    const std::string year = FormatDateTime("yyyy", AIssue), month = FormatDateTime("mm", AIssue);
    return (std::filesystem::path(base) / year / month / "Email" / (key + "-nfe.xml")).string();
  } catch (const std::out_of_range&) {
    return {};  // a date no calendar holds names no folder
  }
}

std::string ReadNfeXmlFile(const std::string& APathNfe, TDateTime AIssue, const std::string& AKey) {
  namespace fs = std::filesystem;
  const std::string path = NfeXmlFilePath(APathNfe, AIssue, AKey);
  if (path.empty()) return {};
  std::error_code ec;
  // Links are resolved on both sides, or a linked root would not match its own files.
  const fs::path root = fs::weakly_canonical(fs::path(TrimText(APathNfe)), ec);
  if (ec) return {};
  const fs::path file = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return {};
  const auto rel = file.lexically_relative(root);
  // Compared by component, not by text: /srv/nfe2/x against /srv/nfe gives ../nfe2/x and is
  // refused.
  if (rel.empty() || *rel.begin() == "..") return {};
  if (!fs::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return TrimText(text.str());
}

}  // namespace orv

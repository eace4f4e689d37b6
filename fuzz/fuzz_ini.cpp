// The INI reader and writer: a file rewritten reads back as it read before,
// and a key the writer accepts reads back exactly as written, before and after
// the rewrite. The input is the file, then optionally a NUL byte and
// "section\x01key\x01value" to write. All in memory: the text UpdateFile
// would write is read back.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "ini_file.h"
#include "text_utils.h"

namespace {

// Every section and key name the text seems to hold; the reader decides what they are.
std::vector<std::pair<std::string, std::string>> namesIn(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> names;
  std::string section;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto nl = text.find('\n', start);
    const std::string_view line =
        orv::Trim(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos) {
      section = std::string(orv::Trim(line.substr(1, line.find(']') - 1)));
    } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
      names.emplace_back(section, std::string(orv::Trim(line.substr(0, eq))));
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = FuzzText(data, size);
  const auto nul = input.find('\0');
  const std::string_view file = input.substr(0, nul);

  auto ini = orv::TIniFile::FromText(file);
  const auto names = namesIn(file);
  std::vector<std::optional<std::string>> before;
  for (const auto& [section, key] : names) before.push_back(ini.Read(section, key));

  std::optional<std::pair<std::string, std::string>> written;
  std::string value;
  if (nul != std::string_view::npos) {
    const std::string_view rest = input.substr(nul + 1);
    const auto a = rest.find('\x01');
    const auto b = a == std::string_view::npos ? a : rest.find('\x01', a + 1);
    if (b != std::string_view::npos) {
      const std::string section(rest.substr(0, a)), key(rest.substr(a + 1, b - a - 1));
      value = std::string(rest.substr(b + 1));
      try {
        ini.WriteString(section, key, value);
        written.emplace(section, key);
        FUZZ_CHECK(ini.Read(section, key) == value, "a written key does not read back");
      } catch (const std::invalid_argument&) {
        // refused: the file could not hold it
      }
    }
  }
  const auto back = orv::TIniFile::FromText(ini.Text());
  if (written) FUZZ_CHECK(back.Read(written->first, written->second) == value, "a written key does not read back from the file");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& [section, key] = names[i];
    const auto now = back.Read(section, key);
    if (written) {
      // the key written is the one that changed
      if (now != before[i] && back.Read(written->first, written->second) == now) continue;
    }
    FUZZ_CHECK(now == before[i], "a key reads otherwise once the file was rewritten");
  }
  return 0;
}

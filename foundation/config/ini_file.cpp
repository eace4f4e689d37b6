/*
 * Keeps an INI file as a list of text lines and edits that list, so lines it cannot parse go back
 * out in their place. The constructor and FromText both fill the list through setText; reads and
 * writes first find a header with findSection, then look below it with findKey. Changes stay in
 * memory until UpdateFile joins the lines with Text, writes them to a temporary file and renames
 * that over the target. ParseIniInteger stands apart and turns a value's text into a number.
 */
#include "ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "text_utils.h"

namespace orv {
namespace {

// "[Name]" gives Name.
std::optional<std::string_view> sectionName(std::string_view line) {
  // What follows the closing bracket is ignored, so " [ Main ] ; x" gives "Main". "[]" gives an
  // empty name, which is still a header and ends the section above it.
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

bool paddedOrEmpty(std::string_view name) { return name.empty() || Trim(name).size() != name.size(); }

void refuse(std::string_view what, std::string_view text) {
  throw std::invalid_argument(std::string(what) + " inválido para arquivo INI: \"" + std::string(text) + "\"");
}

// Closes a descriptor and removes the temporary file unless it was renamed.
struct TempFile {
  std::string path;
  // -1 means there is nothing to close. UpdateFile puts it back after its own close, because the
  // number may by then belong to another open file.
  int fd = -1;
  bool renamed = false;
  ~TempFile() {
    if (fd >= 0) ::close(fd);
    if (!renamed && !path.empty()) ::unlink(path.c_str());
  }
};

// A new file beside `base` that no one else has opened; -1 with errno on failure.
int createUnique(const std::string& base, mode_t mode, std::string& path) {
  // Shared by all threads, so two saves running at once in one process try different names.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The name lies in the directory of `base`, which keeps the later rename within one file
    // system.
    path = base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only a name already taken is worth another try; other errors go back at once with errno as
    // open left it.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A write may take only part of the data, so the loop goes on from the first byte not yet taken
// and repeats a call that a signal interrupted.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path)) {
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // Saved at once, since the exists check below may change errno.
    const int err = errno;
    std::error_code ec;
    // The file counts as missing only when exists says so without an error; a check that itself
    // fails is treated as an unreadable file.
    if (std::filesystem::exists(path_, ec) || ec)
      throw std::runtime_error("Não foi possível ler o arquivo \"" + path_ + "\": " + std::strerror(err));
    return;
  }
  existed_ = true;
  setText(std::string(std::istreambuf_iterator<char>(in), {}));
}

TIniFile TIniFile::FromText(std::string_view text, std::string path) {
  TIniFile ini;
  ini.path_ = std::move(path);
  ini.existed_ = true;
  ini.setText(text);
  return ini;
}

// Appends to lines_, which both callers hand over empty. "a\r\nb\n" gives the two lines "a" and
// "b".
void TIniFile::setText(std::string_view text) {
  // lines as std::getline splits them: a last line break ends no empty line
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string line(text.substr(0, nl));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

// Every line ends in CR LF whatever break it was read with, the last one included.
std::string TIniFile::Text() const {
  std::string content;
  for (const auto& l : lines_) content += l + "\r\n";
  return content;
}

// The first match wins: a second section of the same name is kept in the text but neither read nor
// changed.
std::optional<std::size_t> TIniFile::findSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = sectionName(lines_[i]);
    if (name && SameText(*name, section)) return i;
  }
  return std::nullopt;
}

// The search ends at the next header, so a key of a later section is not found here. A line
// without "=" cannot match, and of two equal keys the first counts.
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
  // findKey returns only lines that hold "=", so the find succeeds. The value is not trimmed:
  // "Port = 5" gives " 5".
  return lines_[*k].substr(lines_[*k].find('=') + 1);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto v = Read(section, key);
  // The fallback is for a missing key only; "Key=" gives an empty text.
  return v ? *v : std::string(fallback);
}

// All three texts are checked before the first change, so a refused call leaves the lines as they
// were.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // a line break would plant lines of its own; the rest could not be found again
  if (hasLineBreak(section) || section.find(']') != std::string_view::npos || paddedOrEmpty(section))
    refuse("Nome de seção", section);
  // The test for an empty key must stay ahead of front(), which needs at least one character.
  if (hasLineBreak(key) || key.find('=') != std::string_view::npos || paddedOrEmpty(key) || key.front() == '[')
    refuse("Nome de chave", key);
  if (hasLineBreak(value)) refuse("Valor", value);
  const std::string line = std::string(key) + "=" + std::string(value);
  const auto s = findSection(section);
  if (!s) {
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(line);
    return;
  }
  if (const auto k = findKey(*s, key)) {
    // The whole line is replaced, so the key takes the caller's spelling and blanks around the old
    // "=" go.
    lines_[*k] = line;
    return;
  }
  // after the section's last non-blank line
  std::size_t end = *s + 1;
  while (end < lines_.size() && !sectionName(lines_[end])) ++end;
  // Blank lines before the next header stay below the new key: with "[A]", "x=1", "", "[B]" the
  // scan stops at 3, steps back to 2, and the key goes right under "x=1". It cannot step back past
  // the header.
  std::size_t at = end;
  while (at > *s + 1 && Trim(lines_[at - 1]).empty()) --at;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

// The new content is written, given its owner and mode, flushed and closed before the rename, so
// until then the target keeps its old content. A throw on the way leaves the clean-up to TempFile.
void TIniFile::UpdateFile() {
  auto failure = [&](const std::string& why) {
    return std::runtime_error("Não foi possível gravar o arquivo \"" + path_ + "\": " + why);
  };
  // a link is followed, so the file it names is the one replaced
  std::error_code ec;
  std::string target = path_;
  if (std::filesystem::is_symlink(path_, ec)) {
    target = std::filesystem::weakly_canonical(path_, ec).string();
    if (ec) throw failure(ec.message());
  }
  struct stat original {};
  const bool replacing = ::stat(target.c_str(), &original) == 0;
  // With any error but a missing file, the owner and mode to keep are unknown, so the save stops
  // here.
  if (!replacing && errno != ENOENT) throw failure(std::strerror(errno));

  TempFile tmp;
  // a new file gets the mode asked for (umask applied); a replacement is
  // private until it has the original's owner and mode
  tmp.fd = createUnique(target, replacing ? 0600 : static_cast<mode_t>(newFileMode_), tmp.path);
  if (tmp.fd < 0) {
    const int err = errno;
    // The path still holds the last name tried, which may be someone else's file; emptied, it is
    // not unlinked by TempFile.
    tmp.path.clear();
    throw failure(std::strerror(err));
  }
  if (!writeAll(tmp.fd, Text())) throw failure(std::strerror(errno));
  if (replacing) {
    // the owner first: changing it may clear set-id bits that the mode then restores
    if ((original.st_uid != ::geteuid() || original.st_gid != ::getegid()) &&
        ::fchown(tmp.fd, original.st_uid, original.st_gid) != 0)
      throw failure(std::string("o dono do arquivo não pode ser mantido: ") + std::strerror(errno));
    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
    if (::fchmod(tmp.fd, original.st_mode & 07777) != 0) throw failure(std::strerror(errno));
  }
  // Flushed before the rename, so that the target's name does not come to stand for content that
  // has not reached the disk.
  if (::fsync(tmp.fd) != 0) throw failure(std::strerror(errno));
  if (::close(tmp.fd) != 0) {
    // The descriptor must not be closed a second time, even after a failed close.
    tmp.fd = -1;
    throw failure(std::strerror(errno));
  }
  tmp.fd = -1;
  if (::rename(tmp.path.c_str(), target.c_str()) != 0) throw failure(std::strerror(errno));
  tmp.renamed = true;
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
  // At least one digit must follow the prefix. "0x" alone is tried as decimal, stops at the "x"
  // and gives nothing.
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
  // The whole text must be used up: "12a" stops at the "a" and gives nothing.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  // The sign is applied before the range check, so "-2147483648" passes while "2147483648" does
  // not. "-0x10" gives -16.
  if (neg) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace orv

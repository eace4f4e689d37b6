#pragma once
// A small INI file reader and writer in the Windows style: "[Section]" headers,
// "Key=Value" lines, section and key names matched without regard to case.
// Lines it does not understand (comments, garbage) are kept as they are.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TIniFile {
 public:
  // Loads the file when it exists; a missing file reads as empty. A file that
  // exists but cannot be read throws std::runtime_error naming it (it must
  // never be taken for a missing one and written over with defaults).
  explicit TIniFile(std::string path);
  // A file's text already in memory (FileExists is true); nothing is written
  // until UpdateFile, which needs a path.
  static TIniFile FromText(std::string_view text, std::string path = {});

  const std::string& FileName() const { return path_; }
  bool FileExists() const { return existed_; }

  // True when the key is present in its section, even with an empty value.
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The text after the first '=', as written.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;

  // Sets a key in memory: replaces its value, or adds it at the end of its
  // section (adding the section at the end of the file when missing).
  // Throws std::invalid_argument for what the file cannot hold and read back
  // as written: a line break anywhere, a key that is empty, holds "=" or
  // begins with "[", a section name with "]", blanks around a name.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Writes the file (through a temporary file and a rename, so a failure never
  // leaves half a file). A file that existed keeps its mode and owner (it may
  // hold the database password). Throws std::runtime_error naming the file on
  // failure, leaving the file as it was.
  void UpdateFile();
  // A file UpdateFile makes (none existed) is its owner's alone (0600),
  // whatever the umask: for a file that holds a password.
  void MakeNewFilePrivate() { newFileMode_ = 0600; }
  // What UpdateFile writes.
  std::string Text() const;

 private:
  TIniFile() = default;
  void setText(std::string_view text);
  std::optional<std::size_t> findSection(std::string_view section) const;
  std::optional<std::size_t> findKey(std::size_t sectionLine, std::string_view key) const;

  std::string path_;
  bool existed_ = false;
  unsigned newFileMode_ = 0666;  // umask applied
  std::vector<std::string> lines_;
};

// Whole number as the configuration reads it: decimal, or hexadecimal with
// "0x" or "$"; nothing when the text is not a 32-bit whole number.
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace orv

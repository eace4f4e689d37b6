#pragma once
// Plain-text log files beside the program, written one line per append.
// Every append of the process goes through one lock, so lines written by
// concurrent threads never mix or get lost; the file is opened in append mode
// for each line (created readable by its owner only), so a log moved away by
// an operator is simply started again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv::remote {

// Appends the text and a line break; line breaks inside the text become blanks.
// Throws std::system_error when the file cannot be opened or written.
void AppendLogLine(const std::string& path, std::string_view text);
// Several lines in one append: no other line comes between them.
void AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

struct ErrorLogLimits {
  std::size_t maxTextBytes = 500;           // of a line's text, cut beyond
  std::uint64_t maxFileBytes = 10u << 20;   // then the file moves to <name>.1<ext>
  unsigned keepFiles = 3;                   // <name>.1<ext> ... <name>.<keepFiles><ext>
  std::chrono::seconds repeatWindow{60};    // a text repeated within it is counted
  std::size_t trackedTexts = 64;            // repeated texts counted at once
};

// The error log of the remote-method server, which outside callers can make
// write: each line is "yyyy-mm-dd hh:nn:ss <client address> <text>", the text
// cut and escaped (SafeText) to one line; a text already written within the
// repeat window is counted instead of written, and written again with the count
// ("(repetida N vez(es))") once the window has passed; and the file never
// grows past its size: it moves to a numbered file and starts again, the
// oldest numbered file going.
class ErrorLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  explicit ErrorLog(std::string path, ErrorLogLimits limits = {}, Clock clock = {});

  // Throws std::system_error when the file cannot be written.
  void Write(std::string_view text, std::string_view client);

 private:
  struct Seen {
    std::chrono::system_clock::time_point written;
    std::size_t repeated = 0;
  };
  std::string Line(std::chrono::system_clock::time_point at, std::string_view client, std::string_view text,
                   std::size_t repeated) const;
  void Rotate(std::uint64_t size);  // with the file lock held

  const std::string path_;
  const ErrorLogLimits limits_;
  const Clock clock_;
  std::mutex mutex_;
  std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace orv::remote

#pragma once
// Plain-text log files beside the program, written one line per append.
// Every append of the process goes through one lock, so lines written by
// concurrent threads never mix or get lost; the file is opened in append mode
// for each line (created readable by its owner only), so a log moved away by
// an operator is simply started again.
#include <string>
#include <string_view>
#include <vector>

namespace orv::remote {

// Appends the text and a line break; line breaks inside the text become blanks.
// Throws std::system_error when the file cannot be opened or written.
void AppendLogLine(const std::string& path, std::string_view text);
// Several lines in one append: no other line comes between them.
void AppendLogLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace orv::remote

#pragma once
// Text from outside (a path, a name, an argument) made fit for an answer or a
// log line, which must be valid UTF-8 and one line.
// Used inside the server only.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::remote {

// Bytes that are not valid UTF-8 and control characters are written \xHH;
// a text longer than `limit` bytes is cut (never inside a character) and ends
// in "...".
inline constexpr std::size_t kSafeTextLimit = 200;
std::string SafeText(std::string_view text, std::size_t limit = kSafeTextLimit);

// The text itself when it is valid UTF-8; otherwise SafeText of all of it.
std::string ValidUtf8(std::string_view text);

// True for valid UTF-8 without NUL: what a text argument may hold (a NUL
// would cut the text short in C; other control characters are data, e.g. the
// separators of the app's XML).
bool IsPlainText(std::string_view text);

}  // namespace orv::remote

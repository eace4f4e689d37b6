#pragma once
// Small helpers every layer needs once: blanks off the ends of a text, bytes
// as hexadecimal digits, and text from outside made fit to be shown.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv::text {

// The text without leading and trailing blanks (every byte up to the space:
// tab, line breaks and other control characters included).
std::string_view TrimBlanks(std::string_view text);

// Two hexadecimal digits per byte, upper or lower case.
std::string HexUpper(std::string_view bytes);
std::string HexLower(std::string_view bytes);

// Text from outside (a path, a name, a value) made fit for an answer or a log
// line, which must be valid UTF-8 and one line: bytes that are not valid UTF-8
// and control characters are written \xHH; a text longer than `limit` bytes
// is cut (never inside a character) and ends in "...".
inline constexpr std::size_t kSafeTextLimit = 200;
std::string SafeText(std::string_view text, std::size_t limit = kSafeTextLimit);

}  // namespace orv::text

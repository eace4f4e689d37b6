#pragma once
// Two small helpers every layer needs once: blanks off the ends of a text, and
// bytes as hexadecimal digits.
#include <string>
#include <string_view>

namespace orv::text {

// The text without leading and trailing blanks (every byte up to the space:
// tab, line breaks and other control characters included).
std::string_view TrimBlanks(std::string_view text);

// Two hexadecimal digits per byte, upper or lower case.
std::string HexUpper(std::string_view bytes);
std::string HexLower(std::string_view bytes);

}  // namespace orv::text

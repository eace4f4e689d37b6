#pragma once
// Small UTF-8 text helpers shared by the utility classes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Without the leading and trailing characters up to the blank (controls included).
std::string_view Trim(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// Matches `from` regardless of the case of its ASCII letters.
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

// Case of the ASCII letters only (names, keys, database texts); other bytes unchanged.
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);
// Equal regardless of the case of ASCII letters.
bool SameText(std::string_view a, std::string_view b);
// `text` begins with `prefix`, regardless of the case of ASCII letters.
bool StartsWithText(std::string_view text, std::string_view prefix);
// `part` occurs in `text`, regardless of the case of ASCII letters.
bool ContainsText(std::string_view text, std::string_view part);

// Upper and lower case of ASCII and the accented Latin letters (José <-> JOSÉ).
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// Accented Latin letters (acute, grave, circumflex, tilde, diaeresis, cedilla)
// replaced by their plain letters; everything else unchanged.
std::string StripAccents(std::string_view text);

// Accented letters of Windows-1252 lose their accents (ç gives c, Š gives S);
// every other character the code page holds ("º", "–", "€") stays, and a
// character it lacks (or a byte that starts no valid UTF-8) becomes '?'.
std::string PlainLetters(std::string_view text);

// Why a text cannot be kept whole in a WIN1252 column of at most `width`
// characters (0: of any length): a character the code page lacks, or its
// length; none when it fits. The one check of a text before it is written.
std::optional<std::string> Win1252Refusal(std::string_view text, std::size_t width = 0);
// The text as a WIN1252 column keeps it: '?' for each character it lacks.
std::string Win1252Kept(std::string_view text);
// Why a whole number cannot be kept in a 32-bit column; none when it can.
std::optional<std::string> Int32Refusal(std::int64_t value);
// A refusal naming the field of a request: Campo "<field>": <reason>.
std::string FieldRefusal(std::string_view field, std::string_view reason);
// The text on one line: each line break, with the blanks around it, becomes
// "; " (a database's error comes in several lines; a log line is one).
std::string OneLine(std::string_view text);

}  // namespace orv

#pragma once
// Text is UTF-8 inside the program; the database and some peers speak single-byte
// code pages. These conversions happen at the edge.
#include <string>
#include <string_view>

namespace orv::text {

// UTF-8 to Windows-1252. A character the code page cannot hold, and any byte
// sequence that is not valid UTF-8, becomes '?'. The C1 controls U+0081,
// U+008D, U+008F, U+0090 and U+009D become the bytes of the same value, so
// every byte survives win1252ToUtf8 and back.
std::string utf8ToWin1252(std::string_view utf8);

// Windows-1252 to UTF-8. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
std::string win1252ToUtf8(std::string_view bytes);

// UTF-8 to ISO-8859-1 ('?' for what it cannot hold) and back.
std::string utf8ToLatin1(std::string_view utf8);
std::string latin1ToUtf8(std::string_view bytes);

// Number of characters (code points) in a UTF-8 text.
std::size_t utf8Length(std::string_view utf8);

// The first n characters of a UTF-8 text (never splits a character).
std::string utf8Left(std::string_view utf8, std::size_t n);

// True when every byte sequence is valid UTF-8.
bool isValidUtf8(std::string_view text);

// The code point that starts at utf8[pos] (pos < utf8.size()), moving pos past
// it; a byte that starts no valid sequence gives -1 and moves pos by one.
long nextCodePoint(std::string_view utf8, std::size_t& pos);

}  // namespace orv::text

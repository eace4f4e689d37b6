#pragma once
// JSON text in and out.
//
// Reading is strict JSON (RFC 8259, no comments, no trailing commas, nothing
// after the value), into the document model of json_value.h: repeated names
// and numbers as written are kept. JSON text is UTF-8: text that is not (a
// body sent in Windows-1252, "S\xE3o Jo\xE3o") is refused with a clear error
// rather than stored with its letters replaced. The writer turns such bytes,
// in strings made inside the program, into \uFFFD.
//
// Writing is compact and escapes more than JSON requires, so that the text is
// plain ASCII for every peer: inside strings backspace, tab, line feed, form
// feed and carriage return become \b \t \n \f \r; the quotation mark, "/" and
// the backslash get a backslash; every other character below 32 or above 127
// becomes \u and four upper-case hexadecimal digits (a pair of them, UTF-16
// surrogates, beyond U+FFFF). So "São/Paulo" is written "S\u00E3o\/Paulo".
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json_value.h"

namespace orv::json {

// Text that is not well-formed JSON. what() says where and why.
class ParseError : public std::runtime_error {
 public:
  ParseError(std::size_t offset, const std::string& reason);
  std::size_t offset() const { return offset_; }  // bytes read before the fault

 private:
  std::size_t offset_;
};

// Deepest nesting of arrays and objects that Parse accepts.
inline constexpr std::size_t kMaxDepth = 512;

// Throws ParseError.
Value Parse(std::string_view text);
// False on malformed text, leaving `out` alone; `error` gets ParseError's text.
bool TryParse(std::string_view text, Value& out, std::string* error = nullptr);

// For a list in which one element may be bad: the grammar is checked as
// Parse does, but bytes that are not UTF-8 are kept as they are inside names
// and strings, so the caller can set aside only the elements holding them
// (see HoldsOnlyUtf8).
bool TryParseKeepingBadText(std::string_view text, Value& out, std::string* error = nullptr);
// True when every name and string inside the value is valid UTF-8.
bool HoldsOnlyUtf8(const Value& value);

// Compact text.
std::string Write(const Value& value);
std::string Write(const Object& object);

// One member or element per line, no indentation.
std::string WriteFormatted(const Value& value);

// Appends `text` as a quoted, escaped JSON string. A byte that is not valid
// UTF-8 is written as \uFFFD.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace orv::json

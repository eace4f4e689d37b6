#pragma once
// Small text helpers of the domain layer's statement building.
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// The text without leading and trailing blanks and control characters.
std::string TrimText(std::string_view s);

// The text as an SQL string literal: in single quotes, each quote inside
// doubled. The one quoter of every statement the program writes.
std::string SqlQuoted(std::string_view text);

// Statement lines joined with line breaks, as the database receives them.
std::string JoinSqlLines(const std::vector<std::string>& lines);

// A name that may be pasted into a statement: a letter, then letters, digits,
// "_" or "$" (at most 63 characters).
bool IsPlainIdentifier(std::string_view name);

// The name itself; throws std::invalid_argument when it is not a plain
// identifier. For names the program pastes into statements (tables, fields,
// generators, parameters), never for values.
const std::string& CheckSqlName(const std::string& name);

// "A, B" style lists of names: each checked, the text returned unchanged.
const std::string& CheckSqlNameList(const std::string& names);

}  // namespace orv

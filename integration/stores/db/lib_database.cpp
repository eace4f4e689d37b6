/*
 * Turns dates into the quoted literals, or the word null, that go into SQL text; the text
 * overloads parse first and then hand over to the TDateTime ones.
 */
#include "db/lib_database.h"

#include "format_settings.h"
#include "sql_text.h"

namespace orv {
namespace {

TDateTime ReadDate(std::string_view text) {
  TDateTime value = 0;
  // Text that is no date becomes 0, so one d <= 0 test covers it too.
  return TryStrToDate(text, value) ? value : 0;
}

}  // namespace

std::string TOrvLibDatabase::ToDate(TDateTime Value) {
  return Value <= 0 ? std::string("null") : SqlQuoted(FormatDateTime("dd.mm.yyyy", Value));
}

std::string TOrvLibDatabase::ToDateTime(TDateTime Value) {
  return Value <= 0 ? std::string("null") : SqlQuoted(FormatDateTime("dd.mm.yyyy hh:nn:ss", Value));
}

std::string TOrvLibDatabase::ToDate(std::string_view Value) {
  const TDateTime d = ReadDate(Value);
  return d <= 0 ? std::string() : ToDate(d);
}

std::string TOrvLibDatabase::ToDateTime(std::string_view Value) {
  const TDateTime d = ReadDate(Value);
  return d <= 0 ? std::string() : ToDateTime(d);
}

}  // namespace orv

/*
 * Turns statement text with named parameters into the positional form the access layer takes, and
 * carries values between parameters, statements and rows. PrepareSqlText walks the text once,
 * writing "?" for input parameters and noting where plain literals land in its output;
 * liftLongLiterals then swaps oversized ones for further "?". PrepareStatement replays the
 * resulting inputs list in order, so text, inputs and literals of one prepared statement belong
 * together and must not be edited separately.
 */
#include "orv_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

std::size_t nameEnd(std::string_view s, std::size_t i) {
  while (i < s.size() && nameChar(s[i])) ++i;
  return i;
}

std::size_t skipBlanks(std::string_view s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// "{ into :A, :B }" at `open`: the names and the position after '}', or nothing.
bool parseIntoEscape(std::string_view s, std::size_t open, std::vector<std::string>& names, std::size_t& after) {
  std::size_t i = skipBlanks(s, open + 1);
  // The character after "into" must end the word, so "{ intox" is refused; at the end of the text
  // a blank stands in for it.
  if (!SameText(s.substr(i, 4), "into") || nameChar(i + 4 < s.size() ? s[i + 4] : ' ')) return false;
  i += 4;
  std::vector<std::string> found;
  for (;;) {
    i = skipBlanks(s, i);
    if (i >= s.size() || s[i] != ':') return false;
    const std::size_t e = nameEnd(s, i + 1);
    if (e == i + 1) return false;
    found.emplace_back(s.substr(i + 1, e - i - 1));
    i = skipBlanks(s, e);
    // After a comma the loop demands another ":Name", so "{ into :A, }" is refused.
    if (i < s.size() && s[i] == ',') { ++i; continue; }
    if (i < s.size() && s[i] == '}') break;
    return false;
  }
  names = std::move(found);
  after = i + 1;
  return true;
}

// A text literal of the prepared text: where it stands (quotes included),
// how many "?" come before it, and its value.
struct Literal {
  std::size_t begin, end;
  std::size_t inputsBefore;
  bool lifted = false;
};

std::string literalValue(std::string_view quoted) {
  std::string value;
  // Starts after the opening quote and stops before the closing one; a doubled quote is added once
  // and its twin skipped, so 'it''s' gives it's.
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    value += quoted[i];
    if (quoted[i] == '\'' && quoted[i + 1] == '\'') ++i;
  }
  return value;
}

// Takes out the literals the database would refuse, or enough of the largest
// ones for the statement to fit.
void liftLongLiterals(TOrvPreparedSql& out, std::vector<Literal>& literals) {
  std::size_t size = out.text.size();
  bool any = false;
  for (auto& l : literals) {
    // The length includes the quotes and counts doubled quotes twice: 65534 plain characters make
    // 65536 bytes and are taken out.
    if (l.end - l.begin > kMaxSqlLiteralBytes) {
      l.lifted = any = true;
      // One "?" replaces the whole literal, so a literal of 70000 bytes shortens the statement by
      // 69999.
      size -= l.end - l.begin - 1;
    }
  }
  if (size > kMaxSqlStatementBytes) {
    std::vector<Literal*> bySize;
    for (auto& l : literals)
      if (!l.lifted) bySize.push_back(&l);
    // Only pointers are sorted, largest first; the literals themselves stay in text order, which
    // the rebuilding below depends on.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [](const Literal* a, const Literal* b) { return a->end - a->begin > b->end - b->begin; });
    for (Literal* l : bySize) {
      // Stops as soon as the statement fits. If it still does not fit with every literal out, it
      // goes on at that size.
      if (size <= kMaxSqlStatementBytes || l->end - l->begin <= 1) break;
      l->lifted = any = true;
      size -= l->end - l->begin - 1;
    }
  }
  if (!any) return;
  std::string text;
  std::vector<std::string> inputs;
  std::size_t at = 0, input = 0;
  // Merges the new "?" into the existing ones by position. With inputs {A, C} and a lifted literal
  // that has one "?" before it, the result is {A, "", C}, the empty name marking the literal.
  for (const auto& l : literals) {
    if (!l.lifted) continue;
    while (input < l.inputsBefore) inputs.push_back(out.inputs[input++]);
    text.append(out.text, at, l.begin - at);
    text += '?';
    inputs.emplace_back();
    out.literals.push_back(literalValue(std::string_view(out.text).substr(l.begin, l.end - l.begin)));
    at = l.end;
  }
  text.append(out.text, at);
  while (input < out.inputs.size()) inputs.push_back(out.inputs[input++]);
  out.text = std::move(text);
  out.inputs = std::move(inputs);
}

}  // namespace

std::int64_t TOrvParam::AsLargeInt() const {
  switch (kind_) {
    case Kind::Integer: case Kind::Boolean: return int_;
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    case Kind::Float: case Kind::DateTime: return static_cast<std::int64_t>(std::llround(float_));
    // Text that does not start with a number, or is out of range, makes std::stoll throw.
    case Kind::Text: return std::stoll(text_);
    default: return 0;
  }
}

double TOrvParam::AsFloat() const {
  switch (kind_) {
    case Kind::Integer: case Kind::Boolean: return static_cast<double>(int_);
    case Kind::Float: case Kind::DateTime: return float_;
    case Kind::Text: return std::stod(text_);
    default: return 0;
  }
}

std::string TOrvParam::AsString() const {
  switch (kind_) {
    case Kind::Integer: return std::to_string(int_);
    case Kind::Boolean: return int_ ? "True" : "False";
    // std::to_string writes six decimals, so 1.5 becomes "1.500000"; a date comes out as its
    // number, not as a formatted date.
    case Kind::Float: case Kind::DateTime: return std::to_string(float_);
    case Kind::Text: case Kind::Blob: return text_;
    default: return {};
  }
}

void TOrvParam::BindTo(fb::Statement& st, std::size_t index) const {
  // kind_ alone decides which member is read. Clear leaves the old value in place, so nothing may
  // read the value members without looking at kind_ first.
  switch (kind_) {
    case Kind::Null: st.setNull(index); break;
    case Kind::Integer: st.setInt(index, int_); break;
    case Kind::Float: st.setDouble(index, float_); break;
    case Kind::Text: st.setString(index, text_); break;
    case Kind::Blob: st.setBytes(index, text_); break;
    case Kind::DateTime: st.setDateTime(index, float_); break;
    case Kind::Boolean: st.setBool(index, int_ != 0); break;
  }
}

void TOrvParam::LoadFrom(const fb::Row& row, std::size_t index) {
  if (row.isNull(index)) return Clear();
  const auto& f = row.field(index);
  switch (f.type) {
    case fb::SqlType::SmallInt: case fb::SqlType::Integer: case fb::SqlType::BigInt:
      // A scaled column holds a decimal number in an integer type, so it is read as a double to
      // keep its fraction.
      if (f.scale == 0) return SetAsLargeInt(row.getInt64(index));
      return SetAsFloat(row.getDouble(index));
    case fb::SqlType::Float: case fb::SqlType::Double: return SetAsFloat(row.getDouble(index));
    case fb::SqlType::Timestamp: case fb::SqlType::Date: case fb::SqlType::Time:
      return SetAsDateTime(row.getDateTime(index));
    case fb::SqlType::Boolean: return SetAsBoolean(row.getBool(index));
    case fb::SqlType::Blob:
      if (f.subType != 1) return SetAsBlob(row.getBytes(index));
      return SetAsString(row.getString(index));
    default: return SetAsString(row.getString(index));
  }
}

TOrvParam& TOrvParams::Add(const std::string& name, TOrvParamType type) {
  CheckSqlName(name);
  // Each parameter is allocated on its own, so the returned reference stays valid when the vector
  // grows, until Clear. Duplicates are not refused; FindParam returns the first one added.
  items_.push_back(std::make_unique<TOrvParam>(name, type));
  return *items_.back();
}

TOrvParam* TOrvParams::FindParam(std::string_view name) {
  for (auto& p : items_) {
    if (SameText(p->Name(), name)) return p.get();
  }
  return nullptr;
}

const TOrvParam* TOrvParams::FindParam(std::string_view name) const {
  // Shares the one lookup loop; the non-const version changes nothing, so the cast does no harm.
  return const_cast<TOrvParams*>(this)->FindParam(name);
}

TOrvParam& TOrvParams::ParamByName(std::string_view name) {
  if (auto* p = FindParam(name)) return *p;
  throw std::out_of_range("parameter \"" + std::string(name) + "\" not found");
}

// Quotes and comments are recognised first and copied whole, which keeps a ":Name" or brace inside
// them from being replaced.
TOrvPreparedSql PrepareSqlText(std::string_view s, const TOrvParams& params) {
  TOrvPreparedSql out;
  std::string& text = out.text;
  std::vector<Literal> literals;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '\'' || c == '"') {  // literal or quoted name, quotes doubled inside
      std::size_t e = i + 1;
      bool closed = false;
      for (;;) {
        e = s.find(c, e);
        if (e == std::string_view::npos) { e = s.size(); break; }
        // A doubled quote does not end the literal, so the search resumes after the pair.
        if (e + 1 < s.size() && s[e + 1] == c) { e += 2; continue; }
        ++e;
        closed = true;
        break;
      }
      // a plain literal only: not one after an introducer or prefix (_WIN1252'..', X'..', Q'..')
      const bool plain = c == '\'' && closed && (i == 0 || !nameChar(s[i - 1]));
      // Positions refer to the output text, not to the source, because earlier replacements have
      // already shifted it.
      if (plain) literals.push_back({text.size(), text.size() + (e - i), out.inputs.size()});
      text.append(s.substr(i, e - i));
      i = e;
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      // The line break itself is left for the next round; a comment on the last line runs to the
      // end of the text.
      const std::size_t e = std::min(s.find('\n', i), s.size());
      text.append(s.substr(i, e - i));
      i = e;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const std::size_t close = s.find("*/", i + 2);
      const std::size_t e = close == std::string_view::npos ? s.size() : close + 2;
      text.append(s.substr(i, e - i));
      i = e;
    } else if (c == '{') {
      std::size_t after = 0;
      if (parseIntoEscape(s, i, out.outputs, after)) {
        i = after;
      } else {
        text += c;
        ++i;
      }
    } else if (c == ':' && i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
      const std::size_t e = nameEnd(s, i + 1);
      const std::string_view name = s.substr(i + 1, e - i - 1);
      const TOrvParam* p = params.FindParam(name);
      // A repeated name gets its own "?" each time: "a = :X or b = :x" becomes "a = ? or b = ?"
      // with inputs {X, X}.
      if (p && p->ParamType() == TOrvParamType::ptInput) {
        text += '?';
        out.inputs.emplace_back(p->Name());
      } else {
        text.append(s.substr(i, e - i));
      }
      i = e;
    } else {
      text += c;
      ++i;
    }
  }
  // Must come last, as it relies on the finished text and the complete inputs list.
  liftLongLiterals(out, literals);
  return out;
}

std::unique_ptr<fb::Statement> PrepareStatement(fb::Transaction& tx, const TOrvPreparedSql& sql, const TOrvParams& params) {
  auto st = std::make_unique<fb::Statement>(tx, sql.text);
  std::size_t literal = 0;
  for (std::size_t i = 0; i < sql.inputs.size(); ++i) {
    // A parameter found in the text has at least one letter, so an empty name can only mean a
    // lifted literal; these are used up in the order they were taken out. The list passed here
    // must still hold every other name.
    if (sql.inputs[i].empty()) st->setString(i, sql.literals.at(literal++));
    else params.FindParam(sql.inputs[i])->BindTo(*st, i);
  }
  return st;
}

}  // namespace orv

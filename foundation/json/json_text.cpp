/*
 * Turns JSON text into a Value tree and a Value tree back into text. For reading, Boost's parser
 * sends events to a builder that keeps a stack of the containers still open and hangs each
 * finished value on the innermost one. Strict parsing checks the encoding of the whole text before
 * the grammar, while the tolerant variant leaves that check to a later walk over the tree. For
 * writing, mutually recursive functions append to one shared string, and names and strings go
 * through the same escaping routine.
 */
#include "json_text.h"

#include <boost/json/basic_parser_impl.hpp>

#include <utility>
#include <vector>

#include "codepage.h"

namespace orv::json {
namespace {

using boost::json::error_code;
using boost::json::string_view;

// Builds our document model from Boost.JSON's event parser: Boost checks the
// grammar and decodes escapes; we keep repeated names and each number's text.
class DomBuilder {
 public:
  // Boost.JSON requires these four limits of a handler; the largest size_t amounts to no limit, so
  // only the nesting depth is bounded.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  Value TakeResult() { return std::move(root_); }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  bool on_object_begin(error_code&) {
    // The pending name moves into the new frame, because the members inside will use key_ for
    // their own names.
    open_.push_back(Open{Value(Object{}), std::exchange(key_, {})});
    return true;
  }
  bool on_object_end(std::size_t, error_code&) { return Close(); }
  bool on_array_begin(error_code&) {
    open_.push_back(Open{Value(Array{}), std::exchange(key_, {})});
    return true;
  }
  bool on_array_end(std::size_t, error_code&) { return Close(); }
  bool on_key_part(string_view s, std::size_t, error_code&) {
    key_.append(s.data(), s.size());
    return true;
  }
  // The last piece of a name is appended like the others; ec_ only fills a parameter that
  // on_key_part ignores. The name then waits in key_ until its value is complete.
  bool on_key(string_view s, std::size_t, error_code&) { return on_key_part(s, 0, ec_); }
  bool on_string_part(string_view s, std::size_t, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, std::size_t, error_code&) {
    text_.append(s.data(), s.size());
    // The exchange leaves text_ empty, which the next string or number relies on, as pieces are
    // only ever appended.
    return Put(Value(std::exchange(text_, {})));
  }
  bool on_number_part(string_view s, error_code&) {
    text_.append(s.data(), s.size());
    return true;
  }
  // The converted number is ignored in all three callbacks and the source text kept, so "1.50" is
  // not reduced to 1.5.
  bool on_int64(std::int64_t, string_view s, error_code&) { return Number(s); }
  bool on_uint64(std::uint64_t, string_view s, error_code&) { return Number(s); }
  bool on_double(double, string_view s, error_code&) { return Number(s); }
  bool on_bool(bool b, error_code&) { return Put(Value(b)); }
  bool on_null(error_code&) { return Put(Value()); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

 private:
  struct Open {
    Value container;
    std::string key;  // its name in the enclosing object
  };

  bool Number(string_view s) {
    text_.append(s.data(), s.size());
    return Put(Value::Number(std::exchange(text_, {})));
  }

  // Places a finished value: as the root when nothing is open, at the end of an open array, or
  // under the pending name in an open object. Taking key_ by exchange empties it for the next
  // member.
  bool Put(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
    } else if (Array* a = open_.back().container.IfArray()) {
      a->push_back(std::move(v));
    } else {
      open_.back().container.AsObject().Add(std::exchange(key_, {}), std::move(v));
    }
    return true;
  }

  // The frame is popped before Put, so that the container lands in its parent and not in itself,
  // and its name is restored first. In {"a":{"b":1}} the inner object's frame holds "a" while "b"
  // is used for 1; closing it brings "a" back for the outer object.
  bool Close() {
    Open done = std::move(open_.back());
    open_.pop_back();
    key_ = std::move(done.key);
    return Put(std::move(done.container));
  }

  std::vector<Open> open_;
  std::string key_;
  std::string text_;
  Value root_;
  error_code ec_;
};

boost::json::parse_options ParseOptions(bool allowInvalidUtf8 = false) {
  boost::json::parse_options opt;
  opt.max_depth = kMaxDepth;
  opt.allow_invalid_utf8 = allowInvalidUtf8;
  return opt;
}

Value ParseGrammar(std::string_view text, bool allowInvalidUtf8) {
  boost::json::basic_parser<DomBuilder> parser(ParseOptions(allowInvalidUtf8));
  error_code ec;
  // The first argument says that no more input follows, so a text cut off in the middle is an
  // error and not a pause.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (ec) throw ParseError(used, ec.message());
  // the parser stops at the end of the value; anything after it is an error
  if (used != text.size()) throw ParseError(used, "extra data after the JSON value");
  return parser.handler().TakeResult();
}

bool IsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();)
    if (text::nextCodePoint(text, pos) < 0) return false;
  return true;
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendU(std::string& out, unsigned unit) {
  const char esc[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                       kHex[unit & 0xF]};
  out.append(esc, 6);
}

// True for the characters written as they are.
bool Plain(unsigned char c) { return c >= 32 && c <= 127 && c != '"' && c != '\\' && c != '/'; }

void WriteValue(std::string& out, const Value& v, bool lines);

void WriteArray(std::string& out, const Array& a, bool lines) {
  if (a.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  // Line breaks go just inside the brackets and after each comma, so [1,2] takes four lines; an
  // empty container returned above stays on one.
  if (lines) out += '\n';
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i > 0) out += lines ? ",\n" : ",";
    WriteValue(out, a[i], lines);
  }
  if (lines) out += '\n';
  out += ']';
}

void WriteObject(std::string& out, const Object& o, bool lines) {
  if (o.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  if (lines) out += '\n';
  bool first = true;
  for (const Member& m : o) {
    if (!first) out += lines ? ",\n" : ",";
    first = false;
    AppendQuoted(out, m.name);
    out += lines ? ": " : ":";
    WriteValue(out, m.value, lines);
  }
  if (lines) out += '\n';
  out += '}';
}

void WriteValue(std::string& out, const Value& v, bool lines) {
  switch (v.kind()) {
    case Kind::String: AppendQuoted(out, v.AsString()); break;
    case Kind::Array: WriteArray(out, v.AsArray(), lines); break;
    case Kind::Object: WriteObject(out, v.AsObject(), lines); break;
    // Null, booleans and numbers go out as their plain text, a number exactly as it is stored.
    default: out += v.Text(); break;
  }
}

}  // namespace

ParseError::ParseError(std::size_t offset, const std::string& reason)
    : std::runtime_error("invalid JSON at offset " + std::to_string(offset) + ": " + reason), offset_(offset) {}

Value Parse(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Kept because nextCodePoint moves pos, and the error must name the byte where the bad
    // sequence starts. Bad encoding is reported even when a grammar error comes earlier in the
    // text.
    const std::size_t at = pos;
    if (text::nextCodePoint(text, pos) < 0) throw ParseError(at, "the text is not valid UTF-8");
  }
  return ParseGrammar(text, false);
}

bool TryParseKeepingBadText(std::string_view text, Value& out, std::string* error) {
  try {
    // The assignment happens only after parsing succeeded, so a ParseError leaves out as it was.
    // Other exceptions pass through to the caller.
    out = ParseGrammar(text, true);
    return true;
  } catch (const ParseError& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool HoldsOnlyUtf8(const Value& value) {
  switch (value.kind()) {
    case Kind::String: return IsUtf8(value.AsString());
    case Kind::Array:
      for (const Value& e : value.AsArray())
        if (!HoldsOnlyUtf8(e)) return false;
      return true;
    case Kind::Object:
      // Names are checked as well as values, since the tolerant parse keeps bad bytes in both.
      for (const Member& m : value.AsObject())
        if (!IsUtf8(m.name) || !HoldsOnlyUtf8(m.value)) return false;
      return true;
    default: return true;
  }
}

bool TryParse(std::string_view text, Value& out, std::string* error) {
  try {
    out = Parse(text);
    return true;
  } catch (const ParseError& e) {
    if (error) *error = e.what();
    return false;
  }
}

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Characters that need no escape are copied as one run; the loop then handles the single
    // character that stopped it.
    std::size_t run = i;
    while (run < s.size() && Plain(static_cast<unsigned char>(s[run]))) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default: AppendU(out, c); break;
      }
      continue;
    }
    // This call moves i past what it read. The loop depends on that for bad bytes too, or it would
    // never end.
    const long cp = text::nextCodePoint(s, i);
    if (cp < 0) {
      AppendU(out, 0xFFFD);
    } else if (cp < 0x10000) {
      AppendU(out, static_cast<unsigned>(cp));
    } else {
      const unsigned v = static_cast<unsigned>(cp) - 0x10000;
      AppendU(out, 0xD800 + (v >> 10));
      AppendU(out, 0xDC00 + (v & 0x3FF));
    }
  }
  out += '"';
}

std::string Write(const Value& value) {
  std::string out;
  WriteValue(out, value, false);
  return out;
}

std::string Write(const Object& object) {
  // Writing the object directly avoids wrapping it in a Value, which would copy the whole tree.
  std::string out;
  WriteObject(out, object, false);
  return out;
}

std::string WriteFormatted(const Value& value) {
  std::string out;
  WriteValue(out, value, true);
  return out;
}

}  // namespace orv::json

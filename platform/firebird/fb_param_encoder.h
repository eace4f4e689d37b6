#pragma once
// Bound parameter values and how each goes into a statement's input message,
// for the layer's own sources. First the wire type is chosen from the value
// and the parameter the server described (text the server converts itself,
// a typed value for an untyped parameter); then one small encoder per wire
// type writes the value.
#include <ibase.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "fb_connection.h"

namespace orv::fb::encoder {

struct Null {};
struct Decimal {
  std::string text;  // "-12.34"
};
struct Text {
  std::string utf8;
};
struct Bytes {
  std::string bytes;
};
struct DateTime {
  double days;  // since 30/12/1899
};
using Value = std::variant<Null, std::int64_t, double, Decimal, Text, Bytes, DateTime, bool>;

// What a value is sent as.
struct Wire {
  unsigned type = SQL_NULL;
  unsigned length = 0;
  int scale = 0;
  int subType = 0;
  unsigned charSet = 0;
  std::string text;  // VARYING and BLOB values, in the connection's character set
};

// UTF-8 text in the connection's character set.
using ToDb = std::function<std::string(std::string_view)>;
// Stores bytes as a new BLOB and gives its id.
using BlobWriter = std::function<ISC_QUAD(const std::string&)>;

// The wire of parameter `index` holding `value`. Throws FbError for a text
// longer than a VARCHAR message field holds.
Wire wireFor(const FieldInfo& param, const Value& value, const ToDb& toDb, std::size_t index);

// Writes a value that is not null at `at`, as its wire says. Throws FbError
// for a value the wire type cannot hold.
void encode(const Wire& wire, const Value& value, unsigned char* at, const BlobWriter& writeBlob, std::size_t index);

}  // namespace orv::fb::encoder

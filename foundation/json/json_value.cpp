/*
 * Implements the JSON tree: ordered member lists for objects, and checked access to a value's
 * variant. Numbers are stored as text whichever way they are made, so comparing and writing them
 * work on that text. Typed getters test the kind first and report a mismatch through one shared
 * helper.
 */
#include "json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orv::json {

// Scans from the front, so the cost grows with the number of members. The pointer is good only
// until members are added or removed.
const Value* Object::Find(std::string_view name) const {
  for (const Member& m : members_)
    if (m.name == name) return &m.value;
  return nullptr;
}

Value* Object::Find(std::string_view name) {
  return const_cast<Value*>(static_cast<const Object*>(this)->Find(name));
}

Object& Object::Add(std::string name, Value value) {
  members_.push_back(Member{std::move(name), std::move(value)});
  return *this;
}

std::size_t Object::Remove(std::string_view name) {
  // The members that stay keep their order.
  return std::erase_if(members_, [name](const Member& m) { return m.name == name; });
}

std::size_t Object::size() const { return members_.size(); }
bool Object::empty() const { return members_.empty(); }
void Object::clear() { members_.clear(); }
void Object::reserve(std::size_t n) { members_.reserve(n); }
Object::iterator Object::begin() { return members_.begin(); }
Object::iterator Object::end() { return members_.end(); }
Object::const_iterator Object::begin() const { return members_.begin(); }
Object::const_iterator Object::end() const { return members_.end(); }
// Order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal.
bool Object::operator==(const Object& other) const { return members_ == other.members_; }

bool Member::operator==(const Member& other) const { return name == other.name && value == other.value; }

Value::Value(double d) {
  // Returning early leaves the variant in its first alternative, which is null.
  if (!std::isfinite(d)) return;
  // The shortest text that reads back as the same double: fewer digits can
  // round past it (1.7976931348623157e308 written with 15 would overflow).
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  // to_chars writes no terminating zero, so r.ptr marks the end. A double 2.0 becomes "2" and
  // equals Value(2), while a parsed "2.0" does not.
  v_ = NumberValue{std::string(buf, r.ptr)};
}

Value Value::Number(std::string text) {
  Value v;
  // Set through the variant, because the constructor taking a std::string would make a JSON string
  // of it.
  v.v_ = NumberValue{std::move(text)};
  return v;
}

Value::NumberValue Value::IntegerText(std::int64_t n) { return NumberValue{std::to_string(n)}; }
Value::NumberValue Value::IntegerText(std::uint64_t n) { return NumberValue{std::to_string(n)}; }

namespace {

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "a boolean";
    case Kind::Number: return "a number";
    case Kind::String: return "a string";
    case Kind::Array: return "an array";
    case Kind::Object: return "an object";
  }
  return "?";
}

[[noreturn]] void Mismatch(Kind have, Kind want) {
  throw TypeError(std::string("JSON value is ") + KindName(have) + ", not " + KindName(want));
}

}  // namespace

bool Value::AsBool() const {
  // Testing first makes a wrong kind raise TypeError with both kinds named, such as "JSON value is
  // an array, not an object", where std::get would throw its own exception.
  if (!IsBool()) Mismatch(kind(), Kind::Bool);
  return std::get<bool>(v_);
}

const std::string& Value::AsString() const {
  if (!IsString()) Mismatch(kind(), Kind::String);
  return std::get<std::string>(v_);
}

const std::string& Value::NumberText() const {
  if (!IsNumber()) Mismatch(kind(), Kind::Number);
  return std::get<NumberValue>(v_).text;
}

const Array& Value::AsArray() const {
  if (!IsArray()) Mismatch(kind(), Kind::Array);
  return std::get<Array>(v_);
}

// Reuses the const version and its check; the cast is sound because this object is not const here.
Array& Value::AsArray() { return const_cast<Array&>(static_cast<const Value*>(this)->AsArray()); }

const Object& Value::AsObject() const {
  if (!IsObject()) Mismatch(kind(), Kind::Object);
  return std::get<Object>(v_);
}

Object& Value::AsObject() { return const_cast<Object&>(static_cast<const Value*>(this)->AsObject()); }

std::string_view Value::Text() const {
  switch (kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return std::get<bool>(v_) ? "true" : "false";
    // For numbers and strings the view points into this value, so it must not outlive the value or
    // a change to it.
    case Kind::Number: return std::get<NumberValue>(v_).text;
    case Kind::String: return std::get<std::string>(v_);
    case Kind::Array:
    case Kind::Object: break;
  }
  return {};
}

// Both kind and content must match: the number 2 differs from the string "2", and the number texts
// "2.0" and "2" differ too.
bool Value::operator==(const Value& other) const { return v_ == other.v_; }

}  // namespace orv::json

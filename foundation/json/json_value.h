#pragma once
// The JSON document model of the system: null, true and false, numbers,
// strings, arrays and objects, held as plain values (copying copies the tree).
//
// It keeps what a peer sent as the peer sent it, which common libraries do not:
// - an object may hold the same name more than once; members stay in the order
//   they were added or read, and a lookup finds the first;
// - a number keeps the text it was written with ("1.50" stays "1.50", 2.0 is
//   not 2), so reading it as text or as an integer sees exactly that text.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::json {

// A value used as a kind it is not (an array taken as an object, ...).
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Kind { Null, Bool, Number, String, Array, Object };

class Value;
struct Member;
using Array = std::vector<Value>;

class Object {
 public:
  using iterator = std::vector<Member>::iterator;
  using const_iterator = std::vector<Member>::const_iterator;

  // The first member with exactly that name (letter case significant), or nullptr.
  const Value* Find(std::string_view name) const;
  Value* Find(std::string_view name);
  // Appends a member, also when the name is already there.
  Object& Add(std::string name, Value value);
  // Removes every member with that name; returns how many went.
  std::size_t Remove(std::string_view name);

  std::size_t size() const;
  bool empty() const;
  void clear();
  void reserve(std::size_t n);
  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;

  bool operator==(const Object& other) const;

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  // Defined after Member: constructing the variant needs every member type
  // complete, Object's Member included.
  Value() noexcept;  // null
  Value(std::nullptr_t) noexcept;
  Value(bool b);
  Value(const char* s);
  Value(std::string s);
  Value(std::string_view s);
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Value(T n);
  // The shortest text that reads back as the same double, decimal point
  // "."; NaN and the infinities, which JSON cannot write, give null.
  Value(double d);
  Value(Array a);
  Value(Object o);

  // A number exactly as written; the text is not checked.
  static Value Number(std::string text);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsBool() const { return kind() == Kind::Bool; }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsString() const { return kind() == Kind::String; }
  bool IsArray() const { return kind() == Kind::Array; }
  bool IsObject() const { return kind() == Kind::Object; }

  // These throw TypeError when the value is of another kind.
  bool AsBool() const;
  const std::string& AsString() const;
  const std::string& NumberText() const;
  const Array& AsArray() const;
  Array& AsArray();
  const Object& AsObject() const;
  Object& AsObject();

  // nullptr when the value is of another kind.
  const Array* IfArray() const { return std::get_if<Array>(&v_); }
  Array* IfArray() { return std::get_if<Array>(&v_); }
  const Object* IfObject() const { return std::get_if<Object>(&v_); }
  Object* IfObject() { return std::get_if<Object>(&v_); }

  // The value as plain text: a string's content, a number as written, "true"
  // or "false", "null"; empty for arrays and objects.
  std::string_view Text() const;

  bool operator==(const Value& other) const;

 private:
  struct NumberValue {
    std::string text;
    bool operator==(const NumberValue&) const = default;
  };
  static NumberValue IntegerText(std::int64_t n);
  static NumberValue IntegerText(std::uint64_t n);
  template <std::integral T>
  static NumberValue IntegerText(T n) {
    if constexpr (std::is_signed_v<T>) return IntegerText(static_cast<std::int64_t>(n));
    else return IntegerText(static_cast<std::uint64_t>(n));
  }

  // Order matches Kind.
  std::variant<std::monostate, bool, NumberValue, std::string, Array, Object> v_;
};

struct Member {
  std::string name;
  Value value;
  bool operator==(const Member& other) const;
};

inline Value::Value() noexcept = default;
inline Value::Value(std::nullptr_t) noexcept {}
inline Value::Value(bool b) : v_(b) {}
inline Value::Value(const char* s) : v_(std::string(s)) {}
inline Value::Value(std::string s) : v_(std::move(s)) {}
inline Value::Value(std::string_view s) : v_(std::string(s)) {}
template <std::integral T>
  requires(!std::same_as<T, bool>)
inline Value::Value(T n) : v_(IntegerText(n)) {}
inline Value::Value(Array a) : v_(std::move(a)) {}
inline Value::Value(Object o) : v_(std::move(o)) {}

}  // namespace orv::json

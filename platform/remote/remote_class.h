#pragma once
// What a class publishes to remote callers: its name, how to make an instance
// and its method table. There is no run-time type information to walk, so each
// class states its table once, next to the class:
//
//   const remote::ClassInfo& TMyClass::RemoteClass() {
//     static const auto info = remote::ClassInfo::Of<TMyClass>("TMyClass", {
//         remote::Method("SetCodigo", &TMyClass::SetCodigo),
//         remote::Method("GetNome", &TMyClass::GetNome)});
//     return info;
//   }
//
// Method() reads the argument and result kinds from the member function's
// C++ types (ValueTraits below); a type without traits does not compile.
// Generated classes (the table classes) build their MethodInfo lists from
// their own descriptions instead.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "remote_value.h"

namespace orv::remote {

// How long an instance of a bound class lives.
enum class LifeCycle : std::uint8_t {
  Server,      // one instance while the server runs; its calls run one at a time
  Session,     // one per client session, freed with it; the session's calls of such classes run one at a time
  Invocation,  // a new instance for every call
};

std::string_view LifeCycleName(LifeCycle lifeCycle);  // "Server", "Session", "Invocation"
// The life cycle of that name (letter case ignored), or none.
std::optional<LifeCycle> ParseLifeCycle(std::string_view name);

using Instance = std::shared_ptr<void>;

struct MethodInfo {
  std::string name;
  std::vector<Kind> arguments;
  Kind result = Kind::None;
  // Runs the method on an instance of its class. The arguments hold exactly the
  // declared kinds; the result must hold the result kind.
  std::function<Value(void* instance, std::vector<Value>& arguments)> invoke;
  // Which C++ class invoke expects (set by Method(); checked by ClassInfo::Of).
  const void* classTag = nullptr;
};

class ClassInfo {
 public:
  // Method names must differ also when letter case is ignored (callers may
  // write them in any case); throws std::invalid_argument otherwise.
  ClassInfo(std::string name, std::function<Instance()> create, std::vector<MethodInfo> methods);

  // A class made with its default constructor, whose methods were all made by Method() for it.
  template <class T>
  static ClassInfo Of(std::string name, std::vector<MethodInfo> methods);

  const std::string& Name() const { return name_; }
  const std::vector<MethodInfo>& Methods() const { return methods_; }
  // The method of that name, letter case ignored; nullptr when there is none.
  const MethodInfo* FindMethod(std::string_view name) const;
  Instance Create() const { return create_(); }

 private:
  std::string name_;
  std::function<Instance()> create_;
  std::vector<MethodInfo> methods_;
  std::unordered_map<std::string, std::size_t> byLowerName_;
};

// ---------------------------------------------------------------------------
// Kinds of C++ types. Specialise ValueTraits for a further result type (for
// example a database reader read whole into a Table) in the code that owns it.

template <class T>
struct ValueTraits;

template <>
struct ValueTraits<bool> {
  static constexpr Kind kind = Kind::Boolean;
  static bool From(Value& v) { return std::get<bool>(v); }
  static Value To(bool v) { return v; }
};

template <>
struct ValueTraits<std::int16_t> {
  static constexpr Kind kind = Kind::SmallInt;
  static std::int16_t From(Value& v) { return std::get<std::int16_t>(v); }
  static Value To(std::int16_t v) { return v; }
};

template <>
struct ValueTraits<std::int32_t> {
  static constexpr Kind kind = Kind::Integer;
  static std::int32_t From(Value& v) { return std::get<std::int32_t>(v); }
  static Value To(std::int32_t v) { return v; }
};

template <>
struct ValueTraits<std::int64_t> {
  static constexpr Kind kind = Kind::Int64;
  static std::int64_t From(Value& v) { return std::get<std::int64_t>(v); }
  static Value To(std::int64_t v) { return v; }
};

template <>
struct ValueTraits<double> {
  static constexpr Kind kind = Kind::Double;
  static double From(Value& v) { return std::get<double>(v); }
  static Value To(double v) { return v; }
};

template <>
struct ValueTraits<float> {
  static constexpr Kind kind = Kind::Double;
  static float From(Value& v) { return ToSingle(std::get<double>(v)); }
  static Value To(float v) { return static_cast<double>(v); }
};

template <>
struct ValueTraits<std::string> {
  static constexpr Kind kind = Kind::String;
  static std::string From(Value& v) { return std::move(std::get<std::string>(v)); }
  static Value To(std::string v) { return v; }
};

// Valid while the call runs.
template <>
struct ValueTraits<std::string_view> {
  static constexpr Kind kind = Kind::String;
  static std::string_view From(Value& v) { return std::get<std::string>(v); }
  static Value To(std::string_view v) { return std::string(v); }
};

template <>
struct ValueTraits<DateTime> {
  static constexpr Kind kind = Kind::DateTime;
  static DateTime From(Value& v) { return std::get<DateTime>(v); }
  static Value To(DateTime v) { return v; }
};

template <>
struct ValueTraits<Stream> {
  static constexpr Kind kind = Kind::Stream;
  static Stream From(Value& v) { return std::move(std::get<Stream>(v)); }
  static Value To(Stream v) { return v; }
};

template <>
struct ValueTraits<boost::json::object> {
  static constexpr Kind kind = Kind::JsonObject;
  static boost::json::object From(Value& v) { return std::move(std::get<boost::json::value>(v).as_object()); }
  static Value To(boost::json::object v) { return boost::json::value(std::move(v)); }
};

template <>
struct ValueTraits<boost::json::array> {
  static constexpr Kind kind = Kind::JsonArray;
  static boost::json::array From(Value& v) { return std::move(std::get<boost::json::value>(v).as_array()); }
  static Value To(boost::json::array v) { return boost::json::value(std::move(v)); }
};

template <>
struct ValueTraits<boost::json::value> {
  static constexpr Kind kind = Kind::JsonValue;
  static boost::json::value From(Value& v) { return std::move(std::get<boost::json::value>(v)); }
  static Value To(boost::json::value v) { return v; }
};

// Result only.
template <>
struct ValueTraits<Table> {
  static constexpr Kind kind = Kind::Table;
  static Value To(Table v) { return v; }
};

// Result only: the rows are read as the answer is written.
template <>
struct ValueTraits<TableStream> {
  static constexpr Kind kind = Kind::Table;
  static Value To(TableStream v) { return v; }
};

// ---------------------------------------------------------------------------
// Method tables

namespace detail {

template <class T>
const void* ClassTag() {
  static const char tag = 0;
  return &tag;
}

template <class T, class R, class Fn, class... A, std::size_t... I>
Value Invoke(void* self, Fn fn, std::vector<Value>& args, std::index_sequence<I...>) {
  T& obj = *static_cast<T*>(self);
  if constexpr (std::is_void_v<R>) {
    (obj.*fn)(ValueTraits<std::remove_cvref_t<A>>::From(args[I])...);
    return {};
  } else {
    return ValueTraits<std::remove_cvref_t<R>>::To((obj.*fn)(ValueTraits<std::remove_cvref_t<A>>::From(args[I])...));
  }
}

template <class T, class R, class Fn, class... A>
MethodInfo Make(std::string name, Fn fn) {
  MethodInfo m;
  m.name = std::move(name);
  m.arguments = {ValueTraits<std::remove_cvref_t<A>>::kind...};
  if constexpr (!std::is_void_v<R>) m.result = ValueTraits<std::remove_cvref_t<R>>::kind;
  m.invoke = [fn](void* self, std::vector<Value>& args) {
    return Invoke<T, R, Fn, A...>(self, fn, args, std::index_sequence_for<A...>{});
  };
  m.classTag = ClassTag<T>();
  return m;
}

}  // namespace detail

// A method of class T (by default the class that declares the member; name the
// derived class for a member it inherits: Method<TMine>("GetMensagem", &TBase::GetMensagem)).
template <class T = void, class C, class R, class... A>
MethodInfo Method(std::string name, R (C::*fn)(A...)) {
  using Target = std::conditional_t<std::is_void_v<T>, C, T>;
  static_assert(std::is_base_of_v<C, Target>);
  return detail::Make<Target, R, decltype(fn), A...>(std::move(name), fn);
}

template <class T = void, class C, class R, class... A>
MethodInfo Method(std::string name, R (C::*fn)(A...) const) {
  using Target = std::conditional_t<std::is_void_v<T>, C, T>;
  static_assert(std::is_base_of_v<C, Target>);
  return detail::Make<Target, R, decltype(fn), A...>(std::move(name), fn);
}

template <class T>
ClassInfo ClassInfo::Of(std::string name, std::vector<MethodInfo> methods) {
  for (const auto& m : methods) {
    if (m.classTag != detail::ClassTag<T>()) {
      throw std::invalid_argument("method " + m.name + " of " + name + " is bound for another class");
    }
  }
  return ClassInfo(std::move(name), [] { return Instance(std::make_shared<T>()); }, std::move(methods));
}

}  // namespace orv::remote

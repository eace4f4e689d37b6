#pragma once
// Reading Tray's answers: a missing member reads as empty or 0, and the
// store's lists wrap each element in an object of its own name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/factory_integration_base.h"
#include "base/store_json_read.h"
#include "format_settings.h"
#include "json_value.h"
#include "sql_text.h"
#include "url.h"

namespace orv::tray {

inline constexpr char kCR = '\r';

inline const json::Value* Member(const json::Object& o, std::string_view name) { return o.Find(name); }

inline const json::Object* Obj(const json::Object& o, std::string_view name) {
  const json::Value* v = Member(o, name);
  return v ? v->IfObject() : nullptr;
}

inline const json::Array* Arr(const json::Object& o, std::string_view name) {
  const json::Value* v = Member(o, name);
  return v ? v->IfArray() : nullptr;
}

inline std::string Str(const json::Object* o, std::string_view name) {
  if (!o) return {};
  const json::Value* v = Member(*o, name);
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return {};
  return std::string(v->Text());
}

inline std::string Str(const json::Object& o, std::string_view name) { return Str(&o, name); }

inline double Num(const json::Object& o, std::string_view name) {
  return TOrvFactoryIntegrationBase::ParseDecimal(TrimText(Str(o, name)));
}

inline std::int64_t Int64(const json::Object& o, std::string_view name) {
  std::int64_t n = 0;
  return TryStrToInt64(TrimText(Str(o, name)), n) ? n : 0;
}

// The object held in member `name` of each element of an array ("Orders":
// [{"Order": {...}}, ...]).
inline std::vector<const json::Object*> Wrapped(const json::Object* o, std::string_view array, std::string_view name) {
  std::vector<const json::Object*> out;
  if (!o) return out;
  if (const json::Array* a = Arr(*o, array))
    for (const json::Value& e : *a)
      if (const json::Object* eo = e.IfObject())
        if (const json::Object* inner = Obj(*eo, name)) out.push_back(inner);
  return out;
}

using storejson::Digits;
using storejson::DigitsInt64;

inline std::string Seg(std::string_view value) { return http::EncodePathSegment(TrimText(value)); }

}  // namespace orv::tray

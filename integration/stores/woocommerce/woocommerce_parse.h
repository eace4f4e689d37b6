#pragma once
// Reading the store's answers into the WooCommerce models: the member names
// turned back (KeysToFields), and the few places where the store sends
// another kind than the model holds made to fit first.
#include <memory>
#include <string>

#include "base/factory_integration_base.h"
#include "json_text.h"
#include "json_value.h"

namespace orv::woo {

// A member as text ("" when absent, null, an array or an object).
inline std::string MemberText(const json::Object& AObject, std::string_view AName) {
  const json::Value* v = AObject.Find(AName);
  if (!v || v->IsNull() || v->IsArray() || v->IsObject()) return {};
  return std::string(v->Text());
}

// The names "type" and "label" the models hold as "type_" and "label_", at
// every depth; values stay as they are.
json::Object KeysToFields(const json::Object& AObject);

template <class T>
std::unique_ptr<T> ParseModel(const json::Object& AObject) {
  auto model = std::make_unique<T>();
  model->FromJSON(json::Write(KeysToFields(AObject)));
  return model;
}

// A category's image comes as one object (or null): the model holds a list.
json::Object CategoryForModel(const json::Object& ACategory);
// Meta data values may be objects or lists: the models hold their text.
json::Object OrderForModel(const json::Object& AOrder);

}  // namespace orv::woo

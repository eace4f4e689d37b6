#pragma once
// What the domain's models add to the model base.
//
// A domain model owns its sub-models from construction on: its Clear clears
// them in place (each keeps what its own Clear keeps) instead of freeing them,
// and empties its lists, freeing their items. ORV_DOMAIN_MODEL lists the fields
// as ORV_MODEL does and adds ClearOwnFields, which does exactly that for every
// listed field and puts the plain values back to zero, false or empty. A
// model's Clear runs its parent's Clear, then ClearOwnFields (or
// ClearOwnFieldsExcept for the fields its Clear leaves alone), then sets the
// defaults that are not zero:
//
//   void TOrvModelCity::Clear() {
//     TOrvModelBaseObject::Clear();
//     ClearOwnFields();
//     Id = -1;
//     Code = -1;
//   }
//
// A sub-model field may be nil (a caller freed it, or JSON said null): Clear
// then leaves it nil.
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "model_base_object.h"

namespace orv {

// A list that owns its items; the models' list types are all of this kind.
template <class T>
using TOrvOwnedList = std::vector<std::unique_ptr<T>>;

// Appends a newly constructed item (not cleared) and returns it; the list
// keeps owning it.
template <class T>
T& AddNew(TOrvOwnedList<T>& list) {
  return *list.emplace_back(std::make_unique<T>());
}

namespace model_clear {

template <class T>
void ClearField(T& field) {
  if constexpr (model_json::kIsUniquePtr<T>) {
    if (field) field->Clear();
  } else {
    field = T{};
  }
}

}  // namespace model_clear

#define ORV_DOMAIN_MODEL(Self, Base, ...)                                         \
  ORV_MODEL(Self, Base __VA_OPT__(, ) __VA_ARGS__)                                \
                                                                                  \
 protected:                                                                       \
  void ClearOwnFields() { ORV_PP_FOR_EACH(ORV_DOMAIN_MODEL_CLEAR_, __VA_ARGS__) } \
  template <class... Kept>                                                        \
  void ClearOwnFieldsExcept(Kept&... kept) {                                      \
    std::tuple<Kept...> saved(kept...);                                           \
    ClearOwnFields();                                                             \
    std::tie(kept...) = std::move(saved);                                         \
  }                                                                               \
                                                                                  \
 public:
#define ORV_DOMAIN_MODEL_CLEAR_(field) ::orv::model_clear::ClearField(field);

}  // namespace orv

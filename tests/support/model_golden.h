#pragma once
// A table of golden JSON texts for models: each case makes a model and fills
// it, and gives the model's JSON as constructed, after Clear, and after the
// fill (which runs on the cleared model).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_base_object.h"

namespace orv::test {

struct GoldenCase {
  std::string name;
  std::function<std::unique_ptr<TOrvModelBaseObject>()> make;
  std::function<void(TOrvModelBaseObject&)> fill;
  std::string fresh;    // as constructed
  std::string cleared;  // after Clear
  std::string filled;   // Clear, then the fill
};

template <class M>
GoldenCase Case(std::string name, void (*fill)(M&), std::string fresh, std::string cleared, std::string filled) {
  return {std::move(name), [] { return std::make_unique<M>(); },
          [fill](TOrvModelBaseObject& m) { fill(static_cast<M&>(m)); }, std::move(fresh), std::move(cleared),
          std::move(filled)};
}

inline void ExpectGoldens(const std::vector<GoldenCase>& cases) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TOrvModelBaseObject> model = c.make();
    EXPECT_EQ(model->ToJSON(), c.fresh);
    model->Clear();
    EXPECT_EQ(model->ToJSON(), c.cleared);
    c.fill(*model);
    EXPECT_EQ(model->ToJSON(), c.filled);
  }
}

// What a model writes, a new model reads back whole: every key finds its field
// and every value its type.
inline void ExpectReadBack(const std::vector<GoldenCase>& cases) {
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string* text : {&c.cleared, &c.filled}) {
      std::unique_ptr<TOrvModelBaseObject> model = c.make();
      model->FromJSON(*text);
      EXPECT_EQ(model->ToJSON(), *text);
    }
  }
}

}  // namespace orv::test

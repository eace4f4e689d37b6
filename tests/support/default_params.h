#pragma once
// Points the table layer's default connection parameters at a test database
// for the guard's lifetime, so table objects made meanwhile connect to it.
#include "fb_params.h"

namespace orv::test {

class DefaultParamsScope {
 public:
  explicit DefaultParamsScope(const fb::ConnectionParams& params);
  ~DefaultParamsScope();
  DefaultParamsScope(const DefaultParamsScope&) = delete;
  DefaultParamsScope& operator=(const DefaultParamsScope&) = delete;
};

}  // namespace orv::test

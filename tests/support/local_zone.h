#pragma once
// Tests of local-time behaviour run in a fixed zone: Brasília time, three
// hours behind UTC (two in the summers that had daylight saving, up to 2019).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace orv::test {

inline void UseSaoPauloZone() {
  setenv("TZ", "America/Sao_Paulo", 1);
  tzset();
}

class SaoPauloZoneTest : public ::testing::Test {
 protected:
  void SetUp() override { UseSaoPauloZone(); }
};

}  // namespace orv::test

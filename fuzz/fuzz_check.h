#pragma once
// What the fuzz targets share: a check that stops the run with the input's
// fault named, and the input as text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                               \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

inline std::string_view FuzzText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes into N parts (the last ones empty when it has fewer).
template <std::size_t N>
void FuzzParts(std::string_view input, std::string_view (&parts)[N]) {
  for (auto& part : parts) {
    const auto nul = input.find('\0');
    part = input.substr(0, nul);
    input = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  }
}

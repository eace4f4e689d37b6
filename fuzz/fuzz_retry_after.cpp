// The Retry-After reader: whatever a server sends, and whatever the clock
// says, the wait is within 0 and the longest wait, without overflow; a
// delay-seconds is its value; a date it reads, written again as an
// IMF-fixdate, reads back to the same wait.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

#include "fuzz_check.h"
#include "http_client.h"

namespace {

constexpr std::int64_t kLongest = 999999999;

std::string ImfFixdate(std::int64_t unix) {
  const std::time_t at = static_cast<std::time_t>(unix);
  std::tm tm{};
  gmtime_r(&at, &tm);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // the clock anywhere from 1970 to about 2106
  const std::int64_t nowSeconds = static_cast<std::int64_t>(data[0]) | static_cast<std::int64_t>(data[1]) << 8 |
                                  static_cast<std::int64_t>(data[2]) << 16 | static_cast<std::int64_t>(data[3]) << 24;
  const std::chrono::system_clock::time_point now{std::chrono::seconds(nowSeconds)};
  const std::string_view field = FuzzText(data + 4, size - 4);
  const auto wait = orv::http::RetryAfter(field, now);
  if (!wait) return 0;
  FUZZ_CHECK(wait->count() >= 0 && wait->count() <= kLongest, "a wait outside 0 and the longest");

  std::string_view trimmed = field;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string_view::npos) {
    std::int64_t value = 0;
    for (char c : trimmed) value = std::min<std::int64_t>(value * 10 + (c - '0'), kLongest);
    FUZZ_CHECK(wait->count() == value, "delay-seconds read as another value");
    return 0;
  }
  if (wait->count() > 0 && wait->count() < kLongest) {
    const auto again = orv::http::RetryAfter(ImfFixdate(nowSeconds + wait->count()), now);
    FUZZ_CHECK(again && *again == *wait, "the date written again reads as another wait");
  }
  return 0;
}

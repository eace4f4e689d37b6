#pragma once
// Asks a time server for the current time over SNTP (RFC 4330), on UDP.
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "date_time.h"

namespace orv {

struct SntpServer {
  std::string host = "pool.ntp.br";
  std::uint16_t port = 123;
  std::chrono::milliseconds timeout{5000};  // for the whole exchange, name lookup included
};

class SntpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The UTC date-time the server gives, corrected by half the round trip as
// measured on the process clock. Throws SntpError when the server cannot be
// reached, does not answer in time or answers with an error (an unsynchronised
// server, a "kiss of death").
TDateTime SntpQueryUtc(const SntpServer& server);

}  // namespace orv

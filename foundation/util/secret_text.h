#pragma once
// A credential (secret, token, password) held in memory as plain text that is
// never shown: JSON models, streams and log lines see it masked. The clear text
// comes out only through Reveal(), for the one place that sends it to its peer.
#include <ostream>
#include <string>
#include <string_view>

namespace orv {

class SecretText {
 public:
  static constexpr std::string_view kMask = "********";

  SecretText() = default;
  SecretText(std::string value) : value_(std::move(value)) {}
  SecretText(const char* value) : value_(value) {}

  const std::string& Reveal() const { return value_; }
  bool empty() const { return value_.empty(); }
  void clear() { value_.clear(); }
  // Empty for an empty secret (there is nothing to hide), else the mask.
  std::string Masked() const { return value_.empty() ? std::string() : std::string(kMask); }

  bool operator==(const SecretText&) const = default;

  friend std::ostream& operator<<(std::ostream& os, const SecretText& s) { return os << s.Masked(); }

 private:
  std::string value_;
};

}  // namespace orv

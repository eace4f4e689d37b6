#pragma once
// Orders from outside being imported right now, by the key that recognises an
// order imported before. A session that sends an order another session is
// still importing (an app resending after a time-out) waits until the first
// one has committed or rolled back, so its check for an imported order sees
// the outcome: one order never becomes two quotes. Only within this process.
// (Customers are made by the database's rule, customer_document_rule.h, which
// holds across processes.)
#include <chrono>
#include <cstddef>
#include <string>

namespace orv {

class TOrderClaim {
 public:
  // No key: no claim, nothing waits.
  TOrderClaim() = default;
  // Waits while another claim holds the key, at most `limit`; then throws
  // std::runtime_error (the other import never ended).
  explicit TOrderClaim(std::string key, std::chrono::milliseconds limit = std::chrono::minutes(5));
  ~TOrderClaim();
  TOrderClaim(TOrderClaim&& other) noexcept : FKey(std::move(other.FKey)) { other.FKey.clear(); }
  TOrderClaim& operator=(TOrderClaim&&) = delete;
  TOrderClaim(const TOrderClaim&) = delete;
  TOrderClaim& operator=(const TOrderClaim&) = delete;

  // Claims waiting for a key right now (tests).
  static std::size_t Waiting();

 private:
  std::string FKey;
};

}  // namespace orv

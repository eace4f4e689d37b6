#pragma once
// Orders from outside being imported right now, by the key that recognises an
// order imported before, and customers being made, by their document. A
// session that sends an order another session is still importing (an app
// resending after a time-out) waits until the first one has committed or
// rolled back, so its check for an imported order sees the outcome: one order
// never becomes two quotes. Likewise two orders of one new customer: the
// second looks the document up only once the first has committed the
// customer or let it go, and finds it. Only within this process; the service
// is the one importer of these orders and maker of their customers.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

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

// The claim on making a customer with the document (a CPF or CNPJ in any
// punctuation), held from its lookup until the customer is committed or let
// go; none for a text without digits (nothing to look it up by).
TOrderClaim CustomerClaim(std::string_view document);

}  // namespace orv

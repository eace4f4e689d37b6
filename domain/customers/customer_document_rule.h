#pragma once
// One customer per document on the database, whichever process or road makes
// it: the service's order imports and customer class, the module's orders,
// the store passes. A customer is made from a document only inside a
// transaction that holds the document's write key (write_keys.h) and looked
// the document up after taking it, then writes the customer before it
// commits. Two makers of one document take turns on that key: the second
// waits for the first to end and, looking again, finds the first one's
// customer (or, having met the key without waiting, runs its transaction
// again and finds it then). Makers of different documents never wait for
// each other. On a database without the keys' table all makers take turns on
// the row of the customers' country (PAISES 23) instead.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fb_connection.h"

namespace orv {

// The country every customer made from a document is registered in.
inline constexpr std::int32_t kCustomersCountry = 23;

// A customer the rule cannot make (the reason in what()).
class ECustomerRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The customer a document names; code 0: none.
struct TDocumentCustomer {
  std::int32_t code = 0;
  std::string name;
};

// Why no customer may be made from the document: its digits fail the CPF or
// CNPJ check digits (the same rule on every road that makes a customer).
// Empty when it may, and for a document without digits, which names no one.
std::string CustomerDocumentRefusal(const std::string& document);

// Why an order's new customer may not be made from the document it names:
// none at all (the ERP's invoices need one, and nothing would find that
// customer again) or one CustomerDocumentRefusal refuses.
std::string NewCustomerDocumentRefusal(const std::string& document);

// The customer with the document (as CLIENTES.CPF stores it; of several, the
// highest code) read in `tx`;
// when there is none, the document's key is held in `tx` and the document
// looked up again: with code 0 the caller makes the customer in `tx`. Throws
// ECustomerRefused naming the document when none is found and the document
// is refused (CustomerDocumentRefusal) or the country row is missing (the
// customer's foreign key needs it); a lock conflict throws the database's
// error (IsLockConflict): the caller runs its transaction again.
TDocumentCustomer HoldCustomerDocument(fb::Transaction& tx, const std::string& document);

// The write key of a new customer's document ("CLIENTE 123.456.789-09").
std::string CustomerDocumentKey(const std::string& document);
// The row a maker of the document holds, as a lock warning names it: its key's
// row, or the country row on a database without the keys' table.
std::string CustomerDocumentRow(const std::string& document);
std::string CustomersCountryRow();

// The answer when the country row stayed held by another transaction
// through every attempt; ReportCustomerLocked also logs it as a warning
// naming the row (for a caller whose transactions log none of their own).
std::string CustomerLockedMessage(const std::string& document);
std::string ReportCustomerLocked(const std::string& document);

}  // namespace orv

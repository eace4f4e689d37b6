#pragma once
// Whose rows a user of the ERP reaches and what his writes may name: the one
// rule the table classes a rep's app drives, the service's classes and the
// module read. Each road says who asks and where it reads his branches
// (TReachCaller); the rule is here.
//
// - A customer is a salesman's when he is its first or second salesman, or
//   CLIENTES_VENDEDOR_FILIAL gives it to him on one of the user's branches
//   (a link of another branch gives nothing).
// - A document of a branch (a quote, an order, an invoice) is on one of the
//   user's branches and of his salesman.
// - A write puts into a salesman column the user's own salesman, or leaves
//   there what the row held (a new row: none).
// A user not held to a salesman (he sees the others' data, or the road lets
// a user without one act for his branches) reaches every salesman's rows and
// may name any salesman; one held to salesman 0 reaches no row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class TOrvConnection;

struct TReachCaller {
  // The salesman whose rows alone he reaches; none: every salesman's.
  std::optional<std::int32_t> salesMan;
  // A select of the codes of his branches, as his road lists them.
  std::string branches;
};

// The condition a customer row must meet, over the given column expressions
// of its code and first and second salesman; empty: every customer.
std::string CustomerReach(const TReachCaller& caller, std::string_view code, std::string_view first,
                          std::string_view second);

// The select of the customers CLIENTES_VENDEDOR_FILIAL gives salesman
// `salesMan` on the branches `branches` selects (empty: on any branch).
std::string CustomerLinks(std::int64_t salesMan, std::string_view branches);

// The select of one count, 1 when customer `code` exists and the caller
// reaches it, else 0: a row that names a customer (a quote's CLIENTE) names
// only one its writer reaches, and one out of reach reads as missing.
std::string ReachedCustomerCount(const TReachCaller& caller, std::int64_t code);

// The refusal of a row naming a customer missing or out of reach, as the
// road names it (its code, or the document it was sought by):
// "Cliente 7 não cadastrado".
std::string CustomerNotRegistered(std::string_view named);

// The condition a document row must meet, over its branch and salesman.
std::string DocumentReach(const TReachCaller& caller, std::string_view branch, std::string_view salesMan);

// The refusal of a write that puts `written` into a salesman column holding
// `held` (none: a row being made, whose columns start empty); none when the
// rule lets it through. 0 and none are the same: no salesman.
std::optional<std::string> SalesManWriteRefusal(const TReachCaller& caller, std::int64_t written,
                                                std::optional<std::int64_t> held);

// The select of a user's branches in USUARIO_FILIAL.
std::string UserBranches(std::int64_t user);

// A user of the ERP as the module's roads take him (USUARIOS): held to his
// salesman unless he sees the others' data or has none (then he acts for
// his branches), his branches those of USUARIO_FILIAL. Without a user (0 or
// less), the system's own work: every row. A read the database refuses
// throws EOrvSelectError.
TReachCaller ErpUserReach(TOrvConnection& connection, std::int64_t user);

}  // namespace orv

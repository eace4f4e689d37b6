#pragma once
// A user's price tables (USUARIOS.TABELAS, a comma list of codes) read one
// way by everything that offers tables to the user and by the order rule:
// a blank list is every table; otherwise the list's whole numbers, and a list
// without one holds no table.
#include <string>
#include <string_view>

namespace orv {

struct TUserPriceTables {
  bool every = false;  // the list is blank: every table above 0
  std::string codes;   // otherwise the codes, comma-separated ("" for none)

  bool None() const { return !every && codes.empty(); }
};

TUserPriceTables ReadUserPriceTables(std::string_view list);

}  // namespace orv

#pragma once
// The distinct non-empty first values (DESCRICAO) of one setting code over
// every branch, joined by the database with ",".
#include <string>
#include <string_view>

#include "db_query_base.h"

namespace orv {

class TOrvQryAdmConfigGeralList : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_CONFIG(std::string_view value) { FCODIGO_CONFIG = value; }
  // Trimmed; empty when no branch has a value.
  std::string GetLIST() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FCODIGO_CONFIG;
};

}  // namespace orv

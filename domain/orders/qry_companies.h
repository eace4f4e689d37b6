#pragma once
// The branches (FILIAL) a user may work for, by branch number, with
// "<city>/<state>" (both trimmed; null, read as empty, when either is null).
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

class TOrvQryCompanies : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetCODIGO_USUARIO(std::int32_t value) { FCODIGO_USUARIO = value; }

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetFANTASIA() const;
  std::string GetCIDADE_UF() const;

 protected:
  void BuildSQL() override;

 private:
  std::int32_t FCODIGO_USUARIO = 0;
};

}  // namespace orv

#pragma once
// The sales regions (REGIAO) by description. REGIAO.UF packs up to four
// two-letter states one after another; UF reads them joined by ", ".
#include <cstdint>
#include <string>

#include "db_query_base.h"

namespace orv {

class TOrvQryRegions : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  std::int32_t GetCODIGO() const { return FieldAsIntegerOrZero(Fields(0)); }
  std::string GetDESCRICAO() const;
  std::string GetUF() const;
  std::string GetSITUACAO() const;

 protected:
  void BuildSQL() override;
};

}  // namespace orv

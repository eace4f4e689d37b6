#pragma once
// Advances a generator and reads its new value, through a select of the
// system table of generators: a generator that does not exist gives no row.
#include <cstdint>
#include <string>
#include <string_view>

#include "db_query_base.h"

namespace orv {

class TOrvQryMetaDataGenerators : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  // The name is pasted into the statement: it must be a plain identifier
  // (Open throws std::invalid_argument otherwise).
  void SetGENERATOR(std::string_view value);
  void SetINCREMENT(std::int32_t value) { FINCREMENT = value; }
  std::int64_t GetID() const;

 protected:
  void BuildSQL() override;

 private:
  std::string FGENERATOR;
  std::int32_t FINCREMENT = 0;
};

}  // namespace orv

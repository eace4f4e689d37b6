#pragma once
// The city code (CEP.CODIGO) of a city named with its state, for the JSON
// customer updates.
#include <cstdint>
#include <string>

#include "srv_orvrep_base.h"

namespace orv {

class TOrvSrvDbaOrvAdmCep : public TOrvSrvDbaOrvRepBase {
 public:
  // The name is compared without accents and upper-cased, the state
  // upper-cased; -1 when either is blank or no city matches (the last one
  // read when several do).
  std::int32_t GetCodigoIbge(const std::string& ANomeCidade, const std::string& AUF);
};

}  // namespace orv

#pragma once
// Completes a city model from its CEP row: code and name, the state (COD_UF,
// UF, ESTADO) and the country (COD_PAIS, "BRASIL", dialling code 55).
#include "dao_base.h"
#include "model_city.h"

namespace orv {

class TOrvDAOAdmCities : public TOrvDAOBase {
 public:
  // False, with the city untouched, for an Id of 0 or less (no statement
  // runs) and for a code CEP does not hold.
  bool Select(TOrvModelCity& city);
};

}  // namespace orv

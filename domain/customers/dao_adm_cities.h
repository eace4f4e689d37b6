#pragma once
// Completes a city model from its CEP row: code and name, the state (COD_UF,
// UF, ESTADO) and the country (COD_PAIS, "BRASIL", dialling code 55). One
// value holder and one command object serve every lookup of the object; each
// lookup reads on a connection of its own.
#include <memory>

#include "dao_base.h"
#include "model_city.h"

namespace orv {

class TOrvDMLCep;
class TOrvDMLCepValues;

class TOrvDAOAdmCities : public TOrvDAOBase {
 public:
  TOrvDAOAdmCities();
  ~TOrvDAOAdmCities() override;

  // False, with the city untouched, for an Id of 0 or less (no statement
  // runs) and for a code CEP does not hold.
  bool Select(TOrvModelCity& city);

 private:
  std::unique_ptr<TOrvDMLCepValues> FValues;
  std::unique_ptr<TOrvDMLCep> FCep;
};

}  // namespace orv

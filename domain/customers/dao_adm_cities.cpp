#include "dao_adm_cities.h"

#include "dml_cep.h"

namespace orv {

TOrvDAOAdmCities::TOrvDAOAdmCities()
    : FValues(std::make_unique<TOrvDMLCepValues>()), FCep(std::make_unique<TOrvDMLCep>(&Connection())) {}

TOrvDAOAdmCities::~TOrvDAOAdmCities() = default;

bool TOrvDAOAdmCities::Select(TOrvModelCity& city) {
  if (city.Id <= 0) return false;
  FValues->SetCODIGO(city.Id);
  if (!FCep->Select(*FValues)) return false;
  city.Code = FValues->CODIGO();
  city.Description = FValues->CIDADE();
  if (!city.State) city.State = std::make_unique<TOrvModelState>();
  TOrvModelState& state = *city.State;
  state.Id = FValues->COD_UF();
  state.Initials = FValues->UF();
  state.Description = FValues->ESTADO();
  if (!state.Country) state.Country = std::make_unique<TOrvModelCountry>();
  state.Country->Id = FValues->COD_PAIS();
  state.Country->Description = "BRASIL";
  state.Country->Ddi = 55;
  return true;
}

}  // namespace orv

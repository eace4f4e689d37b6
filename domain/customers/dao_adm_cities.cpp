#include "dao_adm_cities.h"

#include "database_manager.h"
#include "orv_database.h"

namespace orv {

bool TOrvDAOAdmCities::Select(TOrvModelCity& city) {
  if (city.Id <= 0) return false;
  // Each lookup on a connection of its own, as the command classes do.
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  auto query = NewQuery(*connection);
  query->SQL() = {"select CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS", "from CEP",
                  "where CODIGO = " + TOrvDatabase::SqlInteger(city.Id)};
  query->Open();
  if (query->IsEmpty()) return false;
  city.Code = query->Fields(0).IsNull() ? 0 : query->Fields(0).AsInteger();
  city.Description = query->Fields(1).AsString();
  if (!city.State) city.State = std::make_unique<TOrvModelState>();
  TOrvModelState& state = *city.State;
  state.Id = query->Fields(4).IsNull() ? 0 : query->Fields(4).AsInteger();
  state.Initials = query->Fields(2).AsString();
  state.Description = query->Fields(3).AsString();
  if (!state.Country) state.Country = std::make_unique<TOrvModelCountry>();
  state.Country->Id = query->Fields(5).IsNull() ? 0 : query->Fields(5).AsInteger();
  state.Country->Description = "BRASIL";
  state.Country->Ddi = 55;
  return true;
}

}  // namespace orv

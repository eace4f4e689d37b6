#pragma once
// The ERP's users as the login, rights, current-user, store and reference-data
// code reads them, for domain and module tests alike.
//
// Users: 15 ANA (sales app, password "segredo", salesman 7 of Maringá, price tables
// "1, 3", branches 1, 2 and 3, conditions 10 and 20); 16 BRUNO (blocked);
// 17 CARLA (not a sales-app user); 18 DIEGO (sales app, password "diego",
// no rights, no salesman, no branch); 19 ELISA (SQL text in her price-table
// list). Charge types of 15: BOL, PIX and ZZZ (no DOCUMENTOS row); of 18: CHQ.
// Price tables: 1 VAREJO, 2 ATACADO, 3 PROMO. Rights of 15: 700010 HABILITA and
// INCLUIR "Sim"; 920051 HABILITA "SIM", INCLUIR and CONSULTA "Sim", BAIXAR "Nao"; 100 every
// flag "Sim". Rights of 16: 700010 HABILITA "Sim".
// Cities: 4115200 MARINGA/PR and 3550308 SAO PAULO/SP of Brazil (PAISES 1,
// central-bank code 1058), 9999999 of a country PAISES lacks. Branches: 1
// (Maringá), 2 (São Paulo, empty city and state texts), 3 (a city CEP lacks,
// null city text).
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv::test {

// The tables: generated ones plus the login columns, tokens and devices.
std::string LoginFixtureScript();
// The same without the generated tables another fixture script already made.
std::string LoginFixtureScript(std::initializer_list<std::string_view> madeBefore);
// The rows above.
std::string LoginFixtureRows();

}  // namespace orv::test

#pragma once
// The objects made by hand that the published classes read (the JSON class,
// the sales representatives' classes, the login, the integration and daily
// passes), for a database that has every generated table: views and
// procedures of the ERP over plain FX_ tables, the tables and columns no table
// definition covers, and the texts of the JSON class's error codes. The demo
// database of `scripts/setup.sh run` is made from the generated schema and
// this script (printed by orv_demo_schema).
#include <string>

namespace orv::test {

std::string DemoStandInsScript();

}  // namespace orv::test

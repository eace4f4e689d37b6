#pragma once
// The objects made by hand that the service reads or writes (the JSON class,
// the sales representatives' classes, the login, the customer, catalogue,
// quote, order and shipping classes, the mail jobs, the integration,
// Magento, uMov.me and daily passes), for a database that has every generated
// table: the tables and columns no table definition covers, views and
// procedures of the ERP over plain FX_ tables, and the texts of the JSON
// class's error codes. The same pieces the fixtures of those parts' tests are
// made from, without what exists for a test alone (recorders, checks that
// make a write fail). The demo database of `scripts/setup.sh run` is made
// from the generated schema and this script (printed by orv_demo_schema);
// orv_demo_check holds it against the test schema.
#include <string>

namespace orv::test {

std::string DemoStandInsScript();

}  // namespace orv::test

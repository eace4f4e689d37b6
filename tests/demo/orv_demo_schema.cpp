// Prints the script that scripts/demo.sh runs after the generated schema to
// make the demo database: the test schema's stand-ins of the ERP's objects.
#include <iostream>

#include "demo_fixtures.h"

int main() {
  std::cout << orv::test::DemoStandInsScript() << "COMMIT;\n";
  return std::cout.good() ? 0 : 1;
}

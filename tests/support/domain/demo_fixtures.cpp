#include "demo_fixtures.h"

#include "catalogue_fixtures.h"
#include "customer_fixtures.h"
#include "fixture_tables.h"

namespace orv::test {

std::string DemoStandInsScript() {
  using namespace ddl;
  return CustomerStandInsScript() + CatalogueStandInsScript() +
         Script({kUsuariosLoginColumns, kUsuariosToken, kUsuariosDispositivos, kIntegracaoRest, kIntegracaoEnviroment,
                 kOrvRepUsuarios, kOrvRepOrcamentos, kOrvRepReceber, kOrvRepUsuariosFilial, kOrvRepEstoquePendente,
                 kOrvRepListas, kOrvRepCatalogo, kDicionarioErrosJson, kJsonApiStandIns, kUmovMeStandIns,
                 kProdutoPromocaoMovItem, kAtualizaProdutoPromocao});
}

}  // namespace orv::test

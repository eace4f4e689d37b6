#include "demo_fixtures.h"

#include "catalogue_fixtures.h"
#include "customer_fixtures.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "order_fixtures.h"
#include "quote_fixtures.h"
#include "shipping_fixtures.h"

namespace orv::test {

std::string DemoStandInsScript() {
  using namespace ddl;
  // The fixtures' own pieces, each once, in an order that makes every table
  // before the views, procedures and columns over it.
  Pieces pieces;
  for (const Pieces& more : {CatalogueStandIns(), QuoteStandIns(), OrderStandIns(), ShippingStandIns(),
                             IntegrationStandIns()})
    AddOnce(pieces, more);
  AddOnce(pieces, {kIntegracaoFaturas, kIntegracaoProdutosSku, kMarketplaces, kIntegracaoZonas, kCfgEmailsColumns,
                   kMessages, kMessagesTranslation, kUsers, kDestinatarioWeb, kUsuariosLoginColumns, kUsuariosToken,
                   kUsuariosDispositivos, kOrvRepUsuarios, kOrvRepOrcamentos, kOrvRepReceber, kOrvRepUsuariosFilial,
                   kOrvRepEstoquePendente, kOrvRepListas, kOrvRepCatalogo, kDicionarioErrosJson, kJsonApiStandIns,
                   kUmovMeStandIns, kProdutoPromocaoMovItem, kAtualizaProdutoPromocao});
  return CustomerStandInsScript() + FiscoDestinatarioScript() + Script(pieces);
}

}  // namespace orv::test

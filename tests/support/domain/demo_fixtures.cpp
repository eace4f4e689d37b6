#include "demo_fixtures.h"

#include "catalogue_fixtures.h"
#include "customer_fixtures.h"
#include "fixture_tables.h"
#include "integration_fixtures.h"
#include "order_fixtures.h"
#include "quote_fixtures.h"
#include "shipping_fixtures.h"

namespace orv::test {
namespace {

// The app's view of the quotes over the demo's own ORCAMENTO (the tests'
// stand-in reads a table of their rows): an order sent to the JSON class is
// read back by its number, with the status the integration wrote.
constexpr std::string_view kDemoOrvRepOrcamentos = R"(
recreate view VWS_ORVREP_ORCAMENTOS (
  CODIGO_PEDIDO, CODIGO_ORCAMENTO, DATA_EMISSAO, DATA_ENTREGA, CODIGO_CLIENTE, CODIGO_CLIENTE_ORVREP,
  CODIGO_VENDEDOR_UM, CODIGO_VENDEDOR_DOIS, STATUS_PEDIDO, DATA_CONCLUSAO, DATA_EXPEDICAO, DATA_FATURAMENTO,
  TOTAL_PEDIDO, PERCENTUAL_DESCONTO, NOTA_FISCAL, CHAVE_ACESSO_NFE, DATA_CANCELAMENTO, MOVIMENTO_CANCELAMENTO,
  USUARIO_CANCELAMENTO, CODIGO_OP, LOTE_OP, EMISSAO_OP, EMISSAO_PEDIDO, ENTREGA_PEDIDO, ORVREP_PEDIDO)
as select
  O.CODIGO, O.CODIGO, O.EMISSAO, O.ENTREGA, O.CLIENTE, O.CLIENTE,
  O.VENDEDOR, cast(null as integer), coalesce(S.STATUS_ORCAMENTO, 0), P.FECHADO, P.EXPEDICAO, cast(null as date),
  O.TOTAL_NOTA, case when O.TOTAL_PRODUTO > 0 then O.DESCONTO * 100 / O.TOTAL_PRODUTO else 0 end,
  cast(null as varchar(20)), cast(null as varchar(44)), O.DT_CANCELAR, O.MT_CANCELAR,
  O.US_CANCELAR, cast(null as integer), cast(null as integer), cast(null as date), P.EMISSAO, P.ENTREGA, P.CODIGO
from ORCAMENTO O
left join ORCAMENTO_STATUS S on S.CODIGO_ORCAMENTO = O.CODIGO
left join PEDIDO P on P.NUM_OC = O.CODIGO;
)";

}  // namespace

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
                   kUmovMeStandIns, kProdutoPromocaoMovItem, kAtualizaProdutoPromocao, kOrcamentoStatus});
  // the demo's own views last, over the tables above
  AddOnce(pieces, {kDemoOrvRepOrcamentos});
  // (the service's own tables come with the customers' stand-ins)
  std::erase(pieces, kServiceTables);
  // with the index the start-up names where EMAILS_PARA has none
  return CustomerStandInsScript() + FiscoDestinatarioScript() + Script(pieces) +
         "create index ORV_EMAILS_PARA_EMAIL on EMAILS_PARA (EMAIL);\n";
}

}  // namespace orv::test

/*
 * Extends the quote fixtures with the tables, views and totals that order lists and details read,
 * and fills the order list with generated rows. The script has to be run before
 * GenerateListOrders, which inserts into tables it expects to find.
 */
#include "order_fixtures.h"

#include <stdexcept>

#include "fixture_tables.h"
#include "quote_fixtures.h"
#include "tables/test_schema.h"

namespace orv::test {
namespace {

const char* const kGeneratedTables[] = {"PEDIDO", "PED_CORP", "RECEBER", "CLASS_DIVERSOS", "USUARIO_FILIAL",
                                        "GRUPO", "COLECOES", "USUARIOS_TIPO_COBRANCA", "DOCUMENTOS"};

}  // namespace

// The quote script comes first and is not checked for overlaps, so a table it already makes must
// not be added to kGeneratedTables.
std::string OrderFixtureScript() {
  std::string script = QuoteFixtureScript();
  for (const char* table : kGeneratedTables) {
    const TableSchema* schema = FindTableSchema(table);
    if (!schema) throw std::logic_error(std::string("no generated table ") + table);
    script += schema->ddl;
  }
  return script + ddl::Script(OrderStandIns());
}

ddl::Pieces OrderStandIns() {
  return {ddl::kStatusOrcamento,    ddl::kTiposEntregas,      ddl::kProdutoMiniatura,
          ddl::kIntegracaoFaturas,  ddl::kPedidosStatus,      ddl::kPedidosStatusNomes,
          ddl::kOrdersListViews,    ddl::kOrdersDetailViews,  ddl::kOrdersTotals};
}

// Runs one block on the server, so a large list needs a single call, and adds a list row, a
// dispatch status and a reservation status per order. Values follow from the number: order 51 is
// issued at 08:51, totals 101, belongs to person 52 and gets STATUS 3 and RESERVA 0.
void GenerateListOrders(const TestDatabase& db, int first, int count) {
  // The last number is included: first 1 and count 3 give 1 to 3. A count of 0 puts it below the
  // first, and the loop inserts nothing.
  const std::string last = std::to_string(first + count - 1);
  db.run(R"(
set term ^;
execute block as
declare variable N integer = )" + std::to_string(first) + R"(;
begin
  while (N <= )" + last + R"() do
  begin
    insert into FX_PEDIDOS_LISTA (CODIGO_PEDIDO, EMISSAO_PEDIDO, ENTREGA_PEDIDO, CODIGO_CLASSIFICA, CODIGO_FILIAL,
        CODIGO_VENDEDOR, TOTAL_PEDIDO, DESCRICAO_CLASSIFICA, NOME_VENDEDOR, FANTASIA_FILIAL, STATUS_PEDIDO,
        STATUS_COR, NOME_PESSOA, CODIGO_PESSOA, CIDADE_UF_PESSOA, TOTAL_ITENS, TOTAL_QTDE, TOTAL_EXPEDICAO,
        TOTAL_CANCELADOS, TOTAL_RESERVADO, OP_PEDIDO, CLASSIFICA_AGRUPADA)
      values (:N, dateadd(:N minute to timestamp '2025-01-01 08:00:00'), timestamp '2025-02-01 00:00:00', 'PEDVEN',
        1, 12, 100 + mod(:N, 50), 'PEDIDO DE VENDA', 'JOAO VENDEDOR', 'MATRIZ', 'PENDENTE', 255,
        'CLIENTE ' || :N, mod(:N, 500) + 1, 'MARINGA/PR', 3, 7.5, 0, 0, 0, 0, 'AGRUPADO');
    insert into FX_PEDIDO_EXPEDICAO_STATUS values (:N, mod(:N, 4), 'STATUS ' || mod(:N, 4), 1);
    insert into FX_EXPEDICAO_STATUS_RESERVA values (:N, mod(:N, 3), 'RESERVA ' || mod(:N, 3), 'R' || mod(:N, 3));
    N = N + 1;
  end
end^
set term ;^
)");
}

}  // namespace orv::test

#pragma once
// Rows the quote tests share: a size grid, products with bar codes, prices and
// a platform link, and the orders built on them.
#include <string>

#include "model_sales_order.h"

namespace orv::test {

// Grid 4: P M G .. GG at 7. CAM-01 (grid 4, photo "JPEG" bytes) and CAL-02
// (grid 4); bar code 7890001 of CAL-02; price table 3 with CAM-01 at 10.125
// and CAL-02 at 10.375; platform product 501 of environment 2, SKU
// LOJA-CAL-G, is CAL-02 at position 3. The generators of quotes and
// customers start at 1000 and 10.
inline const std::string kCatalogueRows = R"(
insert into GRADE (CODIGO, GRADE01, GRADE02, GRADE03, GRADE07) values (4, 'P', 'M', 'G', 'GG');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE, FOTO) values ('CAM-01', 'CAMISETA BASICA', 'PC', 4, 'JPEG');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, GRADE) values ('CAL-02', 'CALCA <JEANS>', 'UN', 4);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890001', 'CAL-02', 4, 2, 'M');
insert into TABELA (CODIGO, NOME) values (3, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('CAM-01-3', 'CAM-01', 3, 10.125);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('CAL-02-3', 'CAL-02', 3, 10.375);
insert into INTEGRACAO_PRODUTOS (PRODUTO_ID, ENVIROMENT, SKU, CODIGO_PRODUTO, POSICAO_GRADE)
  values (501, 2, 'LOJA-CAL-G', 'CAL-02', 3);
set generator GEN_ORCAMENTO to 999;
set generator GEN_CLIENTES to 10;
)";

// An item of `reference` in size position `position` (no size attribute
// when 0 or less is not wanted: pass withSize false).
inline TOrvModelSalesOrderItem& AddItem(TOrvModelSalesOrder& order, const std::string& reference, int position,
                                        double amount, double price, bool withSize = true) {
  TOrvModelSalesOrderItem& item = order.AddItem();
  item.Clear();
  item.Item->ItemBase->MainCode = reference;
  if (withSize) {
    auto& size = item.Item->ItemBase->AddAttribute();
    size.Order = position;
    size.AttributeValue = "T" + std::to_string(position);
  }
  item.Amount = amount;
  item.UnitatyValue = price;
  item.TotalItem = amount * price;
  item.TotalSalesValue = amount * price;
  return item;
}

}  // namespace orv::test

#include "queries/qry_integration_catalogue.h"

#include <cstdio>

namespace orv {

void TOrvQryItemInventory::BuildSQL() {
  const std::string procedure = FSyncItemOriginal ? "P_POSICAO_ESTOQUE_ECOMM_ORIG" : "P_POSICAO_ESTOQUE_ECOMM";
  std::vector<std::string> sql = {"select", "  ESTOQUE_MINIMO as MINIMO,", "  ESTOQUE_MAXIMO as MAXIMO,",
                                  "  SALDO_ESTOQUE EST_ATUAL,"};
  for (int i = 1; i <= 30; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "  SALDO_GD%02d as ESGD%02d%s", i, i, i < 30 ? "," : "");
    sql.push_back(line);
  }
  const std::string company = FCODIGO_FILIAL <= 0 ? "0" : SqlInteger(FCODIGO_FILIAL);
  sql.push_back("from " + procedure + "(" + SqlString(FCODIGO_PRODUTO) + ", " + company + ", 'S')");
  SQL() = std::move(sql);
}

void TOrvQryProductIDGet::BuildSQL() {
  SQL() = {
      "select IP.PRODUTO_ID",
      "from INTEGRACAO_PRODUTOS IP",
      "where IP.SKU = " + SqlString(FSKU),
      "and IP.ENVIROMENT = " + SqlSmallInt(FENVIROMENT_ID),
      "group by IP.PRODUTO_ID",
  };
}

void TOrvQryItemSizePosition::BuildSQL() {
  SQL() = {
      "select",
      "  (select O_POSICAO from P_GRADE_POSICAO(PR.GRADE, " + SqlString(FTAMANHO) + ")) as POSICAO_GRADE",
      "from PRODUTO PR",
      "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO),
      "order by PR.CODIGO, PR.GRADE",
  };
}

void TOrvQryIntegrItemsDiscount::BuildSQL() {
  const std::string filial = SqlInteger(FFILIAL);
  const std::string environment = SqlInteger(FENVIRONMENT);
  SQL() = {
      "select",
      "  PR.CODIGO,",
      "  PR.DESCONTO_MAXIMO,",
      "  ICC.PERCE_DESCONTO as PERCE_DESCONTO_COLECAO,",
      "  IPD.PERCE_DESCONTO as PERCE_DESCONTO_PRODUTO",
      "from PRODUTO PR",
      "left join INTEGRACAO_CATEG_COLECOES ICC on (ICC.FILIAL = " + filial + " and ICC.ENVIRONMENT = " + environment +
          " and PR.COLECAO = ICC.COLECAO)",
      "left join INTEGRACAO_PRODUTO_DESCONTOS IPD on (IPD.FILIAL = " + filial +
          " and IPD.ENVIRONMENT = " + environment + " and PR.CODIGO = IPD.PRODUTO)",
      "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO),
  };
}

void TOrvQryItemPromotion::BuildSQL() {
  SQL() = {
      "select PR.PROMOCAO, coalesce(PR.TAB_PROM, 0), PR.INICIO_PROMOCAO, PR.TERMINO_PROMOCAO",
      "from PRODUTO PR",
      "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO),
  };
}

void TOrvQryItemStockReducer::BuildSQL() {
  SQL() = {
      "select ICC.REDUTOR_ESTOQUE",
      "from INTEGRACAO_CATEG_COLECOES ICC",
      "inner join PRODUTO PR on (PR.CODIGO = " + SqlString(FCODIGO_PRODUTO) + " and PR.COLECAO = ICC.COLECAO)",
      "where ICC.FILIAL = " + SqlInteger(FFILIAL),
      "and ICC.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "order by ICC.FILIAL, ICC.ENVIRONMENT",
  };
}

}  // namespace orv

#include "queries/qry_integration_order_links.h"

namespace orv {

void TOrvQryIntegraSalesOrderGetID::BuildSQL() {
  std::vector<std::string> sql = {
      "select first 1 skip 0 IPD.LANCAMENTO",
      "from INTEGRACAO_PEDIDOS IPD",
      "left join ORCAMENTO OC on (IPD.LANCAMENTO = OC.CODIGO and IPD.MOVIMENTO = 'ORC')",
      "where IPD.MOVIMENTO = " + SqlString(FMOVIMENTO),
      "and IPD.ID = " + SqlInteger(FID),
  };
  if (FEnvironment > 0) sql.push_back("and IPD.ENVIRONMENT = " + SqlInteger(FEnvironment));
  if (FFilial > 0) sql.push_back("and OC.FILIAL = " + SqlInteger(FFilial));
  sql.push_back("group by IPD.LANCAMENTO");
  SQL() = std::move(sql);
}

void TOrvQryIntegrOrderByDocument::SetENVIRONMENT_LIST(std::string_view value) {
  FENVIRONMENT_LIST = SqlIntegerList(value);
}

void TOrvQryIntegrOrderByDocument::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 IP.LANCAMENTO",
      "from INTEGRACAO_PEDIDOS IP",
      "inner join ORCAMENTO OC on (OC.CODIGO = IP.LANCAMENTO and OC.DOCUMENTO = " + SqlString(FNUMERO_DOCUMENTO) + ")",
      "where IP.ENVIRONMENT in(" + FENVIRONMENT_LIST + ")",
      "and IP.MOVIMENTO = 'ORC'",
  };
}

void TOrvQryBudgetToSaleOrder::BuildSQL() {
  SQL() = {
      "select first 1 skip 0",
      "  OC.CODIGO as CODIGO_ORCAMENTO,",
      "  PE.CODIGO as CODIGO_PEDIDO",
      "from ORCAMENTO OC",
      "inner join PEDIDO PE on (PE.NUM_OC = OC.CODIGO and PE.DT_CANCELAR is null)",
      "where OC.CODIGO = " + SqlInteger(FCODIGO_ORCAMENTO),
      "order by OC.CODIGO",
  };
}

void TOrvQryIntegrBudgetStatusByID::BuildSQL() {
  SQL() = {
      "select IOS.STATUS_ORCAMENTO",
      "from INTEGRACAO_ORCAMENTO_STATUS IOS",
      "where IOS.FILIAL = " + SqlInteger(FCODIGO_FILIAL),
      "and IOS.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and IOS.STATUS_ID = " + SqlString(FSTATUS_ID),
  };
}

const char* const TOrvQryIntegrWrittenColumns::kColumns =
    "R.DIGEST, R.CABECALHO, R.ITENS, R.FRETE, R.PEDIDO_ID, R.ORC_CABECALHO, R.ORC_ITENS, R.ORC_FRETE, R.ADOTADO, "
    "R.ORC_FRETE_PARTE, R.ORC_LINHAS, R.STATUS_ID, R.STATUS_DESCRICAO, R.STATUS_DEVIDO, R.STATUS_PROXIMA, "
    "R.STATUS_RECUSA, R.STATUS_ANTES, R.ENDERECO_DEVIDO";

void TOrvQryIntegrWrittenOrder::BuildSQL() {
  SQL() = {
      std::string("select ") + kColumns + " from ORV_PEDIDOS_GRAVADOS R",
      "where R.ORCAMENTO = " + SqlInteger(FORCAMENTO),
      "and R.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
  };
}

void TOrvQryIntegrWrittenPlatformOrders::BuildSQL() {
  SQL() = {
      "select R.PEDIDO_ID, R.ORCAMENTO, R.DIGEST, R.ADOTADO, OC.FILIAL, OC.CODIGO, IP.LANCAMENTO, R.STATUS_DEVIDO",
      "from ORV_PEDIDOS_GRAVADOS R",
      "left join INTEGRACAO_PEDIDOS IP on (IP.LANCAMENTO = R.ORCAMENTO and IP.MOVIMENTO = 'ORC'",
      "  and IP.ID = R.PEDIDO_ID and IP.ENVIRONMENT = R.ENVIRONMENT)",
      "left join ORCAMENTO OC on (OC.CODIGO = R.ORCAMENTO)",
      "where R.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and R.PEDIDO_ID between " + std::to_string(FPEDIDO_DE) + " and " + std::to_string(FPEDIDO_ATE),
  };
}

void TOrvQryIntegrOwedStatuses::BuildSQL() {
  const std::string filial = SqlInteger(FFILIAL);
  const std::string none = "not exists (select 1 from ORCAMENTO_STATUS S where S.CODIGO_ORCAMENTO = R.ORCAMENTO)";
  const std::string due =
      "(R.STATUS_PROXIMA is null or R.STATUS_PROXIMA <= " + TOrvDatabase::SqlDateTime(FNOW) + ")";
  const std::string mapped = "exists (select 1 from INTEGRACAO_ORCAMENTO_STATUS M where M.FILIAL = " + filial +
                             " and M.ENVIRONMENT = R.ENVIRONMENT and M.STATUS_ID = R.STATUS_ID and "
                             "M.STATUS_ORCAMENTO > 0)";
  // (each pass reads the refused ones by the index on STATUS_DEVIDO; the
  // others at the slower pace of FOUND)
  std::vector<std::string> which = {"R.STATUS_DEVIDO = 1 and " + due};
  if (FFOUND) {
    which.push_back("R.STATUS_DEVIDO = 2 and " + mapped);
    which.push_back("R.STATUS_DEVIDO = 0 and R.ADOTADO = 1 and " + none + " and " + mapped);
    if (FUNKNOWN)
      which.push_back("R.STATUS_DEVIDO is null and " + due + " and (R.CABECALHO = '-' or " + none +
                      ") and exists (select 1 from INTEGRACAO_ORCAMENTO_STATUS M where M.FILIAL = " + filial +
                      " and M.ENVIRONMENT = R.ENVIRONMENT and M.STATUS_ORCAMENTO > 0)");
  }
  std::string any;
  for (const std::string& w : which) any += (any.empty() ? "(" : " or (") + w + ")";
  SQL() = {
      "select first " + std::to_string(FROWS) +
          " R.ORCAMENTO, R.PEDIDO_ID, R.STATUS_ID, R.STATUS_DESCRICAO, R.STATUS_DEVIDO",
      "from ORV_PEDIDOS_GRAVADOS R",
      "join ORCAMENTO OC on (OC.CODIGO = R.ORCAMENTO and OC.FILIAL = " + filial + " and OC.DT_CANCELAR is null)",
      "join INTEGRACAO_PEDIDOS IP on (IP.LANCAMENTO = R.ORCAMENTO and IP.MOVIMENTO = 'ORC'",
      "  and IP.ID = R.PEDIDO_ID and IP.ENVIRONMENT = R.ENVIRONMENT)",
      "where R.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and coalesce(R.ADOTADO, 0) <> 2",
      "and not exists (select 1 from PEDIDO PE where PE.NUM_OC = R.ORCAMENTO and PE.DT_CANCELAR is null)",
      "and (" + any + ")",
      "order by R.STATUS_PROXIMA nulls first, R.ORCAMENTO",
  };
}

void TOrvQryIntegrOwedAddresses::BuildSQL() {
  SQL() = {
      "select first " + std::to_string(FROWS) + " R.ORCAMENTO, R.PEDIDO_ID, R.ENDERECO_DEVIDO",
      "from ORV_PEDIDOS_GRAVADOS R",
      "join ORCAMENTO OC on (OC.CODIGO = R.ORCAMENTO and OC.FILIAL = " + SqlInteger(FFILIAL) +
          " and OC.DT_CANCELAR is null)",
      "where R.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and R.ENDERECO_DEVIDO is not null and R.ENDERECO_DEVIDO <> ''",
      "and R.ORCAMENTO > " + SqlInteger(FAFTER),
      "order by R.ORCAMENTO",
  };
}

}  // namespace orv

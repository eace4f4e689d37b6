/*
 * Turns the values held by each query object into the text of one SELECT, built as a list of lines
 * and assigned whole to SQL(). Integers, dates and texts go through the Sql helpers and stand in
 * the text as literals, so setters must run before the text is built. The getters number the
 * columns from 0, so a column added, removed or moved in a select list must be matched in the
 * header.
 */
#include "queries/qry_integration_order_status.h"

#include "sql_text.h"

namespace orv {

// Date and reason of cancellation test the same column, PE.DT_CANCELAR, so both come from one
// record: an order cancelled without a reason gives a null reason, even if the quote has one. The
// left joins keep orders with no invoice or no issued NF-e; moving the NFE tests from the join to
// the where would drop those orders. The status subquery takes the newest entry by DATA, and an
// order with no entry gives null, read as 0.
void TOrvQrySalesOrderStatusSync::BuildSQL() {
  SQL() = {
      "select",
      "  PE.CODIGO as CODIGO_PEDIDO,",
      "  PE.EMISSAO as EMISSAO_PEDIDO,",
      "  PE.FECHADO as DATA_CONCLUSAO,",
      "  PE.EXPEDICAO as DATA_EXPEDICAO,",
      "  (case when PE.DT_CANCELAR is not null then PE.DT_CANCELAR else OC.DT_CANCELAR end) as DATA_CANCELAMENTO,",
      "  (case when PE.DT_CANCELAR is not null then PE.MT_CANCELAR else OC.MT_CANCELAR end) as MOTIVO_CANCELAMENTO,",
      "  FA.EMISSAO as DATA_FATURA,",
      "  FA.FATURA as NOTA_FISCAL,",
      "  NFE.CHAVE_ACESSO,",
      "  (select first 1 skip 0 PS.CODIGO_STATUS from PEDIDOS_STATUS PS where PS.CODIGO_PEDIDO = PE.CODIGO order by "
      "PS.DATA desc) as CODIGO_STATUS,",
      "  IPD.ID as SALESORDER_ID",
      "from INTEGRACAO_PEDIDOS IPD",
      "inner join ORCAMENTO OC on (OC.CODIGO = IPD.LANCAMENTO and IPD.MOVIMENTO = 'ORC' and IPD.SYNC_STATUS = 1)",
      "inner join PEDIDO PE on (PE.NUM_OC = OC.CODIGO)",
      "left outer join FATURA FA on (PE.NUM_FA = FA.CODIGO and PE.NUM_FA > 0)",
      "left outer join NFE on (FA.CODIGO = NFE.FATURA and NFE.STATUS = 'E' and NFE.MOVIMENTO = 'F')",
      "where PE.CODIGO > 0",
      "and PE.FILIAL = " + SqlInteger(FCompanyID),
      "order by PE.CODIGO",
  };
}

// Walks from the status mapping to the entries with that status, then to order, quote and imported
// order. The joins are inner, so an entry lacking one of these links gives no row. The date test
// includes its bound: an entry stamped exactly FDATA_UPDATE is returned. Two entries of one order
// give two rows, as does one status mapped to two values.
void TOrvQrySaleOrderStatus::BuildSQL() {
  SQL() = {
      "select PE.NUM_OC as CODIGO_ORCAMENTO, IP.ID, IPS.PARAMETRO_STATUS",
      "from INTEGRACAO_PEDIDO_STATUS IPS",
      "inner join PEDIDOS_STATUS PS on (PS.CODIGO_STATUS = IPS.PEDIDO_STATUS and PS.DATA >= " +
          SqlDateTime(FDATA_UPDATE) + ")",
      "inner join PEDIDO PE on (PE.CODIGO = PS.CODIGO_PEDIDO)",
      "inner join ORCAMENTO OC on (OC.CODIGO = PE.NUM_OC)",
      "inner join INTEGRACAO_PEDIDOS IP on (IP.LANCAMENTO = PE.NUM_OC and IP.MOVIMENTO = 'ORC')",
      "where IPS.FILIAL = " + SqlInteger(FCODIGO_FILIAL),
      "and IPS.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "order by IPS.FILIAL, IPS.ENVIRONMENT",
  };
}

std::string TOrvQryIntegraSalesOrderInvoices::Trimmed(std::size_t index) const {
  return TrimText(Fields(index).AsString());
}

// Gathers the lines in a local list because two of the filters are optional. The thirty columns
// take positions 0 to 29, in the order the getters expect.
void TOrvQryIntegraSalesOrderInvoices::BuildSQL() {
  std::vector<std::string> sql = {
      "select",
      "  VIF.CODIGO_FILIAL,",
      "  VIF.ENVIRONMENT,",
      "  VIF.CODIGO_FATURA,",
      "  VIF.FATURA_ID,",
      "  VIF.SYNC,",
      "  VIF.CODIGO_PEDIDO,",
      "  VIF.CODIGO_ORCAMENTO,",
      "  VIF.ORDER_ID,",
      "  VIF.DATA_EMISSAO,",
      "  VIF.NUMERO_FATURA,",
      "  VIF.SERIE_FATURA,",
      "  VIF.TOTAL_FATURA,",
      "  VIF.CHAVE_ACESSO,",
      "  VIF.FILIAL_FATURA,",
      "  VIF.VALOR_FRETE,",
      "  VIF.TIPO_NUM_CONHEC,",
      "  VIF.NUM_CONHEC,",
      "  VIF.DOCUMENTO_PEDIDO,",
      "  VIF.DATA_EMISSAO_HORA,",
      "  VIF.EXPED_DATA_CHEGADA,",
      "  VIF.EXPED_NUMERO_COTACAO,",
      "  VIF.EXPED_DATA_COLETA,",
      "  VIF.EXPED_PREVISAO_CHEGADA,",
      "  VIF.EXPED_URL_RASTREIO,",
      "  VIF.NOME_TRANSPORTADORA,",
      "  VIF.URL_BASE_RASTREIO,",
      "  VIF.FILIAL_CNPJ,",
      "  VIF.DESTINO_CPF_CNPJ,",
      "  VIF.DESTINO_PESSOA,",
      "  VIF.FATURA_CFOP",
      "from VWS_INTEGRACAO_FATURAS VIF",
      "where VIF.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and VIF.SYNC = 0",
  };
  // With company 3 and issuing branch 0, just the company line is added and invoices of every
  // issuing branch are read. Both tests start with "and", so they must follow the where lines
  // above.
  if (FCODIGO_FILIAL > 0) sql.push_back("and VIF.CODIGO_FILIAL = " + SqlInteger(FCODIGO_FILIAL));
  if (FFILIAL_FATURA > 0) sql.push_back("and VIF.FILIAL_FATURA = " + SqlInteger(FFILIAL_FATURA));
  // Added last because the optional filters have to stand before the order by.
  sql.insert(sql.end(), {"order by", "  VIF.CODIGO_FILIAL,", "  VIF.ENVIRONMENT,", "  VIF.CODIGO_FATURA"});
  SQL() = std::move(sql);
}

std::string TOrvQryIntegraSalesOrderInvoItems::Trimmed(std::size_t index) const {
  return TrimText(Fields(index).AsString());
}

// The keys match the first three columns of the invoice query, so its current row can supply them.
// Unlike there, a company of 0 is compared as 0 and does not widen the result. As the where fixes
// the first three sort columns, PRODUTO_ID decides the order of the rows.
void TOrvQryIntegraSalesOrderInvoItems::BuildSQL() {
  SQL() = {
      "select",
      "  VIFI.CODIGO_FILIAL,",
      "  VIFI.ENVIRONMENT,",
      "  VIFI.CODIGO_FATURA,",
      "  VIFI.CODIGO_CFOP,",
      "  VIFI.PRODUTO_ID,",
      "  VIFI.PRODUTO_SKU,",
      "  VIFI.PRODUTO_POSICAO,",
      "  VIFI.QUANTIDADE,",
      "  VIFI.PRODUTO_SKU_PREFIXO",
      "from VWS_INTEGRACAO_FATURAS_ITEMS VIFI",
      "where VIFI.CODIGO_FILIAL = " + SqlInteger(FCODIGO_FILIAL),
      "and VIFI.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and VIFI.CODIGO_FATURA = " + SqlInteger(FCODIGO_FATURA),
      "order by",
      "  VIFI.CODIGO_FILIAL,",
      "  VIFI.ENVIRONMENT,",
      "  VIFI.CODIGO_FATURA,",
      "  VIFI.PRODUTO_ID",
  };
}

// The form id is compared as text, unlike the marketplace charge lookup, which takes a number. The
// row limit keeps the answer to a single value.
void TOrvQryIntegrationPaymentsForms::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 IFP.TIPO_COBRANCA",
      "from INTEGRACOES_FORMAS_PGTOS IFP",
      "where IFP.FILIAL = " + SqlInteger(FCODIGO_FILIAL),
      "and IFP.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and IFP.FORMA_PGTO_ID = " + SqlString(FFORMA_PGTO_ID),
  };
}

}  // namespace orv

/*
 * Writes the statements for the platform lookups and for the status queue. Every filter is written
 * whatever its value, so a key left unset is searched as 0 or as an empty text, not skipped. Most
 * are keyed by company and environment; the salesman and variant queries take a single text
 * instead.
 */
#include "queries/qry_integration_platform.h"

#include "sql_text.h"

namespace orv {

void TOrvQryIntegrationMarketplace::BuildSQL() {
  SQL() = {
      "select first 1 skip 0 IMK.TIPO_COBRANCA, IMK.TAXA_MKTPLACE",
      "from INTEGRACAO_MARKETPLACE IMK",
      "where IMK.FILIAL = " + SqlInteger(FFILIAL),
      "and IMK.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and IMK.FORMA_PGTO_ID = " + SqlInteger(FFORMA_PGTO_ID),
  };
}

std::string TOrvQrySalesManByCpfCnpj::GetCOMIS_SOBRE() const { return TrimText(Fields(1).AsString()); }

// The document is compared as given, so digits with and without punctuation are different texts.
// There is no row limit: if salesmen 12 and 40 share a CPF, both come back, 12 first.
void TOrvQrySalesManByCpfCnpj::BuildSQL() {
  SQL() = {
      "select VE.CODIGO, VE.COMIS_SOBRE",     "from VENDEDOR VE",           "where VE.CODIGO > 0",
      "and VE.CPF = " + SqlString(FCPF_CNPJ), "order by VE.CODIGO, VE.CPF",
  };
}

std::string TOrvQryItemAttributesColorsValues::Trimmed(std::size_t index) const {
  return TrimText(Fields(index).AsString());
}

// The reference is the argument of a selectable procedure, so the choice of variants and their
// order are left to it.
void TOrvQryItemAttributesColorsValues::BuildSQL() {
  SQL() = {
      "select",
      "  O_PRODUTO,",
      "  O_TAMANHO,",
      "  O_POSICAO,",
      "  O_CODIGO_BARRAS,",
      "  O_GRADE,",
      "  O_CODIGO_GERADO,",
      "  O_CODIGO_COR,",
      "  O_DESCRICAO_COR",
      "from P_GRADE_TAMANHOS_PRODUTOS_CORES(" + SqlString(FREFERENCIA) + ")",
  };
}

// EM_USO is returned but not filtered, so the caller has to look at it. A condition whose EXPORTA
// is null fails the date test and is left out.
void TOrvQryPaymentConditions::BuildSQL() {
  SQL() = {
      "select",
      "  ICP.COND_PGTO,",
      "  CP.DESCRICAO,",
      "  CP.EM_USO,",
      "  CP.PARCELAS",
      "from INTEGRACAO_COND_PGTOS ICP",
      "inner join COND_PGTO CP on (CP.CODIGO = ICP.COND_PGTO and CP.EXPORTA >= " + SqlDateTime(FDATA_EXPORTA) + ")",
      "where ICP.FILIAL = " + SqlInteger(FFILIAL),
      "and ICP.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
  };
}

void TOrvQryPriceListIntegra::BuildSQL() {
  SQL() = {
      "select",
      "  ITB.TABELA_PRECO,",
      "  ITB.TABELA_ID",
      "from INTEGRACAO_TABELAS ITB",
      "where ITB.FILIAL = " + SqlInteger(FFILIAL),
      "and ITB.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "order by ITB.FILIAL, ITB.ENVIRONMENT, ITB.TABELA_PRECO, ITB.TABELA_ID",
  };
}

// The filters carry no alias, which works while this is the single table; a join to another table
// with a FILIAL column would need them qualified.
void TOrvQryIntegrCategoriesCollection::BuildSQL() {
  SQL() = {
      "select",
      " ICC.CATAGORIA_ID,",
      " ICC.PERCE_DESCONTO",
      "from INTEGRACAO_CATEG_COLECOES ICC",
      "where FILIAL = " + SqlInteger(FFILIAL),
      "and ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and COLECAO = " + SqlInteger(FCOLECAO),
  };
}

// The other text getters of this query return the field as it is read; this one alone is trimmed.
std::string TOrvQryOrderStatusQueue::GetDOCUMENTO_PEDIDO() const { return TrimText(Fields(14).AsString()); }

// The view is joined on order, company and environment together, so the same order number in
// another environment does not match. The join is inner: a queued order without a row in the view
// is not returned, and one with two rows there comes twice, with the same VERSAO.
void TOrvQryOrderStatusQueue::BuildSQL() {
  // Only lines up the continued join conditions; the spaces mean nothing to the database.
  const std::string indent(42, ' ');
  SQL() = {
      "select",
      "  IPSF.FILIAL,",
      "  IPSF.ENVIRONMENT,",
      "  IPSF.CODIGO_PEDIDO,",
      "  IPSF.STATUS_PEDIDO,",
      "  VIF.ORDER_ID,",
      "  VIF.URL_BASE_RASTREIO,",
      "  VIF.FILIAL_CNPJ,",
      "  VIF.NUMERO_FATURA,",
      "  VIF.DESTINO_CPF_CNPJ,",
      "  VIF.DESTINO_PESSOA,",
      "  VIF.NUM_CONHEC,",
      "  VIF.EXPED_URL_RASTREIO,",
      "  VIF.EXPED_DATA_CHEGADA,",
      "  VIF.NOME_TRANSPORTADORA,",
      "  VIF.DOCUMENTO_PEDIDO,",
      "  VIF.CODIGO_ORCAMENTO,",
      "  IPSF.RDB$RECORD_VERSION as VERSAO",
      "from INTEGRA_PEDIDO_STATUS_FILA IPSF",
      "inner join VWS_INTEGRACAO_FATURAS VIF on (VIF.CODIGO_PEDIDO = IPSF.CODIGO_PEDIDO and",
      indent + "VIF.CODIGO_FILIAL = IPSF.FILIAL and",
      indent + "VIF.ENVIRONMENT = IPSF.ENVIRONMENT)",
      "where IPSF.FILIAL = " + SqlInteger(FFILIAL),
      "and IPSF.ENVIRONMENT = " + SqlInteger(FENVIRONMENT),
      "and IPSF.STATUS_PEDIDO = " + SqlSmallInt(FSTATUS_PEDIDO),
  };
}

}  // namespace orv

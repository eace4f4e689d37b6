#include "qry_shipping.h"

#include "sql_text.h"

namespace orv {

void TOrvQryShippingPendingByID::BuildSQL() {
  SQL() = {"select",
           " CF.LANCAMENTO,",
           " CF.FILIAL,",
           " CF.TIPO_PESSOA,",
           " CF.CODIGO_PESSOA,",
           " ITF.ENVIRONMENT,",
           " IE.ENVIROM_CLASS,",
           " CFM.FATURA,",
           " FA.CODIGO as CODIGO_FATURA,",
           " FA.FATURA as NOTA_FISCAL,",
           " NFE.CHAVE_ACESSO,",
           " CFE.DATA_CHEGADA",
           "from CONHECIMENTO_FRETE CF",
           "inner join INTEGRACAO_TRANSP_FORNECEDOR ITF on (ITF.FILIAL = CF.FILIAL and ITF.CODIGO_FORNECEDOR = "
           "CF.CODIGO_PESSOA)",
           "inner join INTEGRACAO_ENVIROMENT IE on (IE.ENVIROM_ID = ITF.ENVIRONMENT)",
           "left join CONHECIMENTO_FRETE_CHEGADA CFE on (CF.LANCAMENTO = CFE.CONHECIMENTO_FRETE)",
           "left join CONHECIMENTO_FRETE_MOVIMENTO CFM on (CF.LANCAMENTO = CFM.CONHECIMENTO_FRETE and CFM.FATURA > 0)",
           "left join FATURA FA on (CFM.FATURA = FA.CODIGO and FA.DT_CANCELAR is null)",
           "left join NFE on (FA.CODIGO = NFE.FATURA and NFE.MOVIMENTO = 'F' and NFE.CODIGO_RESPOSTA in(100))",
           "where CF.LANCAMENTO = " + SqlInteger(FLANCAMENTO)};
}

std::string TOrvQryInvoiceTracking::GetFATURA() const { return TrimText(Fields(2).AsString()); }
std::string TOrvQryInvoiceTracking::GetENVIROM_CLASS() const { return TrimText(Fields(4).AsString()); }
std::string TOrvQryInvoiceTracking::GetCHAVE_ACESSO() const { return TrimText(Fields(5).AsString()); }

void TOrvQryInvoiceTracking::BuildSQL() {
  SQL() = {"select",
           "  FA.CODIGO,",
           "  FA.FILIAL,",
           "  FA.FATURA,",
           "  ITF.ENVIRONMENT,",
           "  IE.ENVIROM_CLASS,",
           "  NFE.CHAVE_ACESSO",
           "from FATURA FA",
           "left join INTEGRACAO_TRANSP_FORNECEDOR ITF on (FA.FILIAL = ITF.FILIAL and FA.TRANSPORTE = "
           "ITF.CODIGO_FORNECEDOR)",
           "left join NFE on (FA.CODIGO = NFE.FATURA and NFE.MOVIMENTO = 'F' and NFE.CODIGO_RESPOSTA in(100))",
           "left join INTEGRACAO_ENVIROMENT IE on (ITF.ENVIRONMENT = IE.ENVIROM_ID)",
           "where FA.CODIGO = " + SqlInteger(FCODIGO_FATURA)};
}

}  // namespace orv

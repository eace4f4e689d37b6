#include "qry_invoice.h"

#include "sql_text.h"

namespace orv {
namespace {

std::string TrimmedText(const TOrvField& field) { return TrimText(field.AsString()); }
double NumberOrZero(const TOrvField& field) { return field.IsNull() ? 0 : field.AsFloat(); }

}  // namespace

std::string TOrvQryInvoice::Text(int i) const { return TrimmedText(Fields(i)); }
double TOrvQryInvoice::Number(int i) const { return NumberOrZero(Fields(i)); }

void TOrvQryInvoice::BuildSQL() {
  SQL() = {"select",
           "  FA.CODIGO as CODIGO_FATURA,",
           "  FA.NUM_PE as CODIGO_PEDIDO,",
           "  FA.P_BRUTO as PESO_BRUTO,",
           "  FA.P_LIQUIDO as PESO_LIQUIDO,",
           "  FA.TRANSPORTE as CODIGO_TRANSPORTE,",
           "  FA.FATURA as NOTA_FISCAL,",
           "  FA.MODELO as MODELO_FATURA,",
           "  FA.SERIE as SERIE_FATURA,",
           "  FA.EMISSAO as EMISSAO_FATURA,",
           "  FA.TOTAL_NOTA as TOTAL_FATURA,",
           "  FA.ADICIONAIS as OBS_FATURA,",
           "  FA.QUANTIDADE as VOLUMES_FATURA,",
           "  FA.FILIAL as FILIAL_FATURA,",
           "  FI.FANTASIA as FILIAL_FANTASIA,",
           "  FI.RAZAO as FILIAL_NOME,",
           "  FI.CNPJ as FILIAL_CNPJ,",
           "  FI.IE as FILIAL_IE,",
           "  FI.EMAIL as FILIAL_EMAIL,",
           "  FI.HOST as FILIAL_SITE,",
           "  FI.FONE as FILIAL_TELEFONE,",
           "  FI.FAX as FILIAL_FAX,",
           "  FI.EMAIL as FILIAL_EMAIL,",
           "  FI.ENDERECO as FILIAL_LOGRADOURO,",
           "  FI.NUMERO as FILIAL_LOGRADOURO_NUMERO,",
           "  FI.COMPLEM as FILIAL_COMPLEMENTO,",
           "  FI.BAIRRO as FILIAL_BAIRRO,",
           "  FI.CIDADE as FILIAL_NOME_CIDADE,",
           "  FI.UF as FILIAL_UF_CIDADE,",
           "  FI.CEP as FILIAL_CEP,",
           "  FI.COD_CIDADE as FILIAL_CODIGO_CIDADE,",
           "  CEPFI.COD_UF as FILIAL_CODIGO_UF,",
           "  DT.DEST_FANTASIA,",
           "  DT.DEST_NOME_COMPLETO,",
           "  DT.DEST_CPF_CNPJ,",
           "  DT.DEST_RG_IE,",
           "  DT.DEST_PESSOA,",
           "  DT.DEST_ENDPRI_LOGRAD,",
           "  DT.DEST_ENDPRI_NUMERO,",
           "  DT.DEST_ENDPRI_COMPLEM,",
           "  DT.DEST_ENDPRI_BAIRRO,",
           "  DT.DEST_ENDPRI_CIDADE,",
           "  DT.DEST_ENDPRI_UF,",
           "  DT.DEST_ENDPRI_CODIGO_CIDADE,",
           "  DT.DEST_ENDPRI_CODIGO_PAIS,",
           "  DT.DEST_ENDPRI_CODIGO_UF,",
           "  DT.DEST_ENDPRI_CEP,",
           "  DT.DEST_FONE,",
           "  DT.DEST_FAX,",
           "  DT.DEST_CELULAR,",
           "  DT.DEST_EMAILS,",
           "  DT.DEST_SITES,",
           "  DT.DEST_FONE_DDD,",
           "  DT.DEST_FAX_DDD,",
           "  DT.DEST_CEL_DDD,",
           "  DT.DEST_FONE_NUMERO,",
           "  DT.DEST_FAX_NUMERO,",
           "  DT.DEST_CEL_NUMERO,",
           "  EE.SEQUENCIA as ENDENTR_SEQUENCIA,",
           "  EE.IDENTIFICACAO as ENDENTR_IDENTIFICACAO,",
           "  EE.LOGRADOURO as ENDENTR_LOGRADOURO,",
           "  EE.LOGRADOURO_NUMERO as ENDENTR_LOGRAD_NUMERO,",
           "  EE.LOGRADOURO_COMPLEM as ENDENTR_COMPLEM,",
           "  EE.BAIRRO as ENDENTR_BAIRRO,",
           "  EE.CODIGO_CIDADE as ENDENTR_CODIGO_CIDADE,",
           "  EE.CEP as ENDENTR_CEP,",
           "  CEPEE.CIDADE as ENDENTR_NOME_CIDADE,",
           "  CEPEE.UF as ENDENTR_UF_CIDADE,",
           "  NFE.CHAVE_ACESSO,",
           "  FO.NOME as TRANSP_NOME,",
           "  FO.FANTASIA as TRANSP_FANTASIA,",
           "  FO.CPF as TRANSP_CPF,",
           "  FO.RG as TRANSP_RG,",
           "  FO.ENDERECO as TRANSP_LOGRAD_ENDER,",
           "  FO.NUMERO as TRANSP_LOGRAD_NUMERO,",
           "  FO.BAIRRO as TRANSP_BAIRRO,",
           "  FO.CIDADE as TRANSP_NOME_CIDADE,",
           "  FO.UF as TRANSP_UF_CIDADE,",
           "  FO.CEP as TRANSP_CEP_CIDADE,",
           "  FO.HTTP as TRANSP_HTTP,",
           "  FO.EMAIL as TRANSP_EMAIL,",
           "  FO.DDD_FON as TRANSP_DDD_FONE,",
           "  FO.FONE as TRANSP_FONE,",
           "  FO.DDD_FAX as TRANSP_DDD_FAX,",
           "  FO.FAX as TRANSP_FAX,",
           "  FO.DDD_CEL as TRANSP_DDD_CELULAR,",
           "  FO.CELULAR as TRANSP_CELULAR",
           "from FATURA FA",
           "left join FILIAL FI on (FA.FILIAL = FI.CODIGO)",
           "left join P_DESTINATARIO(FA.CLIENTE, FA.TIPOCLIENTE) DT on (DT.DEST_CODIGO = FA.CLIENTE)",
           "left join NFE_ENDERECO_ENTREGA FATEE on (FATEE.MOVIMENTO = 'FAT' and",
           "                                         FA.CODIGO = FATEE.LANCAMENTO)",
           "left join ENDERECO_ENTREGA EE on (FATEE.SEQUENCIA = EE.SEQUENCIA and",
           "                                  FA.TIPOCLIENTE = EE.ORIGEM and",
           "                                  FA.CLIENTE = EE.CODIGO)",
           "left join CEP CEPEE on (EE.CODIGO_CIDADE = CEPEE.CODIGO)",
           "left join CEP CEPFI on (FI.COD_CIDADE = CEPFI.CODIGO)",
           "left join NFE on (FA.CODIGO = NFE.FATURA and NFE.MOVIMENTO = 'F' and NFE.CODIGO_RESPOSTA in(100))",
           "left join FORNECEDOR FO on (FA.TRANSPORTE = FO.CODIGO)",
           "where FA.CODIGO = " + SqlInteger(FCODIGO_FATURA)};
}

std::string TOrvQryInvoiceItems::GetCODIGO_PRODUTO() const { return TrimmedText(Fields(1)); }
std::string TOrvQryInvoiceItems::GetDESCRICAO_PRODUTO() const { return TrimmedText(Fields(2)); }
std::string TOrvQryInvoiceItems::GetUN_PRODUTO() const { return TrimmedText(Fields(3)); }
double TOrvQryInvoiceItems::GetQUANTIDADE() const { return NumberOrZero(Fields(4)); }
double TOrvQryInvoiceItems::GetVALOR_UNITARIO() const { return NumberOrZero(Fields(5)); }
double TOrvQryInvoiceItems::GetTOTAL_PRODUTO() const { return NumberOrZero(Fields(6)); }
std::string TOrvQryInvoiceItems::GetCODIGO_NCMSH() const { return TrimmedText(Fields(7)); }

void TOrvQryInvoiceItems::BuildSQL() {
  SQL() = {"select",
           "  FC.SEQ as NUMERO_ITEM,",
           "  FC.PRODUTO as CODIGO_PRODUTO,",
           "  FC.DESCRICAO as DESCRICAO_PRODUTO,",
           "  FC.UNIDADE as UN_PRODUTO,",
           "  FC.SAIDA as QUANTIDADE,",
           "  FC.VALOR as VALOR_UNITARIO,",
           "  FC.TOTAL_PRODUTO,",
           "  PR.CODIGO_NCMSH",
           "from FAT_CORP FC",
           "left join PRODUTO PR on (FC.PRODUTO = PR.CODIGO)",
           "where FC.NOTA = " + SqlInteger(FCODIGO_FATURA),
           "and FC.PS = 'P'",
           "order by FC.NOTA, FC.SEQ"};
}

}  // namespace orv

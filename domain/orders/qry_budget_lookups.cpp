#include "qry_budget_lookups.h"

#include <array>
#include <string_view>

namespace orv {
namespace {

// The columns of V_ORCAMENTOS in the order the getters read them.
constexpr std::array<std::string_view, 72> kBudgetColumns = {
    "PEDIDO",
    "EMISSAO",
    "ENTREGA",
    "TIPO_PESSOA",
    "CLIENTE",
    "NOME_CLIENTE",
    "CONTATO",
    "CNPJCPF",
    "IERG",
    "ENDERECO_LOGRADOURO",
    "ENDERECO_NUMERO",
    "ENDERECO_COMPLEM",
    "ENDERECO_BAIRRO",
    "ENDERECO_CIDADE",
    "ENDERECO_UF",
    "ENDERECO_CEP",
    "ENDERCOB_LOGRADOURO",
    "ENDERCOB_NUMERO",
    "ENDERCOB_COMPLEM",
    "ENDERCOB_BAIRRO",
    "ENDERCOB_CIDADE",
    "ENDERCOB_UF",
    "ENDERCOB_CEP",
    "ENDERENT_LOGRADOURO",
    "ENDERENT__NUMERO",
    "ENDERENT__COMPLEM",
    "ENDERENT_BAIRRO",
    "ENDERENT_CIDADE",
    "ENDERENT_UF",
    "ENDERENT_CEP",
    "TELEFONE",
    "FAX",
    "CELULAR",
    "NOME_VENDEDOR",
    "TELEFONE_VENDEDOR",
    "EMAIL_VENDEDOR",
    "COND_PGTO",
    "OBESERVACOES",
    "TOTAL_BRUTO",
    "TOTAL_LIQUIDO",
    "TOTAL_ACRESCIMO",
    "TOTAL_DESCONTO",
    "TOTAL_IPI",
    "TOTAL_FRETE",
    "CODIGO_TRANSPORTADORA",
    "NOME_TRANSPORTADORA",
    "ENDERECO_TRANSPORTADORA",
    "COMPLEM_TRANSPORTADORA",
    "BAIRRO_TRANSPORTADORA",
    "CIDADE_TRANSPORTADORA",
    "UF_TRANSPORTADORA",
    "CEP_TRANSPORTADORA",
    "TELEFONE_TRANSPORTADORA",
    "FANTASIA_FILIAL",
    "RAZAOSOCIAL_FILIAL",
    "ENDERECO_FILIAL",
    "NUMERO_FILIAL",
    "COMPLEM_FILIAL",
    "BAIRRO_FILIAL",
    "CIDADE_FILIAL",
    "UF_FILIAL",
    "CEP_FILIAL",
    "FONE_FILIAL",
    "FAX_FILIAL",
    "SAC_FILIAL",
    "CODIGO_FILIAL",
    "EMAIL_FILIAL",
    "FANTASIA_CLIENTE",
    "CODIGO_TIPO_COBR",
    "DESCRI_TIPO_COBR",
    "DEST_EMAILS_PADRAO",
    "DEST_EMAILS_ORCAMENTO"
};

}  // namespace

void TOrvQryBudget::BuildSQL() {
  SQL() = {"select"};
  for (std::size_t i = 0; i < kBudgetColumns.size(); ++i)
    SQL().push_back("  ORC." + std::string(kBudgetColumns[i]) + (i + 1 < kBudgetColumns.size() ? "," : ""));
  SQL().push_back("from V_ORCAMENTOS ORC");
  SQL().push_back("where ORC.PEDIDO = " + SqlInteger(FBUDGETID));
}

void TOrvQryBudgetItems::BuildSQL() {
  SQL() = {
      "select",
      "  OC.PS as TIPO_ITEM,",
      "  OC.PRODUTO as CODIGO_PRODUTO,",
      "  OC.SERVICO as CODIGO_SERVICO,",
      "  OC.DESCRICAO as DESCRICAO_PRODUTO,",
      "  OC.UNIDADE as UNIDADE_PRODUTO,",
      "  OC.SAIDA as QTDE,",
      "  cast(OC.VALOR as numeric(15,6)) as VALOR_UNITARIO,",
      "  cast(OC.TOTAL_PRODUTO as numeric(15,6)) as TOTAL_PRODUTO,",
      "  cast(OC.TOTAL_SERVICO as numeric(15,6)) as TOTAL_SERVICO,",
      "  OC.CODIGO as ORC_CORP_ID",
      "from ORC_CORP OC",
      "where OC.NOTA = " + SqlInteger(FBUDGETID),
      "order by OC.NOTA, OC.PS",
  };
}

void TOrvQryBudgetItemsVariations::BuildSQL() {
  SQL() = {
      "select",
      "  ORCAMENTO,",
      "  TAMANHO,",
      "  QTDE,",
      "  POSICAO",
      "from P_ORCAMENTO_ITENS_GRADE(" + SqlInteger(FBUDGETID) + ", " + SqlString(FBUDGETITEMID) + ")",
  };
}

void TOrvQryItemImageMain::BuildSQL() {
  SQL() = {
      "select PR.FOTO",
      "from PRODUTO PR",
      "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO),
      "order by PR.CODIGO",
  };
}

void TOrvQryListBudgetItemID::BuildSQL() {
  SQL() = {
      "select CODIGO",
      "from ORC_CORP",
      "where NOTA = " + SqlInteger(FCODIGO_ORCAMENTO),
  };
}

void TOrvQryBudgetsByOrderID::BuildSQL() {
  SQL() = {"select first 1 skip 0 OC.CODIGO", "from ORCAMENTO OC"};
  if (FDATA_REGISTRO > 0) {
    const std::string indent(40, ' ');
    SQL().push_back("inner join ORCAMENTO_STATUS_LOG OSL on (OSL.CODIGO_ORCAMENTO = OC.CODIGO and");
    SQL().push_back(indent + "OSL.STATUS_ORCAMENTO = 1 and");
    SQL().push_back(indent + "OSL.DATA_STATUS >= " + SqlDateTime(FDATA_REGISTRO) + ")");
  }
  SQL().push_back("where OC.VENDEDOR = " + SqlInteger(FCODIGO_VENDEDOR));
  SQL().push_back("and OC.ORVREP_PEDIDO = " + SqlInteger(FPEDIDO_ID));
  SQL().push_back("and OC.EMISSAO >= " + SqlDateTime(FDATA_EMISSAO));
  SQL().push_back("order by OC.CODIGO desc");
}

}  // namespace orv

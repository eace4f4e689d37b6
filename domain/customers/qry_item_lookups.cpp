#include "qry_item_lookups.h"

#include <vector>

#include "sql_text.h"

namespace orv {

void TOrvQryItemByCodeMain::BuildSQL() {
  SQL() = {"select",      "  PR.CODIGO,", "  PR.DESCRICAO,", "  PR.UNIDADE,", "  PR.GRADE,", "  PR.CORES",
           "from PRODUTO PR", "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO), "order by PR.CODIGO"};
}

void TOrvQryItemByBarCode::BuildSQL() {
  SQL() = {"select",
           "  CB.PRODUTO,",
           "  CB.COD_GRADE as CODIGO_GRADE,",
           "  CB.GRADE as POSICAO_GRADE,",
           "  CB.TAMANHO as TAMANHO_GRADE",
           "from CODIGOBARRAS CB",
           "where CB.CODIGOBARRAS = " + SqlQuoted(TrimText(FCODIGOBARRAS)),
           "order by CB.CODIGOBARRAS"};
}

void TOrvQryAttributePositionBySKU::BuildSQL() {
  SQL() = {"select first 1 skip 0 CB.GRADE, CB.PRODUTO", "from CODIGOBARRAS CB",
           "where cast((trim(CB.PRODUTO) || '-' || trim(CB.TAMANHO)) as varchar(50)) = " + SqlString(FSKU)};
}

void TOrvQryItemsPrices::BuildSQL() {
  std::vector<std::string> sql = {"select",
                                  "  PT.TABELA as CODIGO_TABELA,",
                                  "  TB.NOME as DESCRICAO_TABELA,",
                                  "  PT.VALORFMT",
                                  "from PROD_TAB PT",
                                  "inner join TABELA TB on (TB.CODIGO = PT.TABELA)",
                                  "where PT.TABELA > 0",
                                  "and PT.PRODUTO = " + SqlString(FPRODUTO)};
  if (const std::string tables = SqlIntegerList(FLISTA_TABELAS); !tables.empty())
    sql.push_back("and PT.TABELA in(" + tables + ")");
  sql.push_back("group by PT.TABELA, TB.NOME, PT.VALORFMT");
  SQL() = std::move(sql);
}

void TOrvQryGridTableAddition::BuildSQL() {
  std::vector<std::string> sql = {"select", "  GT.TABELA,", "  GT.POSICAO,", "  GT.VALOR_UNITARIO,", "  (case GT.POSICAO"};
  for (int n = 1; n <= kGridPositions; ++n)
    sql.push_back("     when 'GD" + TwoDigits(n) + "' then trim(GD.GRADE" + TwoDigits(n) + ")");
  sql.insert(sql.end(), {"  end) as TAMANHO", "from GRADE_TABELA GT", "left join GRADE GD on (GT.GRADE = GD.CODIGO)",
                         "where GT.GRADE = " + SqlInteger(FCODIGO_GRADE), "order by GT.GRADE, GT.TABELA"});
  SQL() = std::move(sql);
}

void TOrvQryItemAttributesValues::BuildSQL() {
  SQL() = {"select",
           "  PGTM.O_PRODUTO,",
           "  PGTM.O_CODIGO_BARRAS,",
           "  PGTM.O_CODIGO_GERADO,",
           "  PGTM.O_GRADE,",
           "  PGTM.O_POSICAO,",
           "  PGTM.O_TAMANHO",
           "from P_GRADE_TAMANHOS_PRODUTOS(" + SqlString(FCODIGO_PRODUTO) + ") PGTM"};
}

void TOrvQryItemWithImages::BuildSQL() {
  SQL() = {"select",
           "  PR.CODIGO,",
           std::string("  ") + (IsPhoto ? "PR.FOTO" : "null") + " as FOTO,",
           "  count(PEI.PRODUTO_IMAGEM)",
           "from PRODUTO PR",
           "left join PRODUTO_ECOMMERCE_IMAGENS PEI on (PR.CODIGO = PEI.PRODUTO and PEI.ATIVO = 1)",
           "where PR.CODIGO = " + SqlQuoted(TrimText(FCODIGO_PRODUTO)),
           std::string("group by PR.CODIGO") + (IsPhoto ? ", PR.FOTO" : "")};
}

void TOrvQryItemImages::BuildSQL() {
  SQL() = {"select",
           "  PEI.PRODUTO,",
           "  PEI.ORDEM,",
           "  PEI.PRODUTO_IMAGEM,",
           "  PEI.DESCRICAO,",
           "  PEI.ATIVO,",
           "  PEI.ARQUIVO_INTEGRACAO,",
           "  PRI.IMAGEM,",
           "  PRI.TIPO",
           "from PRODUTO_ECOMMERCE_IMAGENS PEI",
           "inner join PRODUTOS_IMAGENS PRI on (PRI.PRODUTO_IMAGEM = PEI.PRODUTO_IMAGEM)",
           "where PEI.PRODUTO = " + SqlString(FCODIGO_PRODUTO),
           "order by PEI.PRODUTO, PEI.ORDEM"};
}

void TOrvQryUnitsOfMeasurement::BuildSQL() {
  SQL() = {"select", "  UMD.CODIGO_UNI_MED,", "  UMD.DESCRICAO_UNI_MED", "from UNIDADES_MEDIDAS UMD",
           "order by UMD.CODIGO_UNI_MED"};
}

void TOrvQryActiveCollections::BuildSQL() {
  SQL() = {"select CO.CODIGO", "from COLECOES CO", "where coalesce(CO.ORVREP,0) = 1", "order by CO.CODIGO"};
}

void TOrvQryItemValidate::BuildSQL() {
  const std::string indent(32, ' ');
  SQL() = {"select",
           "  ( case when ( PAP.NAO_ENVIAR_APPS = 1 ) then 'N' else PR.ATIVO end ) as ATIVO,",
           "  coalesce(PR.REFERENCIA_BASE, 'N') as REFERENCIA_BASE,",
           "  coalesce(PA.BLOQUEAR, 0) as PRODUTO_AVISO_BLOQUEAR,",
           "  coalesce(PA.OBSERVACOES, '') as PRODUTO_AVISO_OBS,",
           "  coalesce(CO.ORVREP, 0) as COLECAO_ORVREP,",
           "  coalesce(PRE.SINCRONIZAR, 'N') as PRODUTO_SINCRONIZAR",
           "from PRODUTO PR",
           "left join COLECOES CO on (PR.COLECAO = CO.CODIGO)",
           "left join PRODUTO_AVISOS PA on (PR.CODIGO = PA.PRODUTO and",
           indent + SqlDate(FDATA_ATUAL) + " between PA.VALIDADE_INICIAL and PA.VALIDADE_FINAL and",
           indent + "PA.BLOQUEAR = 1)",
           "left join PRODUTO_ECOMMERCE PRE on (PR.CODIGO = PRE.PRODUTO)",
           "left join PRODUTO_APPS PAP on (PR.CODIGO = PAP.CODIGO_PRODUTO)",
           "where PR.CODIGO = " + SqlString(FCODIGO_PRODUTO),
           "order by PR.CODIGO"};
}

void TOrvQryPriceList::BuildSQL() {
  std::vector<std::string> sql = {"select", "  TB.CODIGO as CODIGO_TABELA,", "  TB.NOME as DESCRICAO_TABELA",
                                  "from TABELA TB", "where TB.CODIGO > 0"};
  if (const std::string codes = SqlIntegerList(FCODIGO_LIST); !codes.empty())
    sql.push_back("and TB.CODIGO in(" + codes + ")");
  sql.push_back("order by TB.CODIGO");
  SQL() = std::move(sql);
}

}  // namespace orv

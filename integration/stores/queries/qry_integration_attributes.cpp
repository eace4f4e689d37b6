#include "queries/qry_integration_attributes.h"

#include "sql_text.h"

namespace orv {

void TOrvQryIntegraAttributeGetName::BuildSQL() {
  std::vector<std::string> sql = {
      "select IA.IATTR_ID",
      "from INTEGRACAO_ATRIBUTES IA",
      "where IA.IATTR_NAME = " + SqlString(FATRIBUTE_NAME),
      "and IA.ENVIROM_ID = " + SqlSmallInt(FENVIROM_ID),
  };
  if (FCOMPANY_ID > 0) sql.push_back("and IA.FILIAL = " + SqlInteger(FCOMPANY_ID));
  sql.push_back("group by IA.IATTR_ID");
  SQL() = std::move(sql);
}

std::string TOrvQryIntegraProductCategory::GetCODIGO_PRODUTO() const { return TrimText(Fields(0).AsString()); }
std::string TOrvQryIntegraProductCategory::GetDESCRICAO_GRUPO() const { return TrimText(Fields(7).AsString()); }

void TOrvQryIntegraProductCategory::BuildSQL() {
  std::vector<std::string> sql = {
      "select",
      "  IPC.CODIGO_PRODUTO,",
      "  IPC.CATEGORY_ID,",
      "  IPC.ENVIROMENT,",
      "  IPC.DATA_INICIO,",
      "  IPC.DATA_TERMINO,",
      "  IPC.STATUS,",
      "  PR.GRUPO as CODIGO_GRUPO,",
      "  GP.DESCRICAO as DESCRICAO_GRUPO",
      "from INTEGRACAO_PRODUTO_CATEGORY IPC",
      "left join PRODUTO PR on (IPC.CODIGO_PRODUTO = PR.CODIGO)",
      "left join GRUPO GP on (PR.GRUPO = GP.CODIGO)",
      "where IPC.CODIGO_PRODUTO = " + SqlString(FCODIGO_PRODUTO),
      "and IPC.ENVIROMENT = " + SqlSmallInt(FENVIROMENT_ID),
  };
  if (FFILIAL > 0) sql.push_back("and IPC.FILIAL = " + SqlInteger(FFILIAL));
  sql.push_back("order by IPC.CODIGO_PRODUTO, IPC.ENVIROMENT, IPC.CATEGORY_ID");
  SQL() = std::move(sql);
}

void TOrvIntegraCategoryGrupoByID::BuildSQL() {
  SQL() = {
      "select ICG.CATEGORY_ID",
      "from INTEGRACAO_CATEGORIES_GRUPOS ICG",
      "where ICG.ENVIRONMENT = " + SqlInteger(FEnvironment),
      "and ICG.FILIAL = " + SqlInteger(FCompanyID),
      "and ICG.GRUPO = " + SqlInteger(FGrupoProduto),
      "group by ICG.CATEGORY_ID",
  };
}

std::string TOrvQryItemDetails::GetDESCRICAO() const { return TrimText(Fields(1).AsString()); }

void TOrvQryItemDetails::BuildSQL() {
  SQL() = {"select",    "  DT.DETALHE,",    "  DT.DESCRICAO,",
           "  DT.TIPO", "from DETALHES DT", "order by DT.TIPO, DT.DETALHE"};
}

std::string TOrvQryItemDetailsDescription::GetTEXTO() const { return TrimText(Fields(0).AsString()); }

void TOrvQryItemDetailsDescription::BuildSQL() {
  SQL() = {
      "select list(trim(PD.TEXTO), ascii_char(13)) as TEXTO",
      "from PRODUTO_DETALHES PD",
      "where PD.PRODUTO = " + SqlString(FCODIGO_PRODUTO),
      "group by PD.PRODUTO",
  };
}

void TOrvQryItemDetailsProducts::BuildSQL() {
  std::vector<std::string> sql = {
      "select",
      "  DP.DETALHE,",
      "  DP.ITEM,",
      "  DP.PRODUTO,",
      "  DP.DESCRICAO,",
      "  DI.DESCRICAO as DESCRICAO_ITEM,",
      "  DT.DESCRICAO as DESCRICAO_DETALHE",
      "from DETALHES_PRODUTOS DP",
      "left outer join DETALHES DT on (DP.DETALHE = DT.DETALHE)",
      "left outer join DETALHES_ITENS DI on (DP.DETALHE = DI.DETALHE and DP.ITEM = DI.ITEM)",
      "where DP.DETALHE = " + SqlInteger(FCODIGO_DETALHE),
  };
  if (FCODIGO_ITEM >= 0) sql.push_back("and DP.ITEM = " + SqlInteger(FCODIGO_ITEM));
  sql.push_back("and DP.PRODUTO = " + SqlString(FCODIGO_PRODUTO));
  sql.push_back("order by DP.DETALHE, DP.ITEM");
  SQL() = std::move(sql);
}

void TOrvQryItemEcommLinks::BuildSQL() {
  SQL() = {
      "select",
      "  VPEL.CODIGO_PRODUTO,",
      "  VPEL.ORDEM,",
      "  VPEL.TIPO_LINK,",
      "  VPEL.URL_LINK,",
      "  VPEL.TIPO_LINNK_DESCR",
      "from VWS_PRODUTO_ECOMMERCE_LINKS VPEL",
      "where VPEL.CODIGO_PRODUTO = " + SqlString(FCODIGO_PRODUTO),
      "and VPEL.TIPO_LINK = " + SqlSmallInt(FTIPO_LINK),
  };
}

}  // namespace orv

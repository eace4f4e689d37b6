#include "srv_orvadm_detalhes.h"

#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

std::string UpperTrim(const std::string& value) { return AsciiUpperCase(std::string(Trim(value))); }

// Rows changed from that moment until now.
std::string UpdatedSince(TDateTime moment) {
  return "DATA_UPDATE between " + SqlMdyDateTime(moment) + " and " + SqlMdyDateTime(Now());
}

}  // namespace

// ---------------------------------------------------------------- details

remote::TableStream TOrvSrvDbaOrvAdmDetalhes::GetDetalhes(std::int32_t ADetalhe) {
  FSql.clear();
  if (ADetalhe > 0) FSql += WhereOrAnd() + "CODIGO = " + std::to_string(ADetalhe) + "\r\n";
  return Rows("select CODIGO ,DESCRICAO ,CODIGO_TIPO ,DESCRICAO_TIPO from VWS_ORVREP_DETALHES " + FSql +
              "order by CODIGO");
}

remote::TableStream TOrvSrvDbaOrvAdmDetalhes::GetDetalhesItens(std::int32_t ADetalhe) {
  FSql.clear();
  if (ADetalhe > 0) FSql += WhereOrAnd() + "CODIGO = " + std::to_string(ADetalhe) + "\r\n";
  return Rows("select CODIGO ,ITEM ,DESCRICAO from VWS_ORVREP_DETALHES_ITENS " + FSql + "order by CODIGO, ITEM");
}

// ---------------------------------------------------------------- detail texts of a product

void TOrvSrvDbaOrvAdmDetalhesProdutos::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
  FCodigoDetalhe = 0;
}

void TOrvSrvDbaOrvAdmDetalhesProdutos::SetCodigoProduto(const std::string& Value) { FCodigoProduto = UpperTrim(Value); }

remote::TableStream TOrvSrvDbaOrvAdmDetalhesProdutos::GetDetalhesProdutos(TDateTime ADataUpdate) {
  FSql.clear();
  if (ADataUpdate > 0) {
    FSql += WhereOrAnd() + UpdatedSince(ADataUpdate) + "\r\n";
  }
  if (!FCodigoProduto.empty()) FSql += WhereOrAnd() + "CODIGO_PRODUTO = " + SqlQuoted(FCodigoProduto) + "\r\n";
  if (FCodigoDetalhe > 0) FSql += WhereOrAnd() + "CODIGO = " + std::to_string(FCodigoDetalhe) + "\r\n";
  const std::string sql =
      "select   CODIGO,   ITEM,   CODIGO_PRODUTO,   TEXTO,   DATA_UPDATE from VWS_ORVREP_DETALHES_PRODUTOS " +
      std::string(Trim(FSql)) + "  order by CODIGO, ITEM";
  Default();
  return Rows(sql);
}

// ---------------------------------------------------------------- measures of a product

void TOrvSrvDbaOrvAdmDetalhesProdutosMedidas::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
  FCodigoDetalhe = -1;
  FTamanho = -1;
}

void TOrvSrvDbaOrvAdmDetalhesProdutosMedidas::SetCodigoProduto(const std::string& Value) {
  FCodigoProduto = UpperTrim(Value);
}

remote::TableStream TOrvSrvDbaOrvAdmDetalhesProdutosMedidas::GetDetalhesMedidas(TDateTime ADataUpdate) {
  FSql.clear();
  if (ADataUpdate > 0) {
    FSql += WhereOrAnd() + UpdatedSince(ADataUpdate) + "\r\n";
  }
  if (!FCodigoProduto.empty()) FSql += WhereOrAnd() + "PRODUTO = " + SqlQuoted(FCodigoProduto) + "\r\n";
  if (FCodigoDetalhe > 0) FSql += WhereOrAnd() + "DETALHE = " + std::to_string(FCodigoDetalhe) + "\r\n";
  if (FTamanho > 0) FSql += WhereOrAnd() + "TAMANHO = " + std::to_string(FTamanho) + "\r\n";
  const std::string sql =
      "select   DETALHE,   ITEM,   PRODUTO,   TAMANHO,   MEDIDA_MINIMA,   MEDIDA_MAXIMA,   DESCRICAO_DETALHE,   "
      "TIPO_DETALHE,   DESCRICAO_ITEM,   DATA_UPDATE from VWS_ORVREP_DETALHES_PRODMEDIDAS " +
      std::string(Trim(FSql)) + " order by DETALHE, ITEM";
  Default();
  return Rows(sql);
}

remote::TableStream TOrvSrvDbaOrvAdmDetalhesProdutosMedidas::GetDetalhesItem(const std::string& ACodigoProduto,
                                                                         std::int32_t APosicaoTamanho,
                                                                         std::int32_t ACodigoDetalhe) {
  return Rows(SqlLines({"select", "  DI.DETALHE,", "  DI.ITEM,", "  DI.DESCRICAO as DESCRICAO_ITEM,", "  DMG.PRODUTO,",
                        "  DMG.TAMANHO,", "  DMG.MEDIDA_MINIMA,", "  DMG.MEDIDA_MAXIMA", "from DETALHES_ITENS DI",
                        "inner join DETALHES DT on (DT.DETALHE = DI.DETALHE and DT.TIPO = 1)",
                        "left outer join DETALHES_MEDIDAS_GRADES DMG on (DI.DETALHE = DMG.DETALHE and",
                        "                                                DI.ITEM = DMG.ITEM and",
                        "                                                DMG.PRODUTO = " + SqlQuoted(ACodigoProduto) +
                            " and",
                        "                                                DMG.TAMANHO = " +
                            std::to_string(APosicaoTamanho) + ")",
                        "where DI.DETALHE = " + std::to_string(ACodigoDetalhe), "order by DI.DETALHE, DI.ITEM"}));
}

remote::TableStream TOrvSrvDbaOrvAdmDetalhesProdutosMedidas::GetDetalhesProduto(const std::string& ACodigoProduto) {
  return Rows(SqlLines({"select MED.DETALHE, MED.DESCRICAO_DETALHE", "from VWS_ORVREP_DETALHES_PRODMEDIDAS MED",
                        "where MED.PRODUTO = " + SqlQuoted(ACodigoProduto), "and MED.MEDIDA_MINIMA > 0",
                        "group by MED.DETALHE, MED.DESCRICAO_DETALHE", "having count(distinct MED.ITEM) > 0"}));
}

// ---------------------------------------------------------------- characteristics of a product

void TOrvSrvDbaOrvAdmProdutosDetalhes::Default() {
  TOrvSrvDbaOrvRepBase::Default();
  FCodigoProduto.clear();
}

void TOrvSrvDbaOrvAdmProdutosDetalhes::SetCodigoProduto(const std::string& Value) { FCodigoProduto = UpperTrim(Value); }

remote::TableStream TOrvSrvDbaOrvAdmProdutosDetalhes::GetDetalhes(TDateTime ADataUpdate) {
  FSql.clear();
  if (ADataUpdate > 0) {
    FSql += WhereOrAnd() + UpdatedSince(ADataUpdate) + "\r\n";
  }
  if (!FCodigoProduto.empty()) FSql += WhereOrAnd() + "CODIGO_PRODUTO = " + SqlQuoted(FCodigoProduto) + "\r\n";
  const std::string sql = "select CODIGO_PRODUTO, ITEM, TEXTO, DATA_UPDATE from VWS_ORVREP_PRODUTOS_DETALHES " +
                          std::string(Trim(FSql)) + " order by CODIGO_PRODUTO, ITEM";
  Default();
  return Rows(sql);
}

}  // namespace orv

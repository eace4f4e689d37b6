#include "qry_item_stock.h"

#include <vector>

#include "sql_text.h"

namespace orv {

void TOrvQryCatalogVariantSimple::BuildSQL() {
  const std::string since = SqlDateTime(FI_DATA_ATUALIZA);
  std::vector<std::string> sql = {"select"};
  for (const char* c : {"CODIGO_PRODUTO", "CODIGO_SKU", "REFERENCIA", "DESCRICAO_PRODUTO", "CODIGO_COR",
                        "DATA_CADASTRO", "DATA_ATUALIZACAO", "DESCRICAO_COR", "TAMANHO", "SALDO_ESTOQUE",
                        "FILIAL_ESTOQUE", "TABELA_PRECO"})
    sql.push_back(std::string("  PR.") + c + ",");
  sql.insert(sql.end(), {"  PR.PRECO_VENDA", "from VWS_PRODUTOS_API PR",
                         "inner join USUARIO_FILIAL UF on (UF.CODIGO_USUARIO = " + SqlInt64(FUserID) +
                             " and UF.CODIGO_FILIAL = PR.FILIAL_ESTOQUE)",
                         "where ( (PR.DATA_CADASTRO >= " + since + ") or (PR.DATA_ATUALIZACAO > " + since + ") )"});
  if (const std::string tables = SqlIntegerList(FTabelas); !tables.empty())
    sql.push_back("and PR.TABELA_PRECO in(" + tables + ")");
  // by the row's key, so the pages of one date are the same each time
  sql.push_back("order by PR.CODIGO_SKU, PR.FILIAL_ESTOQUE, PR.TABELA_PRECO");
  SQL() = std::move(sql);
}

void TOrvQryItemsInactive::BuildSQL() {
  SQL() = {"select PR.CODIGO", "from PRODUTO PR", "where PR.ATIVO = 'N'",
           "and PR.EXPORTA >= " + SqlDateTime(FDATE_UPDATE), "order by PR.CODIGO, PR.ATIVO, PR.EXPORTA"};
}

void TOrvQryItemsInactiveCount::BuildSQL() {
  SQL() = {"select count(PR.CODIGO)", "from PRODUTO PR", "where PR.ATIVO = 'N'",
           "and PR.EXPORTA >= " + SqlDateTime(FDATE_UPDATE)};
}

std::string TOrvQryItemsStockBase::FromProcedure() const {
  return "from P_SALDO_ESTOQUE_INTEGRACAO(" + SqlInteger(FFILIAL) + ", " + SqlDateTime(FDATE_UPDATE) + ", 'N') SD";
}

void TOrvQryItemsStock::BuildSQL() {
  SQL() = {"select",
           "  SD.O_FILIAL,",
           "  SD.O_PRODUTO,",
           "  SD.O_SKU,",
           "  SD.O_SALDO_ESTOQUE,",
           "  SD.O_SINCRONIZAR,",
           "  SD.O_GERENCIA_ESTOQUE",
           FromProcedure()};
}

void TOrvQryItemsStockCount::BuildSQL() { SQL() = {"select count(O_SKU)", FromProcedure()}; }

void TOrvQryItemsStockList::BuildSQL() {
  std::vector<std::string> sql = {"select", "  EST.PRODUTO,", "  " + SqlInteger(FCODIGO_FILIAL) + " as FILIAL_COD,",
                                  "  PR.ESTOQUE_GRADE,", "  PR.DESCRICAO,", "  PR.UNIDADE,"};
  for (int n = 1; n <= kGridPositions; ++n)
    sql.push_back("  sum(PEG.ESGD" + TwoDigits(n) + ") as ESGD" + TwoDigits(n) + ",");
  for (int n = 1; n <= kGridPositions; ++n) sql.push_back("  GD.GRADE" + TwoDigits(n) + ",");
  sql.insert(sql.end(), {"  sum(EST.EST_ATUAL) as ESTOQUE_ATUAL", "from PROD_EST EST",
                         "inner join PRODUTO PR on (PR.CODIGO = EST.PRODUTO and"});
  const std::string indent(26, ' ');
  if (FCODIGO_GRUPO > 0) {
    sql.push_back(indent + "PR.ATIVO = 'S' and");
    sql.push_back(indent + "PR.GRUPO = " + SqlInteger(FCODIGO_GRUPO) + ")");
  } else {
    sql.push_back(indent + "PR.ATIVO = 'S')");
  }
  sql.insert(sql.end(), {"left join PROD_EST_GRADE PEG on (EST.CODIGO = PEG.CODIGO)",
                         "left join GRADE GD on (PR.GRADE = GD.CODIGO)", "where EST.EST_ATUAL > 0"});
  sql.push_back(FCODIGO_FILIAL <= 0 ? "and EST.FILIAL_COD between 1 and 999999999"
                                    : "and EST.FILIAL_COD = " + SqlInteger(FCODIGO_FILIAL));
  if (!TrimText(FCODIGO_PRODUTO).empty()) sql.push_back("and EST.PRODUTO = " + SqlString(FCODIGO_PRODUTO));
  if (!TrimText(FREFERENCIA_PRODUTO).empty())
    sql.push_back("and PR.REFERENCIA = " + SqlString(TrimText(FREFERENCIA_PRODUTO)));
  sql.insert(sql.end(), {"group by", "  EST.PRODUTO,", "  PR.ESTOQUE_GRADE,", "  PR.DESCRICAO,", "  PR.UNIDADE,"});
  for (int n = 1; n <= kGridPositions; ++n)
    sql.push_back("  GD.GRADE" + TwoDigits(n) + (n < kGridPositions ? "," : ""));
  sql.push_back("order by EST.PRODUTO");
  SQL() = std::move(sql);
}

std::vector<std::string> TOrvQrySerialBarCodeBase::RangeLines() {
  const std::string last = TrimText(FSerialFinal);
  if (last.empty() || last == "0") FSerialFinal = kLastSerial;
  std::vector<std::string> lines;
  if (FLoteInicial > 0) lines.push_back("and ES.LOTE between " + SqlInteger(FLoteInicial) + " and 999999999");
  const std::string first = TrimText(FSerialInicial);
  if (!first.empty() && first != "0") {
    if (first == TrimText(FSerialFinal))
      lines.push_back("and ES.CODIGO = " + SqlString(FSerialInicial));
    else
      lines.push_back("and ES.CODIGO between " + SqlString(FSerialInicial) + " and " + SqlString(FSerialFinal));
  }
  return lines;
}

void TOrvQrySerialBarCode::BuildSQL() {
  std::vector<std::string> sql = {"select",
                                  "  ES.CODIGO as SERIAL_ID,",
                                  "  substring(ES.CODIGO from 1 for 13) as CODIGO_BARRAS,",
                                  "  ES.PRODUTO as CODIGO_PRODUTO,",
                                  "  PR.DESCRICAO as DESCRICAO_PRODUTO,",
                                  "  FI.FANTASIA as MARCA_PRODUTO,",
                                  "  PR.GRUPO as CODIGO_GRUPO_PRODUTO,",
                                  "  GP.DESCRICAO as DESCR_GRUPO_PRODUTO,",
                                  "  LT.PRODUCAO01 as DATA_INICIO_PRODUTO,",
                                  "  LT.PRODUCAO02 as DATA_TERMINO_PRODUTO,",
                                  "  PP.PONTUACAO as PRODUTO_PONTUACAO",
                                  "from EXPEDICAO_SERIAL ES",
                                  "inner join PRODUTO PR on (PR.CODIGO = ES.PRODUTO and PR.TIPO = 'PA')",
                                  "left join COLECOES CO on (PR.COLECAO = CO.CODIGO)",
                                  "left join COLECOES_FILIAIS CF on (CO.CODIGO = CF.COLECAO)",
                                  "left join FILIAL FI on (CF.FILIAL = FI.CODIGO)",
                                  "left join GRUPO GP on (PR.GRUPO = GP.CODIGO)",
                                  "left join LOTE LT on (ES.LOTE = LT.CODIGO)",
                                  "left join PRODUTOS_PONTOS PP on (ES.PRODUTO = PP.PRODUTO)",
                                  "where ES.PEDIDO >= 0"};
  for (auto& line : RangeLines()) sql.push_back(std::move(line));
  sql.push_back("order by ES.CODIGO, ES.LOTE, ES.PEDIDO");
  SQL() = std::move(sql);
}

void TOrvQrySerialBarCodeCount::BuildSQL() {
  std::vector<std::string> sql = {"select count(*)", "from EXPEDICAO_SERIAL ES", "where ES.PEDIDO >= 0"};
  for (auto& line : RangeLines()) sql.push_back(std::move(line));
  SQL() = std::move(sql);
  SaveStatement("TOrvQrySerialBarCodeCount.sql");
}

}  // namespace orv

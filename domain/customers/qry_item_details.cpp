#include "qry_item_details.h"

#include <vector>

namespace orv {
namespace {

const std::vector<std::string> kValueColumns = {"select",         "  DI.DETALHE,",      "  DI.ITEM,",
                                                "  DI.DESCRICAO as DESCRICAO_ITEM,", "  DMG.PRODUTO,",
                                                "  DMG.TAMANHO,", "  DMG.MEDIDA_MINIMA,"};

const std::string kMeasureIndent(48, ' ');

// The measure joins up to the product condition, which the caller closes.
std::vector<std::string> MeasureJoins(const std::string& productLiteral) {
  return {"from DETALHES_ITENS DI", "inner join DETALHES DT on (DT.DETALHE = DI.DETALHE and DT.TIPO = 1)",
          "left outer join DETALHES_MEDIDAS_GRADES DMG on (DI.DETALHE = DMG.DETALHE and",
          kMeasureIndent + "DI.ITEM = DMG.ITEM and", kMeasureIndent + "DMG.PRODUTO = " + productLiteral};
}

}  // namespace

void TOrvQryItemDetailsItem::BuildSQL() {
  std::vector<std::string> sql = {"select",
                                  "  DI.DETALHE,",
                                  "  DI.ITEM,",
                                  "  DI.DESCRICAO as DESCRICAO_ITEM,",
                                  "  DT.TIPO as TIPO_ITEM",
                                  "from DETALHES_ITENS DI",
                                  "inner join DETALHES DT on (DT.DETALHE = DI.DETALHE)",
                                  "where DI.DETALHE = " + SqlInteger(FCODIGO_DETALHE)};
  if (FTIPO_ITEM > 0) sql.push_back("and DT.TIPO = " + SqlInteger(FTIPO_ITEM));
  sql.push_back("order by DI.DETALHE, DT.TIPO, DI.ITEM");
  SQL() = std::move(sql);
}

void TOrvQryItemDetailsValues::BuildSQL() {
  std::vector<std::string> sql = kValueColumns;
  sql.insert(sql.end(), {"  DMG.MEDIDA_MAXIMA,", "  case DMG.TAMANHO"});
  for (int n = 1; n <= kGridPositions; ++n) {
    const std::string padded = (n < 10 ? " " : "") + std::to_string(n);
    sql.push_back("    when " + padded + " then trim(GD.GRADE" + TwoDigits(n) + ")");
  }
  sql.push_back("  end as TAMANHO_GRADE");
  for (auto& line : MeasureJoins(SqlString(FCODIGO_PRODUTO))) sql.push_back(std::move(line));
  sql.back() += ")";
  sql.insert(sql.end(), {"left outer join PRODUTO PR on (DMG.PRODUTO = PR.CODIGO)",
                         "left outer join GRADE GD on (PR.GRADE = GD.CODIGO)",
                         "where DI.DETALHE = " + SqlInteger(FCODIGO_DETALHE), "and DI.ITEM = " + SqlInteger(FITEM),
                         "order by DI.DETALHE, DI.ITEM"});
  SQL() = std::move(sql);
}

void TOrvQryItemDimensions::BuildSQL() {
  SQL() = {"select MED.DETALHE, MED.DESCRICAO_DETALHE", "from VWS_ORVREP_DETALHES_PRODMEDIDAS MED",
           "where MED.PRODUTO = " + SqlString(FCODIGO_PRODUTO), "and MED.MEDIDA_MINIMA > 0",
           "group by MED.DETALHE, MED.DESCRICAO_DETALHE", "having count(distinct MED.ITEM) > 0"};
}

void TOrvQryItemDimensionsPosition::BuildSQL() {
  std::vector<std::string> sql = kValueColumns;
  sql.push_back("  DMG.MEDIDA_MAXIMA");
  for (auto& line : MeasureJoins(SqlString(FCODIGO_PRODUTO))) sql.push_back(std::move(line));
  sql.back() += " and";
  sql.push_back(kMeasureIndent + "DMG.TAMANHO = " + SqlSmallInt(FPOSICAO_GRADE) + ")");
  sql.insert(sql.end(), {"where DI.DETALHE = " + SqlInteger(FCODIGO_DETALHE), "order by DI.DETALHE, DI.ITEM"});
  SQL() = std::move(sql);
}

}  // namespace orv

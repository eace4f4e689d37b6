#pragma once
// The production-programme lists the shop-floor app fills its screens with,
// each a JSON array of one object per row. A query the database refuses
// throws EOrvSelectError; nothing found is an empty array.
#include <cstdint>
#include <string>

#include "dao_base.h"
#include "date_time.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmPpcp : public TOrvDAOBase {
 public:
  // [{"ID", "descricao"}]
  json::Array GetPpcpClassifica();
  // The programmes of the day of ADataProgram (any status), or the pending
  // ones of every day when it is not above 0; of one classification when
  // AClassID is above 0.
  json::Array GetPpcpPends(TDateTime ADataProgram, std::int32_t AClassID);
  // [{"ID", "nome", "funcao"}]
  json::Array GetPpcpPgrOperadores(std::int64_t AProgramID);
  // The items of a programme (one item and one cut order when above 0), or
  // one row per product with the quantities summed.
  json::Array GetPpcpPgrProdutos(std::int64_t AProgramID, std::int64_t AItemDI, std::int64_t AOCP,
                                 bool AAgruparProdutos);
  // [{"ID", "sequencia", "descricao", "horaInicio", "horaFinal", "tempoPdr"}]
  json::Array GetPpcpPgrPeriodos(std::int64_t AProgramID);
  // [{"ID", "descricao"}]: the description led by " [ Tpr: <minutes> min ] -> "
  // when the summed standard time is above 0.
  json::Array GetPpcpPgrOperacoes(const std::string& AProdutoID, std::int32_t AProgramID);
  // The stoppage kinds: [{"ID", "descricao", "padrao", "ativo"}]
  json::Array GetPpcpPgrOcorrencias();
};

}  // namespace orv

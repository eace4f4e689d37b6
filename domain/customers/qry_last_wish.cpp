#include "qry_last_wish.h"

namespace orv {

void TOrvQryLastWish::BuildSQL() {
  std::vector<std::string> sql = {"select"};
  for (const char* c : {"CODIGO_CLIENTE", "INTEGRACAO", "ENDERECO", "NUMERO", "COMPLEM", "BAIRRO", "CIDADE", "UF", "CEP",
                        "NOME_CLIENTE", "DDD", "FONE", "EMAIL", "CODIGO_SEGMENTO", "NOME_SEGMENTO",
                        "DATA_ULTIMO_PEDIDO", "CODIGO_ULTIMO_PEDIDO", "CPF"})
    sql.push_back(std::string("  VPI.") + c + ",");
  sql.insert(sql.end(), {
                            "  VPI.FANTASIA_CLIENTE",
                            "from V_PEDIDOS_INTEGRACAO VPI",
                            "where VPI.INTEGRACAO = 1",
                            "and VPI.DATA_ULTIMO_PEDIDO >= " + SqlDateTime(FDATA_ULTIMO_PEDIDO),
                            "order by VPI.DATA_ULTIMO_PEDIDO desc",
                            "rows " + std::to_string(kMaxRows),
                        });
  SQL() = std::move(sql);
}

}  // namespace orv

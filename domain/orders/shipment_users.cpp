#include "shipment_users.h"

#include <exception>

#include "database_manager.h"
#include "orv_query.h"
#include "sql_text.h"
#include "text_utils.h"

namespace orv {
namespace {

constexpr int kNamed = 10;

std::string Names(const std::vector<std::string>& users) {
  std::string text;
  for (std::size_t i = 0; i < users.size() && i < kNamed; ++i) text += (i ? ", " : "") + users[i];
  if (users.size() > kNamed) text += " e outros " + std::to_string(users.size() - kNamed);
  return text;
}

}  // namespace

std::vector<std::string> ShipmentUsersRefused(TOrvConnection& connection) {
  // the users the module's rights check lets in (not blocked, the right
  // enabled) with no branch
  TOrvQuery q(connection);
  q.SQL() = {"select first 1000 U.CODIGO, trim(coalesce(U.USUARIO, U.NOME))",
             "from USUARIOS U",
             "where (U.BLOQUEADO is null or U.BLOQUEADO <> 'S') and exists (select 1 from USU_CORP PER",
             "  where PER.USUARIO = U.CODIGO and PER.CODIGO = U.CODIGO || " + SqlQuoted("-" + std::string(kShipmentRight)) +
                 " and PER.HABILITA = 'Sim')",
             "  and not exists (select 1 from USUARIO_FILIAL UF where UF.CODIGO_USUARIO = U.CODIGO)",
             "order by U.CODIGO"};
  q.Open();
  std::vector<std::string> noBranch;
  for (; !q.Eof(); q.Next())
    noBranch.push_back(q.Fields(1).AsString() + " (" + std::to_string(q.Fields(0).AsInteger()) + ")");
  if (noBranch.empty()) return {};
  return {"Usuários com o direito " + std::string(kShipmentRight) +
          " (expedição) sem filial em USUARIO_FILIAL: a separação, as leituras de um pedido e as transportadoras "
          "recusam a eles todo pedido e nota (\"Pedido <n> Não Registrado e/ou Cadastrado!\"): " +
          Names(noBranch) + ". Dê a cada um as suas filiais em USUARIO_FILIAL."};
}

std::vector<std::string> ShipmentUsersStartLines() {
  try {
    const auto connection = TOrvDatabaseManager::NewConnectionMain();
    return ShipmentUsersRefused(*connection);
  } catch (const std::exception& e) {
    return {"Os usuários com o direito " + std::string(kShipmentRight) +
            " (expedição) não puderam ser conferidos: " + OneLine(e.what())};
  }
}

}  // namespace orv

#include "reach_rule.h"

#include <algorithm>
#include <cstdint>

#include "dao_base.h"
#include "db_query_base.h"
#include "qry_user.h"

namespace orv {
namespace {

constexpr const char* kNoRow = "1 = 0";

}  // namespace

std::string CustomerReach(const TReachCaller& caller, std::string_view code, std::string_view first,
                          std::string_view second) {
  if (!caller.salesMan) return {};
  if (*caller.salesMan <= 0) return kNoRow;
  const std::string v = std::to_string(*caller.salesMan);
  return "(" + std::string(first) + " = " + v + " or " + std::string(second) + " = " + v + " or " +
         std::string(code) + " in(" + CustomerLinks(*caller.salesMan, caller.branches) + "))";
}

std::string CustomerLinks(std::int64_t salesMan, std::string_view branches) {
  std::string links = "select X.CLIENTE from CLIENTES_VENDEDOR_FILIAL X where X.VENDEDOR = " + std::to_string(salesMan);
  if (!branches.empty()) links += " and X.FILIAL in(" + std::string(branches) + ")";
  return links;
}

std::string ReachedCustomerCount(const TReachCaller& caller, std::int64_t code) {
  std::string sql = "select count(*) from CLIENTES C where C.CODIGO = " + std::to_string(code);
  const std::string reach = CustomerReach(caller, "C.CODIGO", "C.VEND_COD_01", "C.VEND_COD_02");
  if (!reach.empty()) sql += " and " + reach;
  return sql;
}

std::string CustomerNotRegistered(std::string_view named) {
  return "Cliente " + std::string(named) + " não cadastrado";
}

std::string DocumentReach(const TReachCaller& caller, std::string_view branch, std::string_view salesMan) {
  std::string condition = std::string(branch) + " in(" + caller.branches + ")";
  if (!caller.salesMan) return condition;
  if (*caller.salesMan <= 0) return kNoRow;
  return condition + " and " + std::string(salesMan) + " = " + std::to_string(*caller.salesMan);
}

std::optional<std::string> SalesManWriteRefusal(const TReachCaller& caller, std::int64_t written,
                                                std::optional<std::int64_t> held) {
  if (!caller.salesMan) return std::nullopt;
  if (*caller.salesMan > 0 && written == *caller.salesMan) return std::nullopt;
  if (written == held.value_or(0)) return std::nullopt;
  return "Vendedor " + std::to_string(written) + " não liberado para o usuário";
}

std::string UserBranches(std::int64_t user) {
  return "select UF.CODIGO_FILIAL from USUARIO_FILIAL UF where UF.CODIGO_USUARIO = " + std::to_string(user);
}

TReachCaller ErpUserReach(TOrvConnection& connection, std::int64_t user) {
  TReachCaller caller;
  if (user <= 0) {
    caller.branches = "select F.CODIGO from FILIAL F";
    return caller;
  }
  caller.branches = UserBranches(user);
  auto row = TOrvDBQueryBase::Create<TOrvQryUser>(connection);
  row->SetUSR_ID(static_cast<std::int32_t>(std::min<std::int64_t>(user, INT32_MAX)));
  OpenOrThrow(*row);
  if (row->IsEmpty()) caller.salesMan = 0;
  else if (!row->GetUSR_CUSTOMER_ALL() && row->GetSLM_ID() > 0) caller.salesMan = row->GetSLM_ID();
  return caller;
}

}  // namespace orv

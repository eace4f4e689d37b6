#include "user_order_scope.h"

#include <utility>

#include "db_query_base.h"
#include "lib_system.h"
#include "orv_database.h"
#include "qry_customer_lookups.h"
#include "qry_user.h"
#include "reach_rule.h"
#include "sql_text.h"
#include "user_price_tables.h"

namespace orv {
namespace {

// The key of the order's JSON that holds the field; the charge type is where
// the quote takes it from.
std::string JsonFieldName(TOrderField field, bool chargeTypeOfPayment) {
  switch (field) {
    case TOrderField::Vendedor: return "salesMan[0].id";
    case TOrderField::Filial: return "company.id";
    case TOrderField::TabelaPreco: return "priceList.id";
    case TOrderField::CondPgto: return "payments[0].paymCond.id";
    case TOrderField::TipoCobranca: return chargeTypeOfPayment ? "payments[0].finanDocum.initials" : "formPaymentCode";
  }
  return {};
}

}  // namespace

TOrvUserOrderScope::TOrvUserOrderScope(std::int64_t AUserID)
    : FUserID(std::in_range<std::int32_t>(AUserID) && AUserID > 0 ? static_cast<std::int32_t>(AUserID) : 0) {}

void TOrvUserOrderScope::ReadUser() {
  if (FUserRead) return;
  FUserRead = true;
  if (FUserID <= 0) return;
  auto user = TOrvDBQueryBase::Create<TOrvQryUser>(Connection());
  user->SetUSR_ID(FUserID);
  OpenOrThrow(*user);
  if (user->IsEmpty()) return;
  FSalesMan = user->GetSLM_ID();
  FSalesManName = user->GetSLM_NICK_NAME();
  FSeesOthers = user->GetUSR_CUSTOMER_ALL();
  FPriceTables = ReadUserPriceTables(user->GetUSR_PRICE_TABLES());
}

std::int32_t TOrvUserOrderScope::OwnSalesMan() {
  ReadUser();
  return FSalesMan;
}

bool TOrvUserOrderScope::MayNameOtherSalesMen() {
  ReadUser();
  return FSeesOthers;
}

bool TOrvUserOrderScope::SalesManExists(std::int32_t salesMan) {
  return Count({"select count(*) from VENDEDOR", "where CODIGO = " + TOrvDatabase::SqlInteger(salesMan)}) > 0;
}

bool TOrvUserOrderScope::HasBranch(std::int32_t branch) {
  return Count({"select count(*) from USUARIO_FILIAL UF", "inner join FILIAL FI on (FI.CODIGO = UF.CODIGO_FILIAL)",
                "where UF.CODIGO_USUARIO = " + TOrvDatabase::SqlInteger(FUserID),
                "and UF.CODIGO_FILIAL = " + TOrvDatabase::SqlInteger(branch)}) > 0;
}

bool TOrvUserOrderScope::HasPriceTable(std::int32_t table) {
  ReadUser();
  if (FPriceTables.None()) return false;
  std::vector<std::string> sql = {"select count(*) from TABELA", "where CODIGO = " + TOrvDatabase::SqlInteger(table)};
  if (!FPriceTables.every) sql.push_back("and CODIGO in(" + FPriceTables.codes + ")");
  return Count(sql) > 0;
}

bool TOrvUserOrderScope::HasPaymentTerm(std::int32_t term) {
  return Count({"select count(*) from USUARIOS_COND_PGTO UCP", "inner join COND_PGTO CP on (CP.CODIGO = UCP.COND_PGTO)",
                "where UCP.USUARIO = " + TOrvDatabase::SqlInteger(FUserID), "and UCP.COND_PGTO = " + TOrvDatabase::SqlInteger(term)}) > 0;
}

bool TOrvUserOrderScope::HasChargeType(const std::string& code) {
  return Count({"select count(*) from USUARIOS_TIPO_COBRANCA UTC",
                "inner join DOCUMENTOS DC on (DC.CODIGO = UTC.TIPO_COBRANCA)",
                "where UTC.USUARIO = " + TOrvDatabase::SqlInteger(FUserID), "and UTC.TIPO_COBRANCA = " + TOrvDatabase::SqlString(code)}) > 0;
}

std::optional<std::string> TOrvUserOrderScope::CustomerRefusal(const TOrvModelSalesOrder& Value) {
  if (!Value.People) return std::nullopt;
  const std::string document = TOrvLibSystem::ToCpfCnpj(Value.People->FedCode);
  auto qry = TOrvDBQueryBase::Create<TOrvQryClienteCpfCnpj>(Connection());
  qry->SetCNPJ_CPF(document);
  if (!qry->Open()) {
    if (!qry->MessageResult().empty()) throw EOrvSelectError(qry->RefusalReason());
    return std::nullopt;  // a new customer
  }
  if (SelectInteger(ReachedCustomerCount(ErpUserReach(Connection(), FUserID), qry->GetCODIGO())) > 0)
    return std::nullopt;
  return "Campo \"people.fedCode\": " + CustomerNotRegistered(document);
}

std::int32_t TOrvUserOrderScope::Count(const std::vector<std::string>& lines) {
  return SelectInteger(JoinSqlLines(lines));
}

std::optional<std::string> TOrvUserOrderScope::Check(TOrvModelSalesOrder& Value) {
  // An object sent as null is none: nothing of it is on the user's lists.
  TOrvModelSalesMan* salesMan = Value.SalesMan.empty() ? nullptr : Value.SalesMan.front().get();
  TOrvModelSalesOrderPayments* payment = Value.Payments.empty() ? nullptr : Value.Payments.front().get();
  // The quote's charge type: the first payment's document, else the order's code.
  if (payment && !payment->FinanDocum) payment->FinanDocum = std::make_unique<TOrvModelFinanDocument>();
  const bool chargeTypeOfPayment = payment && !payment->FinanDocum->Initials.empty();
  std::string& chargeType = chargeTypeOfPayment ? payment->FinanDocum->Initials : Value.FormPaymentCode;

  TOrderScopeFields fields;
  fields.vendedor = salesMan ? salesMan->Id : 0;
  fields.filial = Value.Company ? Value.Company->Id : 0;
  fields.tabelaPreco = Value.PriceList ? Value.PriceList->Id : 0;
  // what the order names: without payments, no term; a charge type only when given
  if (payment) fields.condPgto = payment->PaymCond ? payment->PaymCond->Id : 0;
  else fields.condPgto.reset();
  if (TrimText(chargeType).empty()) fields.tipoCobranca.reset();
  else fields.tipoCobranca = chargeType;
  if (const auto refused = CheckOrderScope(*this, fields)) {
    return OrderScopeMessage(*refused, JsonFieldName(refused->field, chargeTypeOfPayment));
  }

  // the further salesmen (the quote's attendant, a new customer's second
  // salesman): his own or none, unless he may name others
  TReachCaller held;
  if (!FSeesOthers) held.salesMan = FSalesMan;
  for (std::size_t i = 1; i < Value.SalesMan.size(); ++i) {
    if (!Value.SalesMan[i]) continue;
    if (const auto refused = SalesManWriteRefusal(held, Value.SalesMan[i]->Id, std::nullopt)) {
      return OrderScopeMessage({TOrderField::Vendedor, *refused}, "salesMan[" + std::to_string(i) + "].id");
    }
  }

  // the customer of its document, when one is stored, is one he reaches:
  // another's reads as none, and is not his to make
  if (const auto refused = CustomerRefusal(Value)) return refused;

  chargeType = TrimText(chargeType);  // the code as it was found on the list
  if (salesMan && salesMan->Id == fields.vendedor) return std::nullopt;
  // None named: the user's own.
  if (Value.SalesMan.empty()) Value.AddSalesMan();
  if (!Value.SalesMan.front()) Value.SalesMan.front() = std::make_unique<TOrvModelSalesMan>();
  TOrvModelSalesMan& own = *Value.SalesMan.front();
  own.Id = fields.vendedor;
  if (!own.People) own.People = std::make_unique<TOrvModelPeople>();
  own.People->NickName = FSalesManName;
  return std::nullopt;
}

}  // namespace orv

#include "customer_document_rule.h"

#include <atomic>

#include "cmm_funcoes.h"
#include "lock_conflict.h"
#include "warning_log.h"
#include "write_keys.h"

namespace orv {
namespace {

// Whether the last customer made held the country row (a database without the keys' table).
std::atomic<bool> g_countryRowHeld{false};

TDocumentCustomer FindByDocument(fb::Transaction& tx, const std::string& document) {
  TDocumentCustomer found;
  fb::Statement statement(tx, "select first 1 CODIGO, NOME from CLIENTES where CPF = ? order by CODIGO desc");
  statement.setString(0, document);
  const auto rows = statement.open();
  if (rows->next() && !rows->isNull(0)) {
    found.code = static_cast<std::int32_t>(rows->getInt64(0));
    if (!rows->isNull(1)) found.name = rows->getString(1);
  }
  return found;
}

}  // namespace

std::string CustomersCountryRow() { return "PAISES " + std::to_string(kCustomersCountry); }

std::string CustomerDocumentRefusal(const std::string& document) {
  if (TOrvLibCmmFuncoes::ToOnlyNumber(document).empty() || TOrvLibCmmFuncoes::IsCpfCnpjValid(document)) return {};
  return "CPF/CNPJ inválido: o cliente " + TOrvLibCmmFuncoes::ToCpfCnpj(document) + " não pode ser gravado.";
}

std::string NewCustomerDocumentRefusal(const std::string& document) {
  if (TOrvLibCmmFuncoes::ToOnlyNumber(document).empty())
    return "cliente sem CPF/CNPJ: o cliente não pode ser gravado.";
  return CustomerDocumentRefusal(document);
}

TDocumentCustomer HoldCustomerDocument(fb::Transaction& tx, const std::string& document) {
  // most orders name a customer that exists: no row held for them
  if (auto found = FindByDocument(tx, document); found.code > 0) return found;
  if (const std::string refusal = CustomerDocumentRefusal(document); !refusal.empty()) throw ECustomerRefused(refusal);
  const bool keyed = HoldWriteKey(tx, CustomerDocumentKey(document));
  g_countryRowHeld = !keyed;
  // without the keys' table, the country row is the one all makers take turns on
  fb::Statement country(tx, keyed ? "select CODIGO_PAIS from PAISES where CODIGO_PAIS = ?"
                                  : "select CODIGO_PAIS from PAISES where CODIGO_PAIS = ? with lock");
  country.setInt(0, kCustomersCountry);
  if (!country.open()->next()) {
    throw ECustomerRefused("País " + std::to_string(kCustomersCountry) + " dos clientes não cadastrado: o cliente " +
                             document + " não pode ser gravado.");
  }
  return FindByDocument(tx, document);
}

std::string CustomerDocumentKey(const std::string& document) { return "CLIENTE " + document; }

std::string CustomerDocumentRow(const std::string& document) {
  return g_countryRowHeld ? CustomersCountryRow() : WriteKeyRow(CustomerDocumentKey(document));
}

std::string CustomerLockedMessage(const std::string& document) {
  return "Cliente " + document +
         " não gravado: o cadastro de clientes está em uso por outra gravação. Tente novamente.";
}

std::string ReportCustomerLocked(const std::string& document) {
  std::string text = CustomerLockedMessage(document);
  LogWarning("Registro bloqueado por outra transação: " + CustomerDocumentRow(document) + " (cliente " + document + ", " +
             std::to_string(kLockAttempts) + " tentativas)");
  return text;
}

}  // namespace orv

#pragma once
// The shipping data-access object behind the app's carrier methods: it checks
// the request, acts only on the calling user's companies, invoices and
// freight bills (an other's reads as one that is not there), finds the
// carrier configured for the invoice, freight bill or company, makes it (TOrvFactoryShippingCompany), loads its settings row and
// calls one carrier operation. Tracking results are not returned: the
// carriers write them into CONHECIMENTO_FRETE_TRACKING and the arrival and
// forecast dates. Each operation answers True or False with MessageResult.
//
// Each app call that asks a carrier holds one place among the server's
// carrier calls (carrier_calls.h) from its first carrier to its end; without
// one it is refused at once. The call gets one deadline when it starts
// (Timeout), shared by every carrier, invoice and request it walks. A carrier
// that was asked and failed writes an integration log row ("JSON", the
// operation, the document, "<carrier class>: <reason>"), status 0; one that
// did its work leaving a part out (Notice) the same row with status 1. A carrier given up
// on a time limit or refused for want of a place is told in GivenUp, for the
// server's log. The stop check (SetStopCheck) ends the call where it is: the
// request under way is cut, no further carrier is asked, and nothing is
// logged (CutByStop).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carrier_base.h"
#include "carrier_calls.h"
#include "dao_base.h"
#include "json_value.h"
#include "reach_rule.h"

namespace orv {

class TOrvDAOShipping : public TOrvDAOBase {
 public:
  // {"codigoEmpresa", "nfeCodigoFatura", "environmentID"}: a shipment order
  // of the invoice through the environment's carrier.
  bool SendOrder(const json::Object& Filter, std::optional<json::Object>& Data);
  // {"codigoEmpresa", "fornecedorId", "conhecFreteId", "codigoFatura",
  // "atualizaCteApi"}: with "atualizaCteApi" true, every carrier of the
  // invoice (or, without one, of the freight bill) tracks it; the others
  // still run when one fails. False when any of them tracked nothing, with
  // "<carrier class>: <why>" of each, joined by "; ".
  bool Tracking(const json::Object& Filter, std::optional<json::Object>& Data);
  // {"codigoEmpresa", "numeroObjetoSRO"}: the Correios tracking of the object.
  bool CorreioRastroSRO(const json::Object& Filter, std::optional<json::Object>& Data);

  // Lines for the server's log: each carrier given up or refused.
  const std::vector<std::string>& GivenUp() const { return FGivenUp; }
  // Asked before each carrier and while a request waits, on the thread that
  // runs the operation: true ends the call (the server is stopping).
  void SetStopCheck(TStopCheck ACheck) { FStop = std::move(ACheck); }
  // The stop check ended the call: its result says nothing of the carriers.
  bool CutByStop() const { return FCutByStop; }

 protected:
  // The class of the environment configured for the invoice's transporter;
  // False ('' in AClassName) when there is none.
  bool InvoiceCarrierClass(std::int64_t AInvoiceID, std::int64_t AEnvironmentID, std::string& AClassName);
  bool CompanyExists(std::int64_t ACompanyID);
  // Whether the company, invoice or freight bill is one the calling user
  // (UserCurrentID) acts for, by the reach rule (reach_rule.h): a company of
  // his branches; an invoice of his branches and, for a rep, of his
  // salesman; a freight bill of his branches.
  bool CallersCompany(std::int64_t ACompanyID);
  bool CallersInvoice(std::int64_t AInvoiceID);
  bool CallersFreightBill(std::int64_t AFreightBillID);
  bool SupplierExists(std::int64_t ASupplierID);
  bool IsSupplierApiIntegrated(std::int64_t ASupplierID, std::string& AMessage);
  // A row of ATable whose AKeyField equals AValue (compared as a text
  // literal); names must be plain identifiers.
  bool RecordExists(const std::string& AField, const std::string& ATable, const std::string& AKeyField,
                    const std::string& AValue);

 private:
  using TCarrierOperation = std::function<bool(TOrvFactoryIntegrationBaseShippingCompany&, std::string&)>;
  // The call starts: its deadline is set, it holds no place yet.
  void StartCall();
  // The carrier of the class with the settings of the company and
  // environment, on the call's deadline.
  std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany> MakeCarrier(const std::string& AClassName,
                                                                         std::int64_t ACompanyID,
                                                                         std::int64_t AEnvironmentID);
  // One operation (AOperation, on ADocument) of the class's carrier, inside
  // the call's place among the carrier calls: made, loaded, run; its row
  // when it failed (with the detail the message leaves out), and its line
  // when it was given up or had no place. The operation's result, its
  // message in AMessage.
  bool RunCarrier(const std::string& AClassName, std::int64_t ACompanyID, std::int64_t AEnvironmentID,
                  const std::string& AOperation, const std::string& ADocument, const TCarrierOperation& ARun,
                  std::string& AMessage);
  // One tracking row: the carrier of the row's class, or the message of a
  // row without one. False with "<class>: <why>" in AFailure when the row
  // could not be tracked.
  bool TrackRow(const std::string& AClassName, std::int64_t ACompanyID, std::int64_t AEnvironmentID,
                std::int64_t AFreightBillID, std::int64_t AInvoiceID, const std::string& ANumber,
                const std::string& AKey, std::string& AFailure);

  // The calling user, read once.
  const TReachCaller& Caller();

  std::vector<std::string> FGivenUp;
  std::optional<TReachCaller> FCaller;
  TStopCheck FStop;
  bool FCutByStop = false;
  std::chrono::steady_clock::time_point FDeadline;
  std::optional<TOrvCarrierSlot> FSlot;
};

}  // namespace orv

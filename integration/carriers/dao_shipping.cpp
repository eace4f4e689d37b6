/*
 * Checks a shipping request against the caller's reach and runs the carrier calls it needs:
 * sending an invoice's order, tracking an invoice or a freight bill, and tracking a Correios
 * object. Each operation calls StartCall, puts a PlaceGivenBack on FSlot, checks its filter, and
 * passes its work as a lambda to RunCarrier. RunCarrier takes the place among the running calls,
 * builds the carrier and handles logging and messages. FSlot, FDeadline and FCutByStop are shared
 * by all the rows of one operation, so StartCall must come before the first RunCarrier.
 */
#include "dao_shipping.h"

#include "carrier_calls.h"
#include "database_manager.h"
#include "db_query_base.h"
#include "lib_json.h"
#include "orv_database.h"
#include "queries/qry_integration_api.h"
#include "qry_shipping.h"
#include "reach_rule.h"
#include "sql_text.h"

namespace orv {
namespace {

// The SRO filter names no environment, so the carrier's settings are read with this one.
constexpr std::int64_t kCorreiosEnvironment = 17;
constexpr const char* kNoCompany = "Código da Empresa (Matriz/Filial) Não Informado";
constexpr const char* kCompanyNotFound = "Código da Empresa (Matriz/Filial) Não Cadastrada";
constexpr const char* kNotLinked = "Integração Não Vinculada a Transportadora";
constexpr const char* kNotIntegrated = "Fornecedor não está configurado para Integração via API";

// The reader owns a copy, so reading leaves the caller's filter as it was.
TOrvJSONObject Reader(const json::Object& filter) {
  TOrvJSONObject reader;
  reader.SetObject(std::make_unique<json::Object>(filter));
  return reader;
}

std::string Id(std::int64_t value) { return TOrvDatabase::SqlInt64(value); }

// Gives the call's place among the carrier calls back when it ends, however.
class PlaceGivenBack {
 public:
  explicit PlaceGivenBack(std::optional<TOrvCarrierSlot>& AHeld) : FHeld(AHeld) {}
  ~PlaceGivenBack() { FHeld.reset(); }
  PlaceGivenBack(const PlaceGivenBack&) = delete;
  PlaceGivenBack& operator=(const PlaceGivenBack&) = delete;

 private:
  // Refers to the optional and not to a place: the guard is made while FSlot is still empty and
  // gives back whatever it holds at the end, on an early return or an exception too.
  std::optional<TOrvCarrierSlot>& FHeld;
};

// The carriers holding the places, most first: "CorreiosRESTV1 3, BrasPressRESTV1 2".
std::string Holders(const TOrvCarrierBusy& ABusy) {
  std::string out;
  const auto& names = CarrierClassNames();
  for (const auto& [number, calls] : ABusy.ByCarrier) {
    // A class missing from the table has the number 0 and is left out; the others are one above
    // their index, so 2 reads names[1], "BrasPressRESTV1".
    if (number < 1 || number > static_cast<int>(names.size())) continue;
    out += (out.empty() ? "" : ", ") + names[number - 1] + " " + std::to_string(calls);
  }
  return out;
}

// What the app reads when its carrier call has no place.
std::string BusyMessage(const std::string& AClassName, const TOrvCarrierBusy& ABusy) {
  // CarrierFull tells the carrier's own limit from the server's; only the latter names the
  // carriers holding places.
  if (ABusy.CarrierFull)
    return "Transportadora " + AClassName + " ocupada: " + std::to_string(ABusy.OfCarrier) +
           " consulta(s) a ela em andamento no servidor; tente novamente em instantes";
  const std::string holders = Holders(ABusy);
  return "Transportadoras ocupadas: " + std::to_string(ABusy.InFlight) +
         " consulta(s) a transportadoras em andamento no servidor" + (holders.empty() ? "" : " (" + holders + ")") +
         "; tente novamente em instantes";
}

// The same for the server's log.
std::string BusyLine(const TOrvCarrierBusy& ABusy) {
  if (ABusy.CarrierFull)
    return std::to_string(ABusy.OfCarrier) + " chamada(s) a ela em andamento, o limite de uma transportadora";
  const std::string holders = Holders(ABusy);
  return std::to_string(ABusy.InFlight) + " chamada(s) a transportadoras em andamento, o limite do servidor" +
         (holders.empty() ? "" : " (" + holders + ")");
}

// Invoice 10 on freight bill 7 gives "Fatura 10 Conhecimento 7"; a bill of 0, as in SendOrder,
// leaves only "Fatura 10".
std::string InvoiceDocument(std::int64_t AInvoiceID, std::int64_t AFreightBillID) {
  std::string text = "Fatura " + std::to_string(AInvoiceID);
  if (AFreightBillID > 0) text += " Conhecimento " + std::to_string(AFreightBillID);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Checks

bool TOrvDAOShipping::InvoiceCarrierClass(std::int64_t AInvoiceID, std::int64_t AEnvironmentID,
                                          std::string& AClassName) {
  AClassName.clear();
  if (AInvoiceID <= 0) return false;
  // The link must match the invoice's company, its carrier and the environment. The left joins
  // keep the invoice's row without one, and an empty class name is then told as False.
  AClassName = SelectString(
      "select IE.ENVIROM_CLASS from FATURA FA left join INTEGRACAO_TRANSP_FORNECEDOR ITF on (FA.FILIAL = "
      "ITF.FILIAL and ITF.ENVIRONMENT = " +
      Id(AEnvironmentID) +
      " and ITF.CODIGO_FORNECEDOR = FA.TRANSPORTE) left join INTEGRACAO_ENVIROMENT IE on (ITF.ENVIRONMENT = "
      "IE.ENVIROM_ID) where FA.CODIGO = " +
      Id(AInvoiceID));
  return !AClassName.empty();
}

bool TOrvDAOShipping::RecordExists(const std::string& AField, const std::string& ATable,
                                   const std::string& AKeyField, const std::string& AValue) {
  const std::string field = TrimText(AField), table = TrimText(ATable), key = TrimText(AKeyField),
                    value = TrimText(AValue);
  if (field.empty() || table.empty() || key.empty() || value.empty()) return false;
  auto query = TOrvDBQueryBase::Create(Connection());
  // Field and table names cannot go in as quoted values, so they pass through CheckSqlName while
  // the value becomes a literal.
  query->SQL() = {"select " + CheckSqlName(field) + " from " + CheckSqlName(table) + " where " + CheckSqlName(key) +
                  " = " + SqlQuoted(value)};
  OpenOrThrow(*query);
  return !query->IsEmpty();
}

bool TOrvDAOShipping::CompanyExists(std::int64_t ACompanyID) {
  if (ACompanyID <= 0) return false;
  return RecordExists("CODIGO", "FILIAL", "CODIGO", std::to_string(ACompanyID));
}

const TReachCaller& TOrvDAOShipping::Caller() {
  // Read at the first use and kept as long as this object, so the check of each row in Tracking
  // does not read it again; the object must therefore stay with one user.
  if (!FCaller) FCaller = ErpUserReach(Connection(), UserCurrentID());
  return *FCaller;
}

bool TOrvDAOShipping::CallersCompany(std::int64_t ACompanyID) {
  return CompanyExists(ACompanyID) &&
         SelectInteger("select count(*) from FILIAL F where F.CODIGO = " + Id(ACompanyID) + " and F.CODIGO in(" +
                       Caller().branches + ")") > 0;
}

bool TOrvDAOShipping::CallersInvoice(std::int64_t AInvoiceID) {
  // Company and salesman both count here, while CallersFreightBill looks at the company alone; so
  // Tracking checks each invoice of a bill again for a salesman.
  return AInvoiceID > 0 && SelectInteger("select count(*) from FATURA FA where FA.CODIGO = " + Id(AInvoiceID) +
                                         " and " + DocumentReach(Caller(), "FA.FILIAL", "FA.VENDEDOR")) > 0;
}

bool TOrvDAOShipping::CallersFreightBill(std::int64_t AFreightBillID) {
  return AFreightBillID > 0 &&
         SelectInteger("select count(*) from CONHECIMENTO_FRETE CF where CF.LANCAMENTO = " + Id(AFreightBillID) +
                       " and CF.FILIAL in(" + Caller().branches + ")") > 0;
}

bool TOrvDAOShipping::SupplierExists(std::int64_t ASupplierID) {
  if (ASupplierID <= 0) return false;
  return orv::SelectInteger("select CODIGO  from FORNECEDOR  where CODIGO = " + Id(ASupplierID)) == ASupplierID;
}

bool TOrvDAOShipping::IsSupplierApiIntegrated(std::int64_t ASupplierID, std::string& AMessage) {
  // Set before the checks, so each early return already has its reason; success clears it.
  AMessage = kNotIntegrated;
  if (ASupplierID <= 0) return false;
  // A link of the supplier in whichever company is enough, provided its INTEGRACAO_REST row is
  // active; the company is not compared here.
  const std::int32_t found = orv::SelectInteger(
      "select ITF.CODIGO_FORNECEDOR  from INTEGRACAO_TRANSP_FORNECEDOR ITF  inner join INTEGRACAO_REST IR on "
      "(IR.FILIAL = ITF.FILIAL and  IR.ENVIRONMENT = ITF.ENVIRONMENT  and IR.active = 1)  where "
      "ITF.CODIGO_FORNECEDOR = " +
      Id(ASupplierID));
  if (found <= 0) return false;
  AMessage.clear();
  return true;
}

// ---------------------------------------------------------------------------
// Operations

void TOrvDAOShipping::StartCall() {
  FSlot.reset();
  FCutByStop = false;
  // One deadline for the whole operation: tracking a bill of four invoices gives all four calls
  // together one Timeout, not four.
  FDeadline = std::chrono::steady_clock::now() + TOrvCarrierCallSettings::Current().Timeout;
}

// Each call gets a new carrier, so one row's errors and counters do not pass to the next. The
// settings are read again from the database each time, so a change an earlier row stored there is
// seen.
std::unique_ptr<TOrvFactoryIntegrationBaseShippingCompany> TOrvDAOShipping::MakeCarrier(
    const std::string& AClassName, std::int64_t ACompanyID, std::int64_t AEnvironmentID) {
  auto carrier = TOrvFactoryShippingCompany::GetIntance(AClassName);
  carrier->SetDeadline(FDeadline);  // before its token is asked
  carrier->SetStopCheck(FStop);
  auto settings = TOrvDBQueryBase::Create<TOrvQryIntegraAPI>(Connection());
  settings->SetFILIAL(static_cast<std::int32_t>(ACompanyID));
  settings->SetENVIRONMENT(static_cast<std::int32_t>(AEnvironmentID));
  OpenOrThrow(*settings);
  LoadCarrierSettings(*carrier, *settings);
  return carrier;
}

// Order matters here: the stop check comes first, then the place, and only then the carrier is
// built, so a refused call reads no settings and asks no token. ARun returns the outcome and fills
// AMessage, which is redacted before it is logged or passed on. A refusal or a carrier that gave
// up adds a line to FGivenUp; a call cut by the stop after it began adds neither a line nor a log
// row.
bool TOrvDAOShipping::RunCarrier(const std::string& AClassName, std::int64_t ACompanyID,
                                 std::int64_t AEnvironmentID, const std::string& AOperation,
                                 const std::string& ADocument, const TCarrierOperation& ARun, std::string& AMessage) {
  const std::string where = " (" + AOperation + ", " + ADocument + ", filial " + std::to_string(ACompanyID) + ")";
  if (FCutByStop || (FStop && FStop())) {
    // Remembered, so the remaining rows of a tracking end here as well without reaching a carrier.
    FCutByStop = true;
    AMessage = "Consulta interrompida pela parada do servidor";
    return false;
  }
  const int number = CarrierNumber(AClassName);
  TOrvCarrierBusy busy;
  bool placed = true;
  if (!FSlot) {
    if (auto slot = TOrvCarrierSlot::Take(number, busy)) FSlot.emplace(std::move(*slot));
    placed = FSlot.has_value();
  } else {
    // A tracking goes on to the bill's next carrier in the same place.
    placed = FSlot->MoveTo(number, busy);
  }
  if (!placed) {
    AMessage = BusyMessage(AClassName, busy);
    FGivenUp.push_back("Transportadora " + AClassName + " recusada" + where + ": " + BusyLine(busy));
    return false;
  }
  auto carrier = MakeCarrier(AClassName, ACompanyID, AEnvironmentID);
  const bool ok = ARun(*carrier, AMessage);
  AMessage = carrier->Redacted(AMessage);  // a carrier may repeat the credentials it was sent
  if (!ok && carrier->CutByStop()) {
    FCutByStop = true;  // the carrier did not fail: no row, no line
    return false;
  }
  // A failure before the first web call leaves no log row; its message still reaches the caller.
  if (!ok && carrier->WebCalls() > 0) {
    std::string row = AClassName + ": " + (TrimText(AMessage).empty() ? std::string("sem mensagem") : AMessage);
    // The detail goes to the log row alone; AMessage stays without it.
    if (!carrier->FailureDetail().empty()) row += " (" + carrier->FailureDetail() + ")";
    carrier->Log("JSON", AOperation, ADocument, 0, row);
  }
  // done, with a part left out (the oldest events of a huge tracking)
  if (ok && !carrier->Notice().empty())
    carrier->Log("JSON", AOperation, ADocument, 1, AClassName + ": " + carrier->Notice());
  // LastCallError is another text than AMessage, so it is redacted on its own.
  if (carrier->GaveUp())
    FGivenUp.push_back("Transportadora " + AClassName + " abandonada" + where + ": " +
                       carrier->Redacted(carrier->LastCallError()));
  return ok;
}

bool TOrvDAOShipping::SendOrder(const json::Object& Filter, std::optional<json::Object>& Data) {
  SetMessageResult({});
  StartCall();
  const PlaceGivenBack atEnd(FSlot);
  const TOrvJSONObject f = Reader(Filter);
  const std::int64_t company = f.GetValueI64("codigoEmpresa");
  const std::int64_t invoice = f.GetValueI64("nfeCodigoFatura");
  const std::int32_t environment = f.GetValueInt("environmentID");
  // The comma sets the message and then makes the returned value false; the checks needing no
  // database come first.
  if (company <= 0) return SetMessageResult(kNoCompany), false;
  if (invoice <= 0) return SetMessageResult("Código da Fatura (NF-e) Não Informado"), false;
  if (environment <= 0) return SetMessageResult("ID da Integração Não Informada"), false;
  if (!CallersCompany(company)) return SetMessageResult(kCompanyNotFound), false;
  // an invoice out of the caller's reach is one that is not there
  std::string className;
  if (!CallersInvoice(invoice) || !InvoiceCarrierClass(invoice, environment, className))
    return SetMessageResult(kNotLinked), false;
  std::string message;
  const bool result = RunCarrier(
      className, company, environment, "SendOrder", InvoiceDocument(invoice, 0),
      [&](TOrvFactoryIntegrationBaseShippingCompany& c, std::string& m) {
        return c.SendInvoice(invoice, environment, Data, m);
      },
      message);
  // The carrier's text is passed on after a success too, unlike in CorreioRastroSRO.
  SetMessageResult(message);
  return result;
}

bool TOrvDAOShipping::TrackRow(const std::string& AClassName, std::int64_t ACompanyID, std::int64_t AEnvironmentID,
                               std::int64_t AFreightBillID, std::int64_t AInvoiceID, const std::string& ANumber,
                               const std::string& AKey, std::string& AFailure) {
  const std::string className = TrimText(AClassName);
  // A row without a linked carrier is a failure of that row only; no place is taken for it.
  if (className.empty()) {
    AFailure = "Fatura " + std::to_string(AInvoiceID) + ": " + kNotLinked;
    return false;
  }
  std::string message;
  if (RunCarrier(
          className, ACompanyID, AEnvironmentID, "Tracking", InvoiceDocument(AInvoiceID, AFreightBillID),
          [&](TOrvFactoryIntegrationBaseShippingCompany& c, std::string& m) {
            return c.GetTracking(AFreightBillID, AInvoiceID, ANumber, AKey, m);
          },
          message))
    return true;
  // The class name in front tells the carriers apart when Tracking joins the failures of several
  // rows.
  AFailure = className + ": " + (TrimText(message).empty() ? std::string("rastreio não feito") : message);
  return false;
}

bool TOrvDAOShipping::Tracking(const json::Object& Filter, std::optional<json::Object>& Data) {
  SetMessageResult({});
  StartCall();
  const PlaceGivenBack atEnd(FSlot);
  const TOrvJSONObject f = Reader(Filter);
  const std::int64_t company = f.GetValueI64("codigoEmpresa");
  const std::int64_t supplier = f.GetValueI64("fornecedorId");
  const std::int64_t freightBill = f.GetValueI64("conhecFreteId");
  const std::int64_t invoice = f.GetValueI64("codigoFatura");
  const json::Value* ask = f.GetValue("atualizaCteApi");
  const bool askCarriers = ask && ask->IsBool() && ask->AsBool();  // the JSON value true only
  // Made before the checks, so a refused request returns an empty object and not none.
  Data = json::Object{};
  std::string message;
  if (company <= 0) return SetMessageResult(kNoCompany), false;
  if (invoice <= 0 && freightBill <= 0) return SetMessageResult("Código do Conhecimento de Frete Não Informado"), false;
  if (supplier <= 0) return SetMessageResult("Código do Fornecedor Não Informado(s)"), false;
  if (!CallersCompany(company)) return SetMessageResult(kCompanyNotFound), false;
  if (!SupplierExists(supplier)) return SetMessageResult("Código do Fornecedor Não Cadastrado"), false;
  if (!IsSupplierApiIntegrated(supplier, message)) return SetMessageResult(message), false;
  std::string failures;
  // A failed row does not stop the loop: its text joins failures, as in "A: x; B: y", and later
  // rows are still tried.
  const auto track = [&](const std::string& AClass, std::int64_t ACompany, std::int64_t AEnvironment,
                         std::int64_t ABill, std::int64_t AInvoice, const std::string& ANumber,
                         const std::string& AKey) {
    std::string failure;
    if (!TrackRow(AClass, ACompany, AEnvironment, ABill, AInvoice, ANumber, AKey, failure))
      failures += (failures.empty() ? "" : "; ") + failure;
  };
  // a document out of the caller's reach is tracked as one that is not there
  if (askCarriers && invoice > 0) {
    // The invoice goes first when both codes are given; the freight bill's rows are then not read.
    auto rows = TOrvDBQueryBase::Create<TOrvQryInvoiceTracking>(Connection());
    rows->SetCODIGO_FATURA(CallersInvoice(invoice) ? static_cast<std::int32_t>(invoice) : 0);
    OpenOrThrow(*rows);
    rows->Next([&] {
      track(rows->GetENVIROM_CLASS(), rows->GetFILIAL(), rows->GetENVIRONMENT(), 0, invoice, rows->GetFATURA(),
            rows->GetCHAVE_ACESSO());
    });
  } else if (askCarriers && CallersFreightBill(freightBill)) {
    auto rows = TOrvDBQueryBase::Create<TOrvQryShippingPendingByID>(Connection());
    rows->SetLANCAMENTO(static_cast<std::int32_t>(freightBill));
    OpenOrThrow(*rows);
    rows->Next([&] {
      // a rep's: the bill's invoices of his salesman
      if (Caller().salesMan && !CallersInvoice(rows->GetCODIGO_FATURA())) return;
      // Invoices skipped above count neither as tracked nor as failed.
      track(rows->GetENVIROM_CLASS(), rows->GetFILIAL(), rows->GetENVIRONMENT(), freightBill,
            rows->GetCODIGO_FATURA(), rows->GetNOTA_FISCAL(), rows->GetCHAVE_ACESSO());
    });
  }
  // Reached also when no carrier was asked or no row matched: the IDs are echoed, and the result
  // is True as long as no row failed.
  Data->Add("codigoEmpresa", json::Value(company));
  Data->Add("fornecedorId", json::Value(supplier));
  Data->Add("conhecFreteId", json::Value(freightBill));
  if (failures.empty()) return true;
  SetMessageResult(failures);
  return false;
}

bool TOrvDAOShipping::CorreioRastroSRO(const json::Object& Filter, std::optional<json::Object>& Data) {
  SetMessageResult({});
  StartCall();
  const PlaceGivenBack atEnd(FSlot);
  const TOrvJSONObject f = Reader(Filter);
  const std::int64_t company = f.GetValueI64("codigoEmpresa");
  const std::string object = f.GetValueStr("numeroObjetoSRO");
  if (company <= 0) return SetMessageResult(kNoCompany), false;
  if (TrimText(object).empty()) return SetMessageResult("Número do Objecto SRO não Informado"), false;
  if (!CallersCompany(company)) return SetMessageResult(kCompanyNotFound), false;
  std::string message;
  const bool result = RunCarrier(
      "CorreiosRESTV1", company, kCorreiosEnvironment, "RastroSRO", "Objeto " + TrimText(object),
      [&](TOrvFactoryIntegrationBaseShippingCompany& c, std::string& m) {
        const bool ok = c.GetTrackingSRO(company, object, Data);
        // GetTrackingSRO has no message parameter; copying LastError into m lets RunCarrier redact
        // and log it.
        m = c.LastError();
        return ok;
      },
      message);
  if (!result) SetMessageResult(message);
  return result;
}

}  // namespace orv

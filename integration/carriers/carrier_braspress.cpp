/*
 * Asks the carrier's web service for the freight bill of one invoice and turns the first bill of
 * the answer into tracking rows. GetTracking checks the ids, builds the address with DocumentOf,
 * sends one GET with basic authentication and reads the answer through a single TTypedAnswer. The
 * field table drives the single-value rows and the time line gives the event rows. Nothing is
 * written until the whole answer has been read; rows and dates then go to SaveTracking together.
 */
#include "carrier_braspress.h"

#include "format_settings.h"
#include "json_text.h"
#include "sql_text.h"
#include "text_utils.h"
#include "tracking_fields.h"

namespace orv {
namespace {

// How a member is given: a text, an identifier (a text or a number), a
// quantity (a number, or a text written as one), an amount (as a quantity,
// written with a comma when stored).
enum class Kind { Text, Code, Number, Money };

// The value is read from the answer's member called name; json is not looked up there, it only
// goes to the writer with name and label.
struct Field {
  const char* json;
  const char* name;
  const char* label;
  Kind kind;
};

const Field kFields[] = {
    {"cteStatusEntrega", "statusEntrega", "Status da Entrega", Kind::Text},
    {"numeroConhecFrete", "numero", "Número Ct-e", Kind::Code},
    {"cteOrigemSigla", "origem", "Origem", Kind::Text},
    {"cteDestinoSigla", "destino", "Destino", Kind::Text},
    {"cteDataEmissao", "emissao", "Data Emissão", Kind::Text},
    {"cteNomeRemetente", "remetente", "Remetente", Kind::Text},
    {"cteNomeDestinatario", "destinatario", "Destinatário", Kind::Text},
    {"tipoNumeroConhecFrete", "tipoFrete", "Tipo Frete", Kind::Text},
    {"volumeFrete", "volumes", "Nº Volumes", Kind::Number},
    {"cteValorMercantil", "valorMercantil", "Valor", Kind::Money},
    {"ctePesoTotal", "peso", "Peso", Kind::Number},
    {"valorFrete", "totalFrete", "Total do Frete", Kind::Money},
    {"cteDataPrevisaoEntrega", "previsaoEntrega", "Previsão de Entrega", Kind::Text},
    {"cteDataChegadaEntrega", "dataEntrega", "Data da Entrega", Kind::Text},
    {"cteStatusAtual", "status", "Status Atual", Kind::Text},
    {"cteNomeCidadeDestino", "cidade", "Cidade", Kind::Text},
    {"cteUFDestino", "uf", "UF", Kind::Text},
    {"cteNomeCidadeColeta", "cidadeColeta", "Cidade Coleta", Kind::Text},
    {"cteUFColeta", "ufColeta", "UF Coleta", Kind::Text},
    {"cteDataOcorrencia", "dataOcorrencia", "Data Corrência", Kind::Text},
    {"cteUltimaOcorrencia", "ultimaOcorrencia", "Ocorrência Atual", Kind::Text},
};

// Compares with '0' to '9' directly, so the result does not depend on the locale: "12.345/0001"
// gives "123450001".
std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// A date text of the answer in the process's short date form; 0 when it is none.
TDateTime DateOfText(const std::string& text) {
  TDateTime value = 0;
  // The base's date helpers skip a date of 0, so an empty or unreadable date leaves the stored one
  // alone.
  if (!TryStrToDate(TrimText(text), value)) return 0;
  return value;
}

}  // namespace

void TOrvBrasPressRESTV1::PrepareRequest() {
  TOrvFactoryIntegrationBaseShippingCompany::PrepareRequest();
  // Works on a copy, so members not set here, such as the CA file, pass on unchanged.
  http::HttpSettings settings = WebSettings();
  settings.ConnectTimeout = std::chrono::milliseconds(300000);
  settings.Timeout = std::chrono::milliseconds(300000);
  SetHttpSettings(settings);
}

std::string TOrvBrasPressRESTV1::FormatMoney(const std::string& AValue) {
  std::string text = TrimText(AValue);
  const auto dot = text.find('.');
  if (dot != std::string::npos) text[dot] = ',';
  long double value = 0;
  // An unreadable amount gives an empty text, not "0,00", which would look like a real zero.
  if (!TryStrToFloat(text, value)) return {};
  return FormatFloat("0.00", value);
}

std::string TOrvBrasPressRESTV1::DocumentOf(const std::string& ACodeApp, const std::string& ACompanyCnpj) {
  const std::string code = TrimText(ACodeApp);
  // A CodeApp without a digit gives "" and does not fall back to the CNPJ.
  if (!code.empty()) return Digits(code);
  // For example, "1234567000195" (13 digits) becomes "01234567000195". An empty CNPJ stays empty,
  // so the caller can still detect it.
  std::string digits = Digits(ACompanyCnpj);
  // A CNPJ stored as a number lost its leading zeros: put them back.
  if (!digits.empty() && digits.size() < 14) digits.insert(0, 14 - digits.size(), '0');
  return digits;
}

bool TOrvBrasPressRESTV1::GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe,
                                      const std::string& ANumeroNFe, const std::string&, std::string& MsgError) {
  MsgError.clear();
  if (!HasFreightBillInvoice(AConhecFreteID, ALctoNFe, ANumeroNFe, MsgError)) return false;
  std::int64_t invoiceNumber = 0;
  if (!ParseInvoiceNumber(ANumeroNFe, invoiceNumber, MsgError)) return false;
  const std::string document = DocumentOf(Auth().CodeApp.Reveal(), GetCompanyCNPJ(Auth().CompanyID));
  if (document.empty()) {
    MsgError = "CNPJ da Empresa Não Informado";
    return false;
  }
  const std::string url =
      Auth().GetUrl() + "v3/tracking/byNf/" + document + "/" + std::to_string(invoiceNumber) + "/json";
  std::string answer;
  const bool called = GetWithBasicAuth(url, Auth().ConsumerKey, Auth().ConsumerSecret.Reveal(), answer);
  json::Value parsed;
  if (!AnswerObject(called, answer, parsed, MsgError)) return false;
  // Read errors gather in this reader, so a run of reads needs just one ReadFailed check after it.
  TTypedAnswer read(Deadline());
  const json::Array* bills = read.Array(parsed.IfObject(), "conhecimentos");
  if (ReadFailed(read, MsgError)) return false;
  // An answer without bills counts as success: nothing is written and earlier rows stay.
  if (!bills || bills->empty()) return true;
  // One bill per invoice is expected; with more, the first one stands.
  const json::Object* bill = read.Element((*bills)[0], "conhecimentos");
  TOrvTrackingFieldWriter writer(false, 1);
  writer.SetDocument(AConhecFreteID, ALctoNFe);
  writer.SetKind(0);
  for (const Field& f : kFields) {
    // Money is read as a Number too; it differs only in being formatted before it is stored.
    const std::string value = f.kind == Kind::Text   ? read.Text(bill, f.name)
                              : f.kind == Kind::Code ? read.Code(bill, f.name)
                                                     : read.Number(bill, f.name);
    writer.AddTrackingField(nullptr, f.json, f.name, f.kind == Kind::Money ? FormatMoney(value) : value, f.label);
  }
  std::vector<std::string> events;
  // Runs parallel to events: the positions NewestEvents picks from dates also index events, so
  // both must grow together.
  std::vector<TDateTime> dates;
  read.Elements(read.Array(bill, "timeLine"), "timeLine", [&](const json::Object* event) {
    const std::string when = read.Text(event, "data");
    events.push_back(when + " - " + read.Text(event, "descricao"));
    dates.push_back(EventDate(when));
  });
  // a member of another type: the answer is none, and the tracking kept stands
  if (ReadFailed(read, MsgError)) return false;
  const std::vector<std::size_t> kept = NewestEvents(dates);
  TellEventsKept(events.size(), kept.size());
  writer.SetKind(1);
  int i = 0;
  // Names are numbered by place among the kept events, so dropped ones leave no gap.
  for (const std::size_t at : kept)
    writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(i++), events[at], "Ocorrência Atual");
  // These three members were already read as Text through the field table, so one of another type
  // has ended the call before this point.
  const bool finished = UpperCase(TrimText(MemberText(bill, "status"))) == "FINALIZADO";
  const TDateTime arrival = DateOfText(MemberText(bill, "dataEntrega"));
  const TDateTime forecast = DateOfText(MemberText(bill, "previsaoEntrega"));
  // SaveTracking may run the lambda again after a conflict, so it uses only values worked out
  // beforehand.
  return SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        if (finished) SetFreightBillArrival(c, AConhecFreteID, arrival);
        SetFreightBillForecast(c, AConhecFreteID, forecast);
      },
      MsgError);
}

}  // namespace orv

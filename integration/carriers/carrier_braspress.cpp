#include "carrier_braspress.h"

#include "format_settings.h"
#include "json_text.h"
#include "sql_text.h"
#include "text_utils.h"
#include "tracking_fields.h"

namespace orv {
namespace {

struct Field {
  const char* json;
  const char* name;
  const char* label;
  bool money;
};

const Field kFields[] = {
    {"cteStatusEntrega", "statusEntrega", "Status da Entrega", false},
    {"numeroConhecFrete", "numero", "Número Ct-e", false},
    {"cteOrigemSigla", "origem", "Origem", false},
    {"cteDestinoSigla", "destino", "Destino", false},
    {"cteDataEmissao", "emissao", "Data Emissão", false},
    {"cteNomeRemetente", "remetente", "Remetente", false},
    {"cteNomeDestinatario", "destinatario", "Destinatário", false},
    {"tipoNumeroConhecFrete", "tipoFrete", "Tipo Frete", false},
    {"volumeFrete", "volumes", "Nº Volumes", false},
    {"cteValorMercantil", "valorMercantil", "Valor", true},
    {"ctePesoTotal", "peso", "Peso", false},
    {"valorFrete", "totalFrete", "Total do Frete", true},
    {"cteDataPrevisaoEntrega", "previsaoEntrega", "Previsão de Entrega", false},
    {"cteDataChegadaEntrega", "dataEntrega", "Data da Entrega", false},
    {"cteStatusAtual", "status", "Status Atual", false},
    {"cteNomeCidadeDestino", "cidade", "Cidade", false},
    {"cteUFDestino", "uf", "UF", false},
    {"cteNomeCidadeColeta", "cidadeColeta", "Cidade Coleta", false},
    {"cteUFColeta", "ufColeta", "UF Coleta", false},
    {"cteDataOcorrencia", "dataOcorrencia", "Data Corrência", false},
    {"cteUltimaOcorrencia", "ultimaOcorrencia", "Ocorrência Atual", false},
};

std::string Digits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// A date text of the answer in the process's short date form; 0 when it is none.
TDateTime DateOfText(const std::string& text) {
  TDateTime value = 0;
  if (!TryStrToDate(TrimText(text), value)) return 0;
  return value;
}

}  // namespace

void TOrvBrasPressRESTV1::PrepareRequest() {
  TOrvFactoryIntegrationBaseShippingCompany::PrepareRequest();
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
  if (!TryStrToFloat(text, value)) return {};
  return FormatFloat("0.00", value);
}

std::string TOrvBrasPressRESTV1::DocumentOf(const std::string& ACodeApp, const std::string& ACompanyCnpj) {
  const std::string code = TrimText(ACodeApp);
  if (!code.empty()) return Digits(code);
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
  const json::Array* bills = MemberArray(parsed.IfObject(), "conhecimentos");
  if (!bills || bills->empty()) return true;
  // One bill per invoice is expected; with more, the first one stands.
  const json::Object* bill = (*bills)[0].IfObject();
  if (!bill) {
    MsgError = kUnexpectedAnswer;
    return false;
  }
  TOrvTrackingFieldWriter writer(false, 1);
  writer.SetDocument(AConhecFreteID, ALctoNFe);
  writer.SetKind(0);
  for (const Field& f : kFields)
    writer.AddTrackingField(bill, f.json, f.name, f.money ? FormatMoney(MemberText(bill, f.name)) : "", f.label);
  writer.SetKind(1);
  if (const json::Array* events = MemberArray(bill, "timeLine")) {
    int i = 0;
    for (const json::Value& e : *events) {
      const json::Object* event = e.IfObject();
      writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(i++),
                              MemberText(event, "data") + " - " + MemberText(event, "descricao"),
                              "Ocorrência Atual");
    }
  }
  const bool finished = UpperCase(TrimText(MemberText(bill, "status"))) == "FINALIZADO";
  const TDateTime arrival = DateOfText(MemberText(bill, "dataEntrega"));
  const TDateTime forecast = DateOfText(MemberText(bill, "previsaoEntrega"));
  return SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        if (finished) SetFreightBillArrival(c, AConhecFreteID, arrival);
        SetFreightBillForecast(c, AConhecFreteID, forecast);
      },
      MsgError);
}

}  // namespace orv

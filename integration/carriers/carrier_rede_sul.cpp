#include "carrier_rede_sul.h"

#include "format_settings.h"
#include "json_text.h"
#include "sql_text.h"
#include "tracking_fields.h"

namespace orv {

bool TOrvRedeSulRESTV1::GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe,
                                    const std::string& ANumeroNFe, const std::string& AChaveAcesso,
                                    std::string& MsgError) {
  MsgError.clear();
  if (!HasFreightBillInvoice(AConhecFreteID, ALctoNFe, ANumeroNFe, MsgError)) return false;
  // {"chave_nfe": "..."}: one blank after the colon, the key escaped as JSON.
  const std::string body = "{\"chave_nfe\": " + json::Write(json::Value(AChaveAcesso)) + "}";
  std::string answer;
  const bool called = PostJsonWithBasicAuth(Auth().GetUrl() + "/trackingdanfe", body, Auth().ConsumerKey,
                                            Auth().ConsumerSecret.Reveal(), answer);
  json::Value parsed;
  if (!AnswerObject(called, answer, parsed, MsgError)) return false;
  const json::Object* reply = parsed.IfObject();
  const json::Value* success = reply->Find("success");
  if (!success || !success->IsBool() || !success->AsBool()) {
    MsgError = "A transportadora não encontrou a Nota Fiscal";
    return false;
  }
  const json::Object* document = MemberObject(reply, "documento");
  const json::Object* header = MemberObject(document, "header");
  TOrvTrackingFieldWriter writer(true, 1);
  writer.SetDocument(AConhecFreteID, ALctoNFe);
  writer.SetKind(0);
  writer.AddTrackingField(header, "cteNomeRemetente", "remetente", "", "Remetente");
  writer.AddTrackingField(header, "cteNomeDestinatario", "destinatario", "", "Destinatário");
  writer.AddTrackingField(header, "numeroNotaFiscal", "nro_nf", "", "Nota Fiscal");
  writer.AddTrackingField(header, "codigoPedido", "pedido", "", "Pedido");
  TDateTime delivered = 0;
  if (const json::Array* events = MemberArray(document, "tracking")) {
    int i = 0;
    for (const json::Value& e : *events) {
      const json::Object* event = e.IfObject();
      const TDateTime when = MemberDate(event, "data_hora_efetiva");
      writer.SetKind(1);
      writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(++i),
                              (when > 0 ? FormatDateTime("dd/mm/yyyy hh:nn", when) + " - " : std::string()) +
                                  MemberText(event, "descricao"),
                              "Ocorrência Atual");
      if (MemberText(event, "tipo") != "Entrega") continue;
      delivered = when;
      writer.SetKind(0);
      writer.AddTrackingField(event, "cteNomeRecebedor", "nome_recebedor", "", "Nome Recebedor");
      writer.AddTrackingField(event, "cteNumDocumRecebedor", "nro_doc_recebedor", "", "Nº Documento Recebedor");
      writer.AddTrackingField(event, "cteDataChegadaEntrega", "data_hora_efetiva", when > 0 ? DateTimeText(when) : "",
                              "Data da Entrega");
    }
  }
  return SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        SetFreightBillArrival(c, AConhecFreteID, delivered);
        SetFreightBillForecast(c, AConhecFreteID, delivered);
      },
      MsgError);
}

}  // namespace orv

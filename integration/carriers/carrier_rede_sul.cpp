/*
 * Posts the access key, reads the answer's header and events, and hands the rows to SaveTracking.
 * Events are first gathered in a list, because a type error in one of them must stop the tracking
 * before saving, and because NewestEvents needs all the dates to choose which ones become rows.
 * Header and delivery fields are written under kind 0 and event lines under kind 1, so the
 * writer's kind is switched between them.
 */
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
  TTypedAnswer read(Deadline());
  const bool found = read.Bool(reply, "success");
  // Asked before the value is used, so a "success" of another type is not told as an invoice that
  // was not found.
  if (ReadFailed(read, MsgError)) return false;
  if (!found) {
    MsgError = "A transportadora não encontrou a Nota Fiscal";
    return false;
  }
  const json::Object* document = read.Object(reply, "documento");
  const json::Object* header = read.Object(document, "header");
  TOrvTrackingFieldWriter writer(true, 1);
  writer.SetDocument(AConhecFreteID, ALctoNFe);
  writer.SetKind(0);
  writer.AddTrackingField(nullptr, "cteNomeRemetente", "remetente", read.Text(header, "remetente"), "Remetente");
  writer.AddTrackingField(nullptr, "cteNomeDestinatario", "destinatario", read.Text(header, "destinatario"),
                          "Destinatário");
  writer.AddTrackingField(nullptr, "numeroNotaFiscal", "nro_nf", read.Code(header, "nro_nf"), "Nota Fiscal");
  writer.AddTrackingField(nullptr, "codigoPedido", "pedido", read.Code(header, "pedido"), "Pedido");
  struct Event {
    // Points into parsed, which must outlive the events.
    const json::Object* object;
    TDateTime when;
    std::string text, kind, receiver, document;
  };
  std::vector<Event> events;
  std::vector<TDateTime> dates;
  std::size_t lastDelivery = 0;  // the last "Entrega" of the list, + 1
  read.Elements(read.Array(document, "tracking"), "tracking", [&](const json::Object* event) {
    read.Text(event, "data_hora_efetiva");  // an ISO 8601 text
    Event e{event, MemberDate(event, "data_hora_efetiva"), {}, read.Text(event, "tipo"), {}, {}};
    e.text = (e.when > 0 ? FormatDateTime("dd/mm/yyyy hh:nn", e.when) + " - " : std::string()) +
             read.Text(event, "descricao");
    if (e.kind == "Entrega") {
      e.receiver = read.Text(event, "nome_recebedor");
      e.document = read.Code(event, "nro_doc_recebedor");
      // Runs before the push below, so size() is this event's own index: a delivery at index 2
      // stores 3, and 0 is left to mean no delivery.
      lastDelivery = events.size() + 1;
    }
    dates.push_back(e.when);
    events.push_back(std::move(e));
  });
  // a member of another type: the answer is none, and the tracking kept stands
  if (ReadFailed(read, MsgError)) return false;
  TDateTime delivered = 0;
  const auto delivery = [&](const Event& e) {
    // Each call overwrites the date, so the delivery handled last gives the arrival.
    delivered = e.when;
    writer.SetKind(0);
    writer.AddTrackingField(nullptr, "cteNomeRecebedor", "nome_recebedor", e.receiver, "Nome Recebedor");
    writer.AddTrackingField(nullptr, "cteNumDocumRecebedor", "nro_doc_recebedor", e.document,
                            "Nº Documento Recebedor");
    writer.AddTrackingField(e.object, "cteDataChegadaEntrega", "data_hora_efetiva",
                            e.when > 0 ? DateTimeText(e.when) : "", "Data da Entrega");
  };
  const std::vector<std::size_t> kept = NewestEvents(dates);
  TellEventsKept(events.size(), kept.size());
  int i = 0;
  bool lastDeliveryKept = false;
  for (const std::size_t at : kept) {
    // Set on each turn, because delivery() leaves the writer at kind 0.
    writer.SetKind(1);
    writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(++i), events[at].text, "Ocorrência Atual");
    if (events[at].kind != "Entrega") continue;
    delivery(events[at]);
    // Overwritten at each delivery, so it tells whether the one handled last is the list's last.
    // With deliveries at 1 and 4 lastDelivery is 5: index 4 gives true, index 1 gives false.
    // Ending on false makes the check after the loop write the delivery at 4 again, so its date
    // stands.
    lastDeliveryKept = at + 1 == lastDelivery;
  }
  // the delivery stands even when its event was among those left out
  if (lastDelivery > 0 && !lastDeliveryKept) delivery(events[lastDelivery - 1]);
  return SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        // Both calls get the same date, and they are made with 0 when the list has no delivery.
        SetFreightBillArrival(c, AConhecFreteID, delivered);
        SetFreightBillForecast(c, AConhecFreteID, delivered);
      },
      MsgError);
}

}  // namespace orv

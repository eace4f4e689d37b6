/*
 * Turns an invoice into a J&T Express order, and a bill code into stored tracking events. Both
 * calls take the same path: the JSON is written once, SignRequest digests that exact text,
 * PostFormLine posts it as bizContent, AnswerObject parses the reply and TTypedAnswer reads its
 * members, remembering any of an unexpected type. Sending records the bill code the carrier
 * returns; tracking starts from a bill code looked up by freight bill or invoice. In both, only
 * the reply code "1" is success, and the database must also take what was read.
 */
#include "carrier_jt_express.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "database_manager.h"
#include "debug_files.h"
#include "dml_integracao_movimento_fretes.h"
#include "format_settings.h"
#include "json_text.h"
#include "lib_hash.h"
#include "lib_system.h"
#include "plain_text.h"
#include "qry_invoice.h"
#include "sql_text.h"
#include "text_utils.h"
#include "tracking_fields.h"

namespace orv {
namespace {

constexpr const char* kFormContent = "application/x-www-form-urlencoded";
// Sent both as the order's goodsType and as the itemType of each item, so a change here alters
// both.
constexpr const char* kItemType = "bm000005";
// Compared with the scan type after trimming and upper-casing, so this text must stay in capitals.
constexpr const char* kSigned = "ASSINATURA DE ENCOMENDA";
// INTEGRACAO_MOVIMENTO_FRETES.NUM_CONHEC and PEDIDO.NUM_CONHEC
constexpr std::size_t kBillCodeWidth = 100;

// Characters of a UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
  std::size_t n = 0;
  // In UTF-8 the bytes that continue a character have 10 as their top bits, so counting the others
  // counts characters: "São" takes 4 bytes and gives 3.
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

struct CodeText {
  std::int64_t code;
  const char* text;
};

// GetErrorMessage walks this table from the top and takes the first match, so the entries need no
// sorting. Entry 0 also answers for a code that is not a number.
constexpr CodeText kCodes[] = {
    {0, "Erro"},
    {1, "Sucesso"},
    {145003030, "A assinatura dos cabeçalhos falhou"},
    {145003031, "A Assinatura do parâmetro de negócios falhou"},
    {145003040, "Exceção de chamada interna"},
    {145003041, "O pedido falhou"},
    {145003050, "Parâmetros Inválidos"},
    {145003052, "Resumo está vazio"},
    {145003053, "Carimbo de data/hora está vazio"},
    {145003060, "Zona Inválida"},
    {145003061, "Cidade Inválida"},
    {145003062, "UF, Estado ou Província Inválidas"},
    {145003064, "Nenhum Dado Encontrado"},
    {145003066,
     "Código Postal do Remetente Ilegal/Código Postal do Destinatário Ilegal/Código Postal do Coletor Ilegal"},
    {145003071, "apiAccount está vazio"},
    {145003080, "Cliente não encontrado"},
    {145003081, "O código do cliente não é legítimo"},
    {145003082, "O número do pedido do cliente não pode estar vazio ou muito longo"},
    {145003083, "Informações incompletas do remetente"},
    {145003084, "Informações incompletas do destinatário"},
    {145003085, "O número de telefone não pode estar vazio"},
    {145003086, "Informações de endereço incompletas"},
    {145003087,
     "Verifique se o tipo de pedido, tipo de serviço, tipo de entrega, tipo de item, tipo de remessa e método de "
     "liquidação são legais"},
    {145003088, "A quantidade do pedido é diferente e o pedido não pode ser modificado"},
    {145003092, "Peso Não Informado e/ou Inválido"},
    {145003093, "Informações incompletas do item"},
    {145003094, "O nome do item está incompleto"},
    {145003095, "Tipos de itens incompletos"},
    {145003101, "O número do pedido do cliente já existe, o pedido não pode ser feito!"},
    {145003103, "A informação do nome é ilegal"},
    {145003104, "As informações da empresa são muito longas"},
    {145003105, "As informações de contato são muito longas"},
    {145003106, "Informações de zip ou e-mail ilegais"},
    {145003107, "A informação de preço é ilegal"},
    {145003108, "Os comentários, descrições e links são ilegais"},
    {145003109, "As informações de endereço são muito longas"},
    {145003110, "As informações da rua são muito longas"},
    {145003111, "O número total de pacotes é inválido"},
    {145003112, "O serviço de cobrança de pagamentos não foi aberto por enquanto"},
    {145003113, "Métodos de pagamento não coincidem, PP_CASH, CC_CASH, PP_MM"},
    {145003200, "Verifique se o tipo de serviço é Correto com valor 01 ou 02"},
    {145003201, "O status de retirada não pode ser modificado"},
    {145003202, "O status cancelado não pode ser modificado"},
    {145003203, "O pedido de atualização falhou, tente novamente mais tarde!"},
    {145003204, "O número do pedido do cliente está duplicado, tente novamente mais tarde"},
    {145003305, "Insira o ID fiscal correto"},
    {145003306, "Insira o número correto do IE"},
    {145005000, "Erro no Sistema"},
    {145105003, "A quantidade do pedido é inconsistente"},
    {1450033312, "Por favor, preencha o tipo de remessa correto"},
    {1450033313, "Por favor, preencha o tipo de entrega correto"},
    {1450033315, "Por favor, preencha o emirado e região de envio/recebimento corretos"},
    {1450033316, "O tipo de ação não pode estar vazio"},
    {1450033317, "A moeda de COD e COD deve estar vazia ou obrigatória"},
    {1450033318, "COD (dinheiro na entrega) não pode ser superior a 30000"},
};

// Characters [start, start + count) counted from 1, cut at the end.
std::string Copy(const std::string& s, std::size_t start, std::size_t count) {
  // Without this test a start of 0 would wrap around, and a start well past the end would make
  // substr throw. Copy("2024-05-07", 9, 2) gives "07"; a start beyond the text gives an empty
  // string.
  if (start < 1 || start > s.size()) return {};
  return s.substr(start - 1, count);
}

// At most n characters, trimmed, accents removed.
std::string LimitText(const std::string& text, std::size_t n) {
  // One ASCII character for each character, so cutting after is cutting by characters.
  return TrimText(TOrvLibSystem::LettersNotAccents(text).substr(0, n));
}

// The digits pass through a 64-bit number, so leading zeros do not survive; ZeroPadded is the one
// to use where the width counts.
std::string Digits(const std::string& text, std::int32_t none = 0) {
  return std::to_string(TOrvLibSystem::ToOnlyNumberInt64(text, none));
}

std::string ZeroPadded(const std::string& text, int width) {
  char out[32];
  // The padding puts back the zeros the number lost: 1234567890 at width 11 becomes "01234567890".
  // A number longer than the width is written whole, not cut.
  std::snprintf(out, sizeof out, "%0*lld", width, static_cast<long long>(TOrvLibSystem::ToOnlyNumberInt64(text)));
  return out;
}

std::string FirstCommaToDot(std::string s) {
  const auto comma = s.find(',');
  if (comma != std::string::npos) s[comma] = '.';
  return s;
}

std::string Address(const std::string& street, const std::string& number, const std::string& city,
                    const std::string& prov) {
  // The parts come already limited, but their sum can still pass 300: the sender's may reach 100 +
  // 30 + 100 + 100 characters plus 7 of separators, 337 in all. The joined text is therefore cut
  // again, losing its end, where the state stands.
  return LimitText(street + "," + number + " - " + city + " - " + prov, 300);
}

void AddText(json::Object& o, const char* name, std::string value) { o.Add(name, json::Value(std::move(value))); }

// A dump file's name: only letters, digits, "_" and "-" of the part kept.
std::string DumpName(const std::string& prefix, const std::string& part) {
  std::string name = prefix;
  // The part may be a bill code read from the database; a slash or dot in it would change the
  // file's path or extension. "AB/12" adds "AB12".
  for (const char c : part)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
      name += c;
  return name + ".json";
}

}  // namespace

// CodeApp holds the customer code and the password with a slash between: "C001/abc" gives "C001".
// Without a slash there is no customer code, and GetCustomerPassword takes the whole text.
std::string TOrvJTExpressRESTV1::GetCustomerCode() const {
  const std::string& app = Auth().CodeApp.Reveal();
  const auto slash = app.find('/');
  return slash == std::string::npos ? std::string() : app.substr(0, slash);
}

std::string TOrvJTExpressRESTV1::GetCustomerPassword() const {
  const std::string& app = Auth().CodeApp.Reveal();
  const auto slash = app.find('/');
  // Only the first slash separates, so a password may have slashes of its own.
  return slash == std::string::npos ? app : app.substr(slash + 1);
}

std::string TOrvJTExpressRESTV1::GetPasswordDigest() const {
  // The hexadecimal text, in capitals, is what GetCustomerDigest joins in; the case matters, as
  // other letters would give another digest.
  return text::HexUpper(TOrvLibHash::Md5(GetCustomerPassword()));
}

// Identifies the customer inside the order's JSON, as its "digest" member. It does not depend on
// the order's content, unlike the header of the same name made by SignRequest, which covers the
// whole body.
std::string TOrvJTExpressRESTV1::GetCustomerDigest() const {
  return TOrvLibHash::Base64(
      TOrvLibHash::Md5(GetCustomerCode() + GetPasswordDigest() + PrivateKey()));
}

// Blanks around the key in the settings row are not part of it (as for the
// other carriers' credentials).
std::string TOrvJTExpressRESTV1::PrivateKey() const { return TrimText(Auth().ConsumerSecret.Reveal()); }

// Call it once the body is final, and post the very text given here: the digest covers its bytes
// followed by the private key, so writing the JSON again with any difference would no longer
// match. The list is cleared first, so headers added earlier are lost.
void TOrvJTExpressRESTV1::SignRequest(const std::string& ABizContent, TOrvRestParamList& AHeaders) const {
  using K = TRESTRequestParameterKind;
  AHeaders.clear();
  AHeaders.emplace_back("apiAccount", K::pkHTTPHEADER, TrimText(Auth().ConsumerKey));
  AHeaders.emplace_back("digest", K::pkHTTPHEADER, TOrvLibHash::Base64(TOrvLibHash::Md5(ABizContent + PrivateKey())));
  // The real Unix time: the carrier checks it against its own clock.
  AHeaders.emplace_back("timestamp", K::pkHTTPHEADER, std::to_string(ToUnixMillis(NowUtc()) / 1000));
  AHeaders.emplace_back("bizContent", K::pkGETorPOST, ABizContent);
}

std::string TOrvJTExpressRESTV1::GetErrorMessage(const std::string& ACode) {
  std::int64_t code = 0;
  // A code that is not a number is looked up as 0, yet the text received stays in front: "abc"
  // gives "abc - Erro", while 999, absent from the table, gives "999 - Falha e/ou Erro Não
  // Catalogado".
  if (!TryStrToInt64(TrimText(ACode), code)) code = 0;
  for (const auto& c : kCodes)
    if (c.code == code) return ACode + " - " + c.text;
  return ACode + " - Falha e/ou Erro Não Catalogado";
}

std::string TOrvJTExpressRESTV1::FormatScanTime(const std::string& AText) {
  // Picks the parts by position, so "2024-05-07 13:45:00" becomes "07/05/2024 13:45:00". A short
  // or empty text leaves little more than the slashes, which GetTracking then fails to parse and
  // counts as no date.
  return TrimText(Copy(AText, 9, 2) + "/" + Copy(AText, 6, 2) + "/" + Copy(AText, 1, 4) + " " + Copy(AText, 12, 8));
}

// Writes at most four decimals and a dot whatever the decimal separator in use: 12.5 gives "12.5"
// even where it is formatted as "12,5".
std::string TOrvJTExpressRESTV1::FormatDecimal(double AValue) { return FirstCommaToDot(FormatFloat("0.####", AValue)); }

bool TOrvJTExpressRESTV1::GetTracking(std::int64_t AConhecFreteID, std::int64_t ALctoNFe, const std::string&,
                                      const std::string&, std::string& MsgError) {
  MsgError.clear();
  // With neither id there is nothing to look up: false, with the message left empty.
  if (ALctoNFe <= 0 && AConhecFreteID <= 0) return false;
  // The freight bill decides when both ids are given; the invoice is used only without one.
  const std::string billCode =
      TrimText(AConhecFreteID >= 1 ? GetBillCodeByFreightBill(AConhecFreteID) : GetBillCodeByInvoice(ALctoNFe));
  if (billCode.empty()) {
    MsgError = "Sem código de rastreio da J&T Express nos pedidos: a transportadora não foi consultada";
    return false;
  }

  json::Object body;
  AddText(body, "command", "");
  AddText(body, "billCodes", billCode);
  AddText(body, "customerCode", GetCustomerCode());
  AddText(body, "invoiceAccessKey", "");
  AddText(body, "customerOrderNumber", "");
  // Written once and used for the dump, the signature and the post, so that all three hold the
  // same text.
  const std::string content = json::Write(body);
  SaveDebugFile(DumpName("_JTExpress_GetTracking_", billCode), TrimText("bizContent=" + content));

  TOrvRestParamList headers;
  SignRequest(content, headers);
  std::string answer;
  const bool called =
      PostFormLine(Auth().GetUrl() + "/logistics/trace", headers, kFormContent, answer, "bizContent=" + content);
  if (called) SaveDebugFile(DumpName("_JTExpress_GetTracking_RetJSON", billCode), answer);
  json::Value parsed;
  if (!AnswerObject(called, answer, parsed, MsgError)) return false;
  const json::Object* reply = parsed.IfObject();
  TTypedAnswer read(Deadline());
  const std::string code = TrimText(read.Code(reply, "code"));
  if (code.empty()) {
    MsgError = read.Failure(kUnexpectedAnswer);
    return false;
  }
  // The code decides only what is returned and which message is told: the reading and saving below
  // go on with any code that is not blank.
  const bool result = code == "1";
  MsgError = read.Text(reply, "msg");
  // The carrier's own text is preferred; the table's stands in only when a refusal came with a
  // blank one.
  if (!result && TrimText(MsgError).empty()) MsgError = GetErrorMessage(code);

  const std::int64_t freightBill = AConhecFreteID >= 1 ? AConhecFreteID : 0;
  struct Scan {
    std::string type, billCode, text;
  };
  // the last signing of the answer is the date that stands
  std::optional<TDateTime> signing;
  TOrvTrackingFieldWriter writer(true, 1);
  writer.SetDocument(freightBill, ALctoNFe);
  read.Elements(read.Array(reply, "data"), "data", [&](const json::Object* element) {
    std::vector<Scan> scans;
    std::vector<TDateTime> dates;
    read.Elements(read.Array(element, "details"), "details", [&](const json::Object* scan) {
      Scan s{read.Text(scan, "scanType"), read.Code(scan, "billCode"), {}};
      const std::string scanTime = read.Text(scan, "scanTime");
      s.text = scanTime + " - " + read.Text(scan, "desc");
      TDateTime at = 0;
      // A time that cannot be read becomes 0: the scan stays in the list with its text, but cannot
      // count as the signing.
      if (!TryStrToDateTime(FormatScanTime(scanTime), at)) at = 0;
      if (at > 0 && UpperCase(TrimText(s.type)) == kSigned) signing = at;
      // Dates and scans grow together, one of each per scan, because the positions NewestEvents
      // picks from the dates are used below to index the scans.
      dates.push_back(at);
      scans.push_back(std::move(s));
    });
    // Leaves this element only. Without scans there is no scans[0] for the status, and after a
    // timeout or a member of the wrong type the lists may be partial, so nothing is written from
    // them.
    if (scans.empty() || read.TimedOut() || read.Unexpected()) return;
    const std::vector<std::size_t> kept = NewestEvents(dates);
    TellEventsKept(scans.size(), kept.size());
    // the first scan of the answer gives the status, kept or not
    const auto status = [&] {
      writer.SetKind(0);
      writer.AddTrackingField(nullptr, "cteStatusEntrega", "scanType", scans[0].type, "Status da Entrega");
      writer.AddTrackingField(nullptr, "numeroConhecFrete", "billCode", scans[0].billCode, "Número Ct-e");
    };
    // If the kept positions are 2 and 3, the first scan is not among them and its status is
    // written here, ahead of the events. If they are 0 and 2, the loop writes it on reaching
    // position 0.
    if (kept.front() != 0) {
      writer.SetNumber(1);
      status();
    }
    int j = 0;
    // The field names count the events kept, not their positions in the answer: positions 2 and 3
    // take EventFieldName(0) and EventFieldName(1). The count starts again for each element of
    // "data".
    for (const std::size_t at : kept) {
      writer.SetNumber(1);
      if (at == 0) status();
      // Set again for each event because status() leaves the kind at 0, and the event would
      // otherwise be written with the status fields' kind.
      writer.SetKind(1);
      writer.AddTrackingField(nullptr, "cteDadosOcorrencia", EventFieldName(j++), scans[at].text, scans[at].type);
    }
  });
  // a member of another type: the answer is none, and the tracking kept stands
  if (ReadFailed(read, MsgError)) return false;
  // Looked up before the save begins, and only when a signing was found; the 0 of the other case
  // is never used, as the callback returns first.
  const std::int64_t order = signing ? GetInvoiceOrderID(ALctoNFe) : 0;
  std::string failure;
  const bool saved = SaveTracking(
      writer,
      [&](TOrvConnection& c) {
        // Without a signing only the tracking fields are saved. With one, the order's arrival date
        // and the conclusion of the bill code are written on the connection SaveTracking hands
        // over.
        if (!signing) return;
        SetOrderArrivalDate(c, order, *signing);
        SetSroConclusion(c, billCode, *signing);
      },
      failure);
  // A failed save replaces the carrier's message, even one of success, since the call then returns
  // false for that reason.
  if (!saved) MsgError = failure;
  return result && saved;
}

std::optional<json::Object> TOrvJTExpressRESTV1::BuildOrder(std::int64_t InvoiceID, std::int32_t& ACompany) {
  // Invoice ids are 32-bit in the database: a larger one must not wrap onto another.
  if (InvoiceID > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  auto invoice = TOrvDBQueryBase::Create<TOrvQryInvoice>(GetConnection());
  invoice->SetCODIGO_FATURA(static_cast<std::int32_t>(InvoiceID));
  if (!invoice->Open()) return std::nullopt;
  const TOrvQryInvoice& q = *invoice;
  // Set only once the invoice is found; SendInvoice passes it on to RecordBillCode as the branch
  // of the record.
  ACompany = q.GetFILIAL_FATURA();

  json::Object sender;
  {
    const std::string street = LimitText(q.GetFILIAL_LOGRADOURO(), 100);
    const std::string number = LimitText(q.GetFILIAL_LOGRADOURO_NUMERO(), 30);
    const std::string city = LimitText(q.GetFILIAL_NOME_CIDADE(), 100);
    const std::string prov = LimitText(q.GetFILIAL_UF_CIDADE(), 100);
    const std::string phone = Digits(q.GetFILIAL_TELEFONE());
    AddText(sender, "name", LimitText(q.GetFILIAL_NOME(), 30));
    AddText(sender, "company", LimitText(q.GetFILIAL_FANTASIA(), 100));
    AddText(sender, "postCode", std::to_string(TOrvLibSystem::ToOnlyNumberInt(q.GetFILIAL_CEP())));
    AddText(sender, "mailBox", LimitText(q.GetFILIAL_EMAIL(), 150));
    AddText(sender, "taxNumber", ZeroPadded(q.GetFILIAL_CNPJ(), 14));
    AddText(sender, "mobile", Digits(q.GetFILIAL_FAX(), 30));
    AddText(sender, "phone", phone);
    AddText(sender, "prov", prov);
    AddText(sender, "city", city);
    AddText(sender, "area", LimitText(q.GetFILIAL_BAIRRO(), 100));
    AddText(sender, "street", street);
    AddText(sender, "streetNumber", number);
    AddText(sender, "address", Address(street, number, city, prov));
    // Taken from the digits alone, after leading zeros are gone: "(011) 4000-1000" gives
    // 1140001000, and so "11".
    AddText(sender, "areaCode", phone.substr(0, 2));
    AddText(sender, "ieNumber", q.GetFILIAL_IE());
  }

  json::Object receiver;
  {
    // One flag picks every address field, so a delivery address is used whole or not at all:
    // street, city and postal code never come from different addresses.
    const bool delivery = q.GetENDENTR_SEQUENCIA() > 0;
    const std::string street = LimitText(delivery ? q.GetENDENTR_LOGRADOURO() : q.GetDEST_ENDPRI_LOGRAD(), 100);
    const std::string number = LimitText(delivery ? q.GetENDENTR_LOGRAD_NUMERO() : q.GetDEST_ENDPRI_NUMERO(), 100);
    const std::string city = LimitText(delivery ? q.GetENDENTR_NOME_CIDADE() : q.GetDEST_ENDPRI_CIDADE(), 100);
    const std::string prov = LimitText(delivery ? q.GetENDENTR_UF_CIDADE() : q.GetDEST_ENDPRI_UF(), 100);
    const std::string area = LimitText(delivery ? q.GetENDENTR_BAIRRO() : q.GetDEST_ENDPRI_BAIRRO(), 100);
    const std::string cep = delivery ? q.GetENDENTR_CEP() : q.GetDEST_ENDPRI_CEP();
    AddText(receiver, "name", LimitText(q.GetDEST_NOME_COMPLETO(), 30));
    AddText(receiver, "company", LimitText(q.GetDEST_FANTASIA(), 100));
    AddText(receiver, "postCode", std::to_string(TOrvLibSystem::ToOnlyNumberInt(cep)));
    AddText(receiver, "mailBox", LimitText(q.GetDEST_EMAILS(), 150));
    // A person ("F") has a tax number of 11 digits, anyone else one of 14; the width restores the
    // zeros in front.
    AddText(receiver, "taxNumber", ZeroPadded(q.GetDEST_CPF_CNPJ(), q.GetDEST_PESSOA() == "F" ? 11 : 14));
    AddText(receiver, "mobile", Digits(q.GetDEST_CELULAR()));
    AddText(receiver, "phone", Digits(q.GetDEST_FONE()));
    AddText(receiver, "prov", prov);
    AddText(receiver, "city", city);
    AddText(receiver, "area", area);
    AddText(receiver, "street", street);
    AddText(receiver, "streetNumber", number);
    AddText(receiver, "address", Address(street, number, city, prov));
    AddText(receiver, "areaCode", q.GetDEST_FONE_DDD());
    AddText(receiver, "ieNumber", LimitText(q.GetDEST_RG_IE(), 100));
  }

  json::Object translate;
  // Repeats the sender's members under the same names. Each name listed must have been added to
  // sender above, as the result of Find is used without a test, and the copy must be made before
  // sender is moved into the order.
  for (const char* name : {"name", "company", "postCode", "mailBox", "taxNumber", "mobile", "phone", "prov", "city",
                           "street", "streetNumber", "address", "ieNumber", "area"})
    translate.Add(name, *sender.Find(name));

  json::Array items;
  {
    auto rows = TOrvDBQueryBase::Create<TOrvQryInvoiceItems>(GetConnection());
    // The cast cannot wrap: ids above the 32-bit maximum were turned away at the start.
    rows->SetCODIGO_FATURA(static_cast<std::int32_t>(InvoiceID));
    if (rows->Open())
      rows->Next([&] {
      json::Object item;
      AddText(item, "itemType", kItemType);
      AddText(item, "itemName", rows->GetDESCRICAO_PRODUTO());
      AddText(item, "number", std::to_string(rows->GetNUMERO_ITEM()));
      AddText(item, "itemValue", FormatDecimal(rows->GetTOTAL_PRODUTO()));
      AddText(item, "desc", rows->GetDESCRICAO_PRODUTO());
      AddText(item, "itemNcm", rows->GetCODIGO_NCMSH());
      items.push_back(json::Value(std::move(item)));
      });
  }

  json::Object order;
  AddText(order, "customerCode", GetCustomerCode());
  AddText(order, "digest", GetCustomerDigest());
  // The carrier gets the invoice's id as the order's id; SendInvoice reads the member of the same
  // name back from the reply.
  AddText(order, "txlogisticId", std::to_string(q.GetCODIGO_FATURA()));
  AddText(order, "expressType", "EZ");
  AddText(order, "orderType", "2");
  AddText(order, "serviceType", "02");
  AddText(order, "deliveryType", "03");
  // From here on sender, receiver, translate and items are moved from; anything that still needs
  // them must come earlier.
  order.Add("sender", json::Value(std::move(sender)));
  order.Add("receiver", json::Value(std::move(receiver)));
  order.Add("translate", json::Value(std::move(translate)));
  AddText(order, "goodsType", kItemType);
  AddText(order, "weight", FirstCommaToDot(q.GetPESO_BRUTO()));
  AddText(order, "remark", q.GetOBS_FATURA());
  order.Add("items", json::Value(std::move(items)));
  AddText(order, "totalQuantity", q.GetVOLUMES_FATURA());
  AddText(order, "invoiceNumber", q.GetCHAVE_ACESSO());
  AddText(order, "invoiceSerialNumber", q.GetSERIE_FATURA());
  AddText(order, "invoiceMoney", FormatDecimal(q.GetTOTAL_FATURA()));
  AddText(order, "taxCode", std::to_string(InvoiceID));
  AddText(order, "invoiceAccessKey", q.GetCHAVE_ACESSO());
  AddText(order, "documentNumber", q.GetNOTA_FISCAL());
  AddText(order, "documentSeries", q.GetSERIE_FATURA());
  AddText(order, "invoiceType", "NFe");
  return order;
}

bool TOrvJTExpressRESTV1::RecordBillCode(std::int64_t InvoiceID, const std::string& ABillCode, std::int32_t ACompany,
                                         std::int32_t EnvironmentID, std::string& AFailure) {
  // Kept whole or not at all: the values class would cut it to its column.
  const std::size_t length = CharacterCount(ABillCode);
  // Counted in characters, not bytes: 100 accented letters take 200 bytes in UTF-8 and still pass,
  // while 101 plain ones do not.
  if (length > kBillCodeWidth) {
    AFailure = "o código tem " + std::to_string(length) + " caracteres, e a coluna guarda " +
               std::to_string(kBillCodeWidth);
    return false;
  }
  TOrvDMLIntegracaoMovimentoFretesValues v;
  v.SetMOVIMENTO("FAT");
  // Within 32 bits, because SendInvoice gets here only after BuildOrder accepted the id.
  v.SetLANCAMENTO(static_cast<std::int32_t>(InvoiceID));
  v.SetINTEGRACAO_ID(ABillCode);
  v.SetNUM_CONHEC(ABillCode);
  v.SetFILIAL(ACompany);
  v.SetENVIRONMENT(EnvironmentID);
  try {
    // The movement row and the code on the orders are written in one transaction, so that neither
    // stays without the other.
    TOrvDatabaseManager::InNewTransaction([&](TOrvConnection& connection) {
      TOrvDMLIntegracaoMovimentoFretes command;
      command.JoinTransaction(connection);
      // Insert tells a failure by its return value; throwing turns it into an exception that
      // leaves the transaction before the orders are touched and reaches the catch below.
      if (!command.Insert(v, true)) throw std::runtime_error(command.FailureText());
      SetOrdersBillCode(ABillCode, InvoiceID, &connection);
    });
    return true;
  } catch (const std::exception& e) {
    // The message carries the code itself because the carrier already has the order, and this may
    // be the only place left to copy it from. The database's own text goes to the failure detail
    // instead.
    AFailure = "o código " + ABillCode + " foi recusado pelo banco de dados (detalhes no log de integração); grave-o "
               "à mão";
    SetFailureDetail(e.what());
    return false;
  }
}

bool TOrvJTExpressRESTV1::SendInvoice(std::int64_t InvoiceID, std::int32_t EnvironmentID,
                                      std::optional<json::Object>& DataRet, std::string& MsgError) {
  MsgError.clear();
  json::Object ret;
  bool result = false;
  // An id of 0 or less asks nothing: false, an empty message and an empty object.
  if (InvoiceID > 0) {
    std::int32_t company = 0;
    std::optional<json::Object> made = BuildOrder(InvoiceID, company);
    if (!made) {
      // An order of empty values would only be refused by the carrier.
      MsgError = "Fatura " + std::to_string(InvoiceID) + " não encontrada";
      DataRet = json::Object{};
      return false;
    }
    json::Object& order = *made;
    // Signature and post use this text, so masking the digest in the order further down does not
    // alter what was sent.
    const std::string content = json::Write(order);
    TOrvRestParamList headers;
    SignRequest(content, headers);
    std::string answer;
    const bool called =
        PostFormLine(Auth().GetUrl() + "/order/addOrder", headers, kFormContent, answer, "bizContent=" + content);
    json::Value parsed;
    // Stays empty when the call or its parsing fails; the result is then false and the message is
    // the one AnswerObject left.
    std::string code;
    TTypedAnswer read(Deadline());
    const json::Object* reply = nullptr;
    if (AnswerObject(called, answer, parsed, MsgError)) {
      reply = parsed.IfObject();
      code = TrimText(read.Code(reply, "code"));
      MsgError = code.empty() ? read.Failure(kUnexpectedAnswer) : GetErrorMessage(code);
    }
    result = code == "1";
    if (result) {
      const json::Object* data = read.Object(reply, "data");
      const json::Object* last = nullptr;
      // Each order replaces the one before, so the last of the list gives the bill code and the
      // id.
      read.Elements(read.Array(data, "orderList"), "orderList", [&](const json::Object* o) { last = o; });
      const std::string billCode = read.Text(last, "billCode");
      const std::string sortingCode = read.Text(data, "sortingCode");
      const std::string createOrderTime = read.Text(data, "createOrderTime");
      const std::string txlogisticId = read.Code(last, "txlogisticId");
      // One test after all the reads is enough, as the reader remembers a wrong type met in any of
      // them. Nothing has been put in the reply or the database yet.
      if (read.Unexpected()) {
        // an acceptance read by another type than J&T gives it keeps nothing
        MsgError = read.Failure(kUnexpectedAnswer);
        result = false;
      } else {
        AddText(ret, "sortingCode", sortingCode);
        AddText(ret, "createOrderTime", createOrderTime);
        AddText(ret, "txlogisticId", txlogisticId);
        AddText(ret, "billCode", billCode);
        std::string failure;
        // The order still counts as sent, with a message such as "1 - Sucesso (sem código de
        // rastreio)".
        if (TrimText(billCode).empty()) {
          // Nothing to record, and a bill code kept earlier is not blanked.
          MsgError += " (sem código de rastreio)";
        } else if (!RecordBillCode(InvoiceID, billCode, company, EnvironmentID, failure)) {
          // The carrier has the order, the ERP not its code: never "OK".
          MsgError = "Pedido aceito pela J&T Express, mas o código de rastreio não foi gravado: " + failure +
                     "; não envie o pedido de novo";
          result = false;
        }
      }
    } else {
      // The dump never shows the customer digest.
      if (json::Value* digest = order.Find("digest")) *digest = json::Value(std::string("***"));
      // Reached only when the code was not "1", a failed call included; an accepted order leaves
      // no dump here.
      SaveDebugFile(DumpName("_JTExpress_SendInvoice_", std::to_string(InvoiceID)),
                    TrimText(json::Write(order)));
    }
  }
  // the message first, as it was told in the end
  json::Object told;
  if (InvoiceID > 0) told.Add("message", json::Value(MsgError));
  // Adds the members read from an accepted order, if any. They are there even when recording the
  // code failed, so the app gets the bill code along with the false.
  for (json::Member& m : ret) told.Add(m.name, std::move(m.value));
  DataRet = std::move(told);
  return result;
}

}  // namespace orv

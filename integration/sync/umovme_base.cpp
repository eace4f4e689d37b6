/*
 * Turns a resource object into GET and POST requests on the uMov.me API and reads the XML replies
 * back into ids and fields. Post runs PrepareResource for the resource name, builds the XML, and
 * sends it with HttpPost to a URL made of server, token, name and id; ParsePostResult reads the
 * answer. FId links the calls: a lookup by alternative identifier sets it, or zeroes it when
 * nothing came back, and the next Post addresses that id or none. A failed request yields empty
 * text, whereas a reply that cannot be parsed throws. Resources holding the same TuMovMeErrorLog
 * share its file and its one stop line.
 */
#include "umovme_base.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "cmm_funcoes.h"
#include "format_settings.h"
#include "incoming_xml.h"
#include "outgoing_xml.h"
#include "redact.h"
#include "text_utils.h"
#include "url.h"

namespace orv {
namespace {

constexpr std::chrono::milliseconds kPauseAfterRequest{200};
constexpr std::size_t kLoggedBodyChars = 500;

bool Success(const http::HttpResponse& r) { return r.Status >= 200 && r.Status < 300; }

// Characters of the text, UTF-8 sequences counted as one.
std::size_t CutPoint(std::string_view text, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut lands on a
    // first byte. "não" cut to 2 characters: n is byte 0, ã is bytes 1 and 2, and the o at byte 3
    // finds chars == 2, so 3 is returned and "nã" stays whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return i;
    ++chars;
  }
  return text.size();
}

}  // namespace

std::string TrimCut(std::string_view text, std::size_t n) {
  const std::string_view t = Trim(text);
  return std::string(t.substr(0, CutPoint(t, n)));
}

// ---------------------------------------------------------------- XML

namespace umovme_xml {
namespace {

// The text stops before its root element's end tag: the answer was cut on
// the way (a document whole but wrong still ends with it).
bool EndsBeforeItsRoot(std::string_view text) {
  std::size_t at = 0;
  // Steps over the declaration, comments and a DOCTYPE, whose '<' is followed by '?' or '!', to
  // reach the '<' of the root element.
  while ((at = text.find('<', at)) != std::string_view::npos && at + 1 < text.size() &&
         (text[at + 1] == '?' || text[at + 1] == '!'))
    ++at;
  // With no root tag begun, or a '<' as the very last byte, the text counts as cut. The same holds
  // below when the root's name has no end.
  if (at == std::string_view::npos || at + 1 >= text.size()) return true;
  const std::size_t end = text.find_first_of(" \t\r\n/>", at + 1);
  if (end == std::string_view::npos) return true;
  // For "<?xml ...?><result><link>" the name read is "result", so the text must end with
  // "</result>". Parse asks this only after pugixml has failed, so a well-formed self-closing root
  // never gets here.
  const std::string close = "</" + std::string(text.substr(at + 1, end - at - 1)) + ">";
  return !Trim(text).ends_with(close);
}

}  // namespace

void Parse(std::string_view text, pugi::xml_document& doc) {
  std::string utf8;
  try {
    // The text is brought to UTF-8 before pugixml sees it, which is why load_buffer is told
    // encoding_utf8 instead of guessing. Both helpers report a refusal as invalid_argument, turned
    // here into runtime_error so that callers meet a single family of exceptions.
    utf8 = Utf8XmlText(text);
    RefuseForbiddenCharacterReferences(utf8);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string("uMov.me: resposta XML recusada: ") + e.what());
  }
  // No DOCTYPE is read and pugixml expands no entity beyond the five of XML.
  const auto result = doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  // This test must come before the general one: CutShort derives from runtime_error, and a caller
  // that wants to read again can tell it apart only if it is thrown first.
  if (!result && EndsBeforeItsRoot(utf8))
    throw CutShort(std::string("uMov.me: resposta XML incompleta (termina antes do documento): ") +
                   result.description());
  if (!result) throw std::runtime_error(std::string("uMov.me: resposta XML inválida: ") + result.description());
}

// A null pugixml node answers empty text, so a missing parent or child needs no check by the
// caller.
std::string Child(const pugi::xml_node& parent, const char* name) { return parent.child(name).text().get(); }

// A blank value leaves the element out altogether rather than writing it empty.
void Element(pugi::xml_node& parent, const char* name, std::string_view value) {
  if (Trim(value).empty()) return;
  parent.append_child(name).text().set(TuMovMeUmvBase::NormalizeXmlText(value).c_str());
}

void AppendFragment(pugi::xml_node& parent, std::string_view fragment) {
  if (Trim(fragment).empty()) return;
  pugi::xml_document doc;
  // parse_fragment lets the text hold several elements side by side with no single root, which a
  // plain document parse refuses.
  const auto result =
      doc.load_buffer(fragment.data(), fragment.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  if (!result) throw std::runtime_error(std::string("uMov.me: fragmento XML inválido: ") + result.description());
  // append_copy makes a deep copy in the parent's document, needed because doc and its nodes die
  // on return. Text, comments and a declaration at the top level are passed over.
  for (const auto& node : doc.children())
    if (node.type() == pugi::node_element) parent.append_copy(node);
}

std::string Serialize(const pugi::xml_node& node) {
  // Changes the tree itself and not a copy: the node is a handle, const or not, so the caller's
  // document loses the forbidden characters too.
  KeepXmlCharactersOnly(node);
  std::ostringstream out;
  // The carriage returns are replaced in the finished text. Put into a value beforehand, the & of
  // "&#13;" would itself be escaped to "&amp;" and the reader would see the reference as plain
  // text.
  node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  // A carriage return in a value survives the reader's line-end rule only as a reference.
  return ReplaceAll(out.str(), "\r", "&#13;");
}

}  // namespace umovme_xml

// ---------------------------------------------------------------- base

TuMovMeUmvBase::TuMovMeUmvBase(std::string_view path) : FPath(path) { FServer = std::string(kDefaultServer); }
TuMovMeUmvBase::~TuMovMeUmvBase() = default;

void TuMovMeUmvBase::PrepareResource() { FResourceName = FPath; }

// Server and token are reset too, so an account has to be set or copied again afterwards. FPath,
// the HTTP options and the client stay, and the cleared resource name comes back with the next
// PrepareResource.
void TuMovMeUmvBase::Default() {
  FToken.clear();
  FServer = std::string(kDefaultServer);
  FId = 0;
  FAlternativeIdentifier.clear();
  FResourceName.clear();
}

void TuMovMeUmvBase::SetToken(std::string_view value) { FToken = std::string(Trim(value)); }

std::string TuMovMeUmvBase::GetIdStr() const { return FId > 0 ? std::to_string(FId) : std::string(); }

void TuMovMeUmvBase::SetAlternativeIdentifier(std::string_view value) { FAlternativeIdentifier = TrimCut(value, 100); }

// Only the account travels; id, alternative identifier and resource name stay each object's own.
// The error log is a shared pointer, so both write to one log if it exists at this moment. A log
// that ErrorLog creates later belongs to the object that created it.
void TuMovMeUmvBase::CopyAccountTo(TuMovMeUmvBase& other) const {
  other.SetServer(FServer);
  other.SetToken(FToken);
  other.SetHttpOptions(FHttp);
}

std::string TuMovMeUmvBase::Seg(std::string_view identifier) { return http::EncodePathSegment(identifier); }

// No slash is put between server and token, so the server must end with one, as kDefaultServer
// does.
std::string TuMovMeUmvBase::AccountUrl(std::string_view path) const {
  return FServer + Seg(FToken) + "/" + std::string(path);
}

// An id above 0 names one record: for the resource "agent" and id 42 the path ends in
// "/agent/42.xml", and with id 0 in "/agent.xml".
std::string TuMovMeUmvBase::ResourceUrl() const {
  std::string path = FResourceName;
  if (FId > 0) path += "/" + GetIdStr();
  return AccountUrl(path + ".xml");
}

std::string TuMovMeUmvBase::RedactToken(std::string_view text) const { return http::Redactor{FToken}(text); }

http::HttpClient& TuMovMeUmvBase::Client() {
  // The client is made at the first request and kept. Settings and stop check are applied again on
  // each call, so options set after that first request still take effect.
  if (!FClient) FClient = std::make_unique<http::HttpClient>(FHttp.Settings);
  FClient->SetSettings(FHttp.Settings);
  FClient->SetCancelCheck(FHttp.Cancel);
  return *FClient;
}

// An empty 2xx body and a failure both return empty text. Only `failure` tells them apart, and it
// is left untouched on success, so a caller should start with an empty string.
std::string TuMovMeUmvBase::HttpGet(const std::string& url, std::string* failure) {
  http::HttpResponse response;
  try {
    response = Client().Perform(http::HttpRequest{http::Method::Get, url, {}, std::nullopt, std::nullopt});
  } catch (const http::HttpError& e) {
    if (CutByStop(e)) SaveStop(url);
    if (failure) *failure = e.what();
    return {};
  }
  if (!Success(response)) {
    if (Stopping()) SaveStop(url);
    if (failure)
      *failure = "HTTP " + std::to_string(response.Status) + " " + response.StatusText + " " +
                 TrimCut(response.Body, kLoggedBodyChars);
    return {};
  }
  // Only a success is paced; a failed request returns at once.
  SystemClock().sleepFor(kPauseAfterRequest);
  return std::string(Trim(response.Body));
}

// The XML is percent-encoded into the form field, so its & and = cannot split the form. The body
// is returned untrimmed, unlike HttpGet's.
std::string TuMovMeUmvBase::HttpPost(const std::string& url, const std::string& xml) {
  http::HttpRequest request{http::Method::Post,
                            url,
                            {{"Content-Type", "application/x-www-form-urlencoded"}},
                            "data=" + http::EncodeQueryValue(Trim(xml)),
                            std::nullopt};
  std::string failure;
  try {
    const auto response = Client().Perform(request);
    if (Success(response)) {
      SystemClock().sleepFor(kPauseAfterRequest);
      return response.Body;
    }
    failure = "HTTP " + std::to_string(response.Status) + " " + response.StatusText + " " +
              TrimCut(response.Body, kLoggedBodyChars);
  } catch (const http::HttpError& e) {
    failure = e.what();
    // Returns here because a cancelled request counts as the stop even if the stop check answers
    // false by now; the test further down would log it as an ordinary failure.
    if (CutByStop(e)) {
      SaveStop(url);
      return {};
    }
  }
  if (Stopping()) SaveStop(url);
  else SaveErrorLog("POST " + url + ": " + failure);
  return {};
}

bool TuMovMeUmvBase::Stopping() const { return FHttp.Cancel && FHttp.Cancel(); }

// As the integration pass counts it: cut by the stop, or failed while the
// service stops.
bool TuMovMeUmvBase::CutByStop(const http::HttpError& e) const {
  return e.kind() == http::HttpError::Kind::Cancelled || Stopping();
}

void TuMovMeErrorLog::Write(std::string_view line) {
  std::lock_guard lock(FMutex);
  // Once the stop has been said, later lines are dropped, so the stop line ends the log of this
  // object.
  if (!FStopSaid) Append(line);
}

void TuMovMeErrorLog::WriteStop(std::string_view url) {
  std::lock_guard lock(FMutex);
  if (FStopSaid) return;
  // Set before the write, so the stop counts as said even if the file cannot be opened.
  FStopSaid = true;
  Append("Service stop -> [request cancelled: " + std::string(url) + "]");
}

// Expects FMutex to be held by the caller, as Write and WriteStop do: it changes FName and FDay.
// The file is opened and closed for each line, so nothing stays open between failures.
void TuMovMeErrorLog::Append(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  const TDateTime now = Now();
  if (FName.empty() || DateOf(now) != FDay) {
    FDay = DateOf(now);
    FName = "log_" + FormatDateTime("yyyymmdd_hhnnss", now) + ".txt";
  }
  const int fd = ::open(FName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;  // the log is a help, never the reason a pass stops
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

TuMovMeErrorLog& TuMovMeUmvBase::ErrorLog() {
  if (!FHttp.ErrorLog) FHttp.ErrorLog = std::make_shared<TuMovMeErrorLog>();
  return *FHttp.ErrorLog;
}

void TuMovMeUmvBase::SaveErrorLog(std::string_view message) { ErrorLog().Write(RedactToken(Trim(message))); }

void TuMovMeUmvBase::SaveStop(const std::string& url) { ErrorLog().WriteStop(RedactToken(url)); }

// An empty reply, which is how HttpPost reports failure, gives an empty TPostRet, so callers test
// ResourceId. A reply that is not well-formed throws out of Post and Cancel.
TPostRet TuMovMeUmvBase::ParsePostResult(const std::string& reply) {
  TPostRet ret;
  if (Trim(reply).empty()) return ret;
  pugi::xml_document doc;
  umovme_xml::Parse(reply, doc);
  ret.Xml = reply;
  const auto root = doc.child("result");
  ret.ResourceName = umovme_xml::Child(root, "resourceName");
  ret.ResourceId = umovme_xml::Child(root, "resourceId");
  ret.Link = umovme_xml::Child(root, "link");
  return ret;
}

TPostRet TuMovMeUmvBase::Post() {
  // Has to come before ResourceUrl, which reads the FResourceName it sets.
  PrepareResource();
  const std::string xml = GetXml();
  return ParsePostResult(HttpPost(ResourceUrl(), xml));
}

TPostRet TuMovMeUmvBase::Cancel() {
  PrepareResource();
  const std::string xml = GetCancelXml();
  return ParsePostResult(HttpPost(ResourceUrl(), xml));
}

std::string TuMovMeUmvBase::GetByAlternativeIdentifier(std::string_view resource, std::string_view alt) {
  return HttpGet(AccountUrl(std::string(resource) + "/alternativeIdentifier/" + Seg(alt) + ".xml"));
}

// False means that no answer came, be it not found or a failed GET, and FId is then 0. True only
// says that a reply was read: without an id element FId is 0 as well, so a caller that needs the
// id checks GetId() too.
bool TuMovMeUmvBase::LoadAlternativeIdentifier() {
  PrepareResource();
  const std::string reply = GetByAlternativeIdentifier(FResourceName, FAlternativeIdentifier);
  if (Trim(reply).empty()) {
    FId = 0;
    return false;
  }
  pugi::xml_document doc;
  umovme_xml::Parse(reply, doc);
  FId = XmlToInt(umovme_xml::Child(doc.child(FResourceName.c_str()), "id"));
  return true;
}

// Searches by query among the schedules in the situation "Em Campo" and takes the first entry of
// the result. An empty list still answers true, with FId 0.
bool TuMovMeUmvBase::LoadAlternativeId_Schedule() {
  PrepareResource();
  const std::string reply = HttpGet(AccountUrl(FResourceName + ".xml") + "?alternativeIdentifier=" +
                                    http::EncodeQueryValue(FAlternativeIdentifier) +
                                    "&situation.description=Em%20Campo");
  if (Trim(reply).empty()) {
    FId = 0;
    return false;
  }
  pugi::xml_document doc;
  umovme_xml::Parse(reply, doc);
  FId = XmlToInt(doc.child("result").child("entries").child("entry").attribute("id").value());
  return true;
}

void TuMovMeUmvBase::LoadFieldBase(std::string_view resource, std::string_view alt, TFieldBase& rec) {
  // Cleared first, so a lookup without an answer leaves Id 0 and not the values of an earlier one.
  ClearFieldBase(rec);
  rec.Xml = GetByAlternativeIdentifier(resource, alt);
  if (Trim(rec.Xml).empty()) return;
  pugi::xml_document doc;
  umovme_xml::Parse(rec.Xml, doc);
  const auto root = doc.child(std::string(resource).c_str());
  rec.Id = XmlToInt64(umovme_xml::Child(root, "id"));
  rec.Description = TrimCut(umovme_xml::Child(root, "description"), 100);
  rec.AlternativeIdentifier = TrimCut(umovme_xml::Child(root, "alternativeIdentifier"), 100);
  rec.Active = umovme_xml::Child(root, "active") == "true";
}

// The order matters. Real line breaks and "$" are removed first and the markers are turned into
// them last, so "a$b[char36]" becomes "a b$". Done the other way round, the restored characters
// would be removed again.
std::string TuMovMeUmvBase::NormalizeXmlText(std::string_view text) {
  std::string s(Trim(text));
  for (std::string_view drop : {"\r", "\n", "´", "`", "ª", "Ø", ";", "^", "~"}) s = ReplaceAll(s, drop, "");
  for (std::string_view blank : {"§", "£", "¢", "¬", "º", "!", "?", "_", "#", "%", "¨", "*", "$", "\"", "'", "°"})
    s = ReplaceAll(s, blank, " ");
  s = ReplaceAll(s, "<não informado>", "nao informado");
  s = ReplaceAll(s, "[char13]", "\r");
  s = ReplaceAll(s, "[char36]", "$");
  return std::string(Trim(s));
}

// Zero and negative values count as no date and give empty text, which Element then leaves out.
std::string TuMovMeUmvBase::DateToXml(TDateTime d) { return d > 0 ? FormatDateTime("yyyy-mm-dd", d) : std::string(); }

std::string TuMovMeUmvBase::TimeToXml(TDateTime t) { return t > 0 ? FormatDateTime("hh:nn", t) : std::string(); }

std::string TuMovMeUmvBase::FloatToXml(double x) { return ReplaceAll(FormatFloat("0.###", x), ",", "."); }

// Text that is not a number gives 0, which the id fields here take as no id.
std::int64_t TuMovMeUmvBase::XmlToInt64(std::string_view s) {
  std::int64_t v = 0;
  return TryStrToInt64(Trim(s), v) ? v : 0;
}

// ---------------------------------------------------------------- with description

void TuMovMeUmvBaseId::Default() {
  TuMovMeUmvBase::Default();
  FDescription.clear();
  FAlternativeIdentifier.clear();
  FActive = false;
}

void TuMovMeUmvBaseId::SetDescription(std::string_view value) { FDescription = TrimCut(value, 100); }

// ---------------------------------------------------------------- readers

std::int32_t XmlToInt(std::string_view s) {
  std::int32_t v = 0;
  return TryStrToInt(Trim(s), v) ? v : 0;
}

namespace {

// Answers -1 when the text is too short or holds a non-digit, a value no real reading can have, so
// callers can tell it from "00". The counts used are at most 4, far from overflowing an int.
int Digits(std::string_view s, std::size_t from, std::size_t count) {
  if (s.size() < from + count) return -1;
  int v = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

}  // namespace

// Reads year, month and day at positions 0, 5 and 8 of "yyyy-mm-dd" without looking at the
// separators. Anything unreadable, or no real calendar day, becomes today.
TDateTime XmlToDate(std::string_view s) {
  const int y = Digits(s, 0, 4), m = Digits(s, 5, 2), d = Digits(s, 8, 2);
  if (y < 1 || m < 1 || d < 1 || !IsValidDate(y, m, d)) return Date();
  return EncodeDate(y, m, d);
}

TDateTime XmlToDateTime(std::string_view s) {
  const int y = Digits(s, 0, 4), m = Digits(s, 5, 2), d = Digits(s, 8, 2);
  // Characters 11 to 18 hold the time: "14:30:15" becomes "143015" and is read as 14, 30 and 15.
  // All six digits are needed; "14:30" leaves the seconds at -1 and the result is today's date.
  // The size test keeps substr from starting past the end, which throws.
  const std::string t = OnlyDigits(s.size() > 11 ? s.substr(11, 8) : std::string_view());
  const int hh = Digits(t, 0, 2), nn = Digits(t, 2, 2), ss = Digits(t, 4, 2);
  TDateTime out = 0;
  if (y < 1 || m < 1 || d < 1 || hh < 0 || nn < 0 || ss < 0 || !TryEncodeDateTime(y, m, d, hh, nn, ss, 0, out))
    return Date();
  return out;
}

double XmlToFloat(std::string_view s) { return TOrvLibCmmFuncoes::ToDouble(ReplaceAll(Trim(s), ".", ",")); }

std::string OnlyDigits(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// Any text other than "PERIODICALLY", the empty one included, gives 0.
std::int16_t TypeGeoToCode(std::string_view s) { return s == "PERIODICALLY" ? 1 : 0; }

// A code not listed here, an empty one too, answers acPedidoVenda.
TuMovMeActivity TuMovMeUmvLib::GetActivity(std::string_view AActivity) {
  if (AActivity == "ORV000000001") return TuMovMeActivity::acItensComDefeito;
  if (AActivity == "ORV000000003") return TuMovMeActivity::acPedidoVendaCliente;
  if (AActivity == "ORV000000004") return TuMovMeActivity::acPesquisaConcorrencia;
  if (AActivity == "ORV000000005") return TuMovMeActivity::acVisitaNegativa;
  if (AActivity == "ORV000000006") return TuMovMeActivity::acContasReceber;
  return TuMovMeActivity::acPedidoVenda;
}

}  // namespace orv

#pragma once
// What every uMov.me resource shares: the account (server and token), its id
// and alternative identifier, the resource URL, GET and POST (the XML in the
// form field "data"), the reply of a POST, lookups by alternative identifier,
// the value formats written into and read out of the platform's XML, and the
// error log of failed requests.
//
// Safety: the XML is built and read with pugixml (values escaped by the
// library, no DTD or entities); every identifier that goes into a URL is
// percent-encoded; the token, a path segment of every URL, never reaches a
// log. A GET that fails answers the empty text (not found) and says why to a
// caller that asks; a POST that fails answers the empty text and writes a line
// to the error log. A successful request is followed by a 200 ms pause
// (through the process clock, so tests do not wait).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "http_client.h"

#include <pugixml.hpp>

namespace orv {

struct TPostRet {
  std::string Xml;
  std::string ResourceName;
  std::string ResourceId;
  std::string Link;
};

struct TFieldBase {
  std::string Xml;
  std::int64_t Id = 0;
  std::string Description;
  std::string AlternativeIdentifier;
  bool Active = false;
};

enum class TuMovMeEntity { etAgent, etLocal, etItem, etSchedule };
enum class TuMovMeActivity {
  acItensComDefeito,
  acPedidoVenda,
  acPedidoVendaCliente,
  acPesquisaConcorrencia,
  acVisitaNegativa,
  acContasReceber
};

// The pass's error log in the current folder: lines appended to one file a
// day, "log_yyyymmdd_hhnnss.txt" named by the time of the day's first line in
// this run (a restart starts a file of its own), readable by the owner only.
// A stop of the service is said once, as the integration pass says it
// ("Service stop -> [request cancelled: <url>]"), by the first request it cut
// short; the run is ending then, and the lines of what the stop cut after it
// are not written.
class TuMovMeErrorLog {
 public:
  void Write(std::string_view line);
  void WriteStop(std::string_view url);

 private:
  void Append(std::string_view line);

  std::mutex FMutex;
  TDateTime FDay = 0;
  std::string FName;
  bool FStopSaid = false;
};

// How a resource reaches the platform: the HTTP settings, the stop check of
// the pass (a request under way is cut when it answers true) and the error log
// the run shares (one of the resource's own when none is given).
struct TuMovMeHttpOptions {
  http::HttpSettings Settings{std::chrono::milliseconds(10000), std::chrono::milliseconds(60000), {}, 16u << 20};
  std::function<bool()> Cancel;
  std::shared_ptr<TuMovMeErrorLog> ErrorLog;
};

class TuMovMeUmvBase {
 public:
  // `path`: the resource's path below the token (PrepareResource sets it).
  explicit TuMovMeUmvBase(std::string_view path = {});
  virtual ~TuMovMeUmvBase();
  TuMovMeUmvBase(const TuMovMeUmvBase&) = delete;
  TuMovMeUmvBase& operator=(const TuMovMeUmvBase&) = delete;

  static constexpr std::string_view kDefaultServer = "https://api.umov.me/CenterWeb/api/";

  virtual void PrepareResource();
  virtual void Default();
  virtual std::string GetXml() = 0;
  virtual std::string GetCancelXml() = 0;

  const std::string& GetServer() const { return FServer; }
  void SetServer(std::string_view value) { FServer = std::string(value); }
  const std::string& GetToken() const { return FToken; }
  void SetToken(std::string_view value);
  std::int64_t GetId() const { return FId; }
  void SetId(std::int64_t value) { FId = value; }
  std::string GetIdStr() const;
  const std::string& GetAlternativeIdentifier() const { return FAlternativeIdentifier; }
  void SetAlternativeIdentifier(std::string_view value);
  const std::string& GetResourceName() const { return FResourceName; }
  const TuMovMeHttpOptions& GetHttpOptions() const { return FHttp; }
  void SetHttpOptions(TuMovMeHttpOptions value) { FHttp = std::move(value); }
  // Server, token and HTTP options of this object into another resource.
  void CopyAccountTo(TuMovMeUmvBase& other) const;

  TPostRet Post();
  TPostRet Cancel();
  bool LoadAlternativeIdentifier();
  bool LoadAlternativeId_Schedule();

  // The form of every value put into the XML: trimmed, line breaks and the
  // characters the platform refuses dropped or blanked, "<não informado>"
  // made "nao informado", the marker "[char13]" made a carriage return and
  // "[char36]" a dollar sign. Escaping is left to the XML writer.
  static std::string NormalizeXmlText(std::string_view text);

  // Value formats of the XML.
  static std::string DateToXml(TDateTime d);
  static std::string TimeToXml(TDateTime t);
  static std::string FloatToXml(double x);
  static std::string BoolToXml(bool b) { return b ? "true" : "false"; }
  static std::int64_t XmlToInt64(std::string_view s);

  // Server + token + "/" + a path whose identifiers are already encoded (Seg).
  std::string AccountUrl(std::string_view path) const;
  // An identifier as one path segment of a URL.
  static std::string Seg(std::string_view identifier);
  // Hides the token in a text bound for a log.
  std::string RedactToken(std::string_view text) const;

 protected:
  std::string ResourceUrl() const;
  // The trimmed body of a 2xx answer; otherwise empty, and `failure` (when
  // given) says why: the status with the answer's start, or the transport's
  // error. A request the stop cut short, or that failed while the service
  // stops, says the stop (once) in the error log instead of its failure.
  std::string HttpGet(const std::string& url, std::string* failure = nullptr);
  std::string HttpPost(const std::string& url, const std::string& xml);
  static TPostRet ParsePostResult(const std::string& reply);
  std::string GetByAlternativeIdentifier(std::string_view resource, std::string_view alt);
  void LoadFieldBase(std::string_view resource, std::string_view alt, TFieldBase& rec);
  static void ClearFieldBase(TFieldBase& rec) { rec = {}; }
  void SaveErrorLog(std::string_view message);
  void SaveStop(const std::string& url);

  std::string FServer;
  std::string FToken;
  std::int64_t FId = 0;
  std::string FAlternativeIdentifier;
  std::string FResourceName;

 private:
  http::HttpClient& Client();
  TuMovMeErrorLog& ErrorLog();
  // The service is stopping (the pass's stop check answers true).
  bool Stopping() const;
  bool CutByStop(const http::HttpError& e) const;
  std::string FPath;
  TuMovMeHttpOptions FHttp;
  std::unique_ptr<http::HttpClient> FClient;
};

// A resource with a description and an active flag.
class TuMovMeUmvBaseId : public TuMovMeUmvBase {
 public:
  using TuMovMeUmvBase::TuMovMeUmvBase;
  void Default() override;
  std::string GetXml() override { return {}; }
  std::string GetCancelXml() override { return {}; }

  const std::string& GetDescription() const { return FDescription; }
  void SetDescription(std::string_view value);
  bool GetActive() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  std::string GetActiveStr() const { return BoolToXml(FActive); }

 protected:
  std::string FDescription;
  bool FActive = false;
};

// Readers of the texts the platform answers.
std::int32_t XmlToInt(std::string_view s);
TDateTime XmlToDate(std::string_view s);
TDateTime XmlToDateTime(std::string_view s);
double XmlToFloat(std::string_view s);
std::string OnlyDigits(std::string_view s);
std::int16_t TypeGeoToCode(std::string_view s);

struct TuMovMeUmvLib {
  static TuMovMeActivity GetActivity(std::string_view AActivity);
};

// The platform's XML: a reply parsed without DTD or entities, and an element
// written only when its value is not blank (the value normalised first).
namespace umovme_xml {
// A reply that ends before its document does (cut short on the way): a
// failure to read it, to be read again, not a refusal of what it holds.
class CutShort : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Reads the text in the encoding it declares (Utf8XmlText). Throws CutShort
// when the text ends inside its document, std::runtime_error when it is in
// no encoding read or not well-formed XML.
void Parse(std::string_view text, pugi::xml_document& doc);
// The text of the child element (empty when missing).
std::string Child(const pugi::xml_node& parent, const char* name);
// Appends <name>value</name> when the trimmed value is not empty.
void Element(pugi::xml_node& parent, const char* name, std::string_view value);
// Appends the elements of an XML fragment (a ready element or a reply).
void AppendFragment(pugi::xml_node& parent, std::string_view fragment);
// The element, serialised without declaration or indentation.
std::string Serialize(const pugi::xml_node& node);
}  // namespace umovme_xml

// Text cut to at most n characters (of UTF-8 text), trimmed first.
std::string TrimCut(std::string_view text, std::size_t n);

}  // namespace orv

#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <optional>

#include "codepage.h"
#include "url.h"

namespace orv::http {
namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct Transfer {
  HttpResponse* response;
  std::size_t cap;
  bool tooLarge = false;
  const std::function<bool()>* cancel;
  bool cancelled = false;
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (t->response->Body.size() + n > t->cap) {
    t->tooLarge = true;
    return 0;  // ends the transfer with an error
  }
  t->response->Body.append(data, n);
  return n;
}

// Header lines of the last answer only: a new status line starts afresh
// (an interim 100 Continue comes first).
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // a CR or NUL inside a line goes no further (a value, a status text, a log line)
  std::string clean(TrimView(std::string_view(data, n)));
  std::erase_if(clean, [](char c) { return c == '\r' || c == '\0'; });
  // bytes that are no UTF-8 are the old single-byte header text (ISO-8859-1)
  if (!text::isValidUtf8(clean)) clean = text::latin1ToUtf8(clean);
  const std::string_view line = clean;
  if (line.starts_with("HTTP/")) {
    t->response->Fields.clear();
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    t->response->StatusText = sp2 == std::string_view::npos ? std::string() : std::string(line.substr(sp2 + 1));
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    t->response->Fields.emplace_back(std::string(TrimView(line.substr(0, colon))),
                                     std::string(TrimView(line.substr(colon + 1))));
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (*t->cancel && (*t->cancel)()) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The scheme (lower case) and host of an absolute URL, read without a full
// parse: enough to decide what may be sent; curl itself parses the rest.
std::optional<UrlParts> SchemeAndHost(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  UrlParts parts;
  for (char c : url.substr(0, sep)) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    parts.Scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.Host = std::string(authority.substr(1, close - 1));
  } else {
    parts.Host = std::string(authority.substr(0, authority.find(':')));
  }
  if (parts.Host.empty()) return std::nullopt;
  return parts;
}

// The value as it may stand in a URL, a form, a header or a JSON body.
bool HoldsValue(std::string_view text, const std::string& value) {
  if (value.empty()) return false;
  if (text.find(value) != std::string_view::npos) return true;
  for (const std::string& encoded : {EncodeQueryValue(value), EncodePathSegment(value)})
    if (encoded != value && text.find(encoded) != std::string_view::npos) return true;
  return false;
}

// The longest wait read from a Retry-After: more than any caller keeps.
constexpr std::chrono::seconds kLongestRetryAfter{999999999};

// Days from 1970-01-01 to a civil date (proleptic Gregorian), for any year
// the date grammar allows.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct CivilTime {
  std::int64_t year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::int64_t Seconds() const {
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  }
};

CivilTime CivilFromSeconds(std::int64_t s) {
  std::int64_t z = (s >= 0 ? s : s - 86399) / 86400;
  const std::int64_t secs = s - z * 86400;
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2);
  t.hour = static_cast<unsigned>(secs / 3600);
  t.minute = static_cast<unsigned>(secs / 60 % 60);
  t.second = static_cast<unsigned>(secs % 60);
  return t;
}

// The HTTP-date grammar read piece by piece, as written (case included).
class DateText {
 public:
  explicit DateText(std::string_view text) : rest_(text) {}
  bool Done() const { return rest_.empty(); }
  bool Literal(std::string_view word) {
    if (!rest_.starts_with(word)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }
  // exactly n digits
  std::optional<unsigned> Digits(std::size_t n) {
    if (rest_.size() < n) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = rest_[i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    rest_.remove_prefix(n);
    return value;
  }
  // one of the names; its index
  template <std::size_t N>
  std::optional<unsigned> OneOf(const std::string_view (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      if (Literal(names[i])) return static_cast<unsigned>(i);
    return std::nullopt;
  }

 private:
  std::string_view rest_;
};

constexpr std::string_view kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kLongDayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                              "Friday", "Saturday", "Sunday"};
constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool TimeOfDay(DateText& text, CivilTime& t) {
  const auto h = text.Digits(2);
  if (!h || !text.Literal(":")) return false;
  const auto m = text.Digits(2);
  if (!m || !text.Literal(":")) return false;
  const auto s = text.Digits(2);
  if (!s || *h > 23 || *m > 59 || *s > 60) return false;  // 60: a leap second
  t.hour = *h;
  t.minute = *m;
  t.second = *s == 60 ? 59 : *s;
  return true;
}

bool Month(DateText& text, CivilTime& t) {
  const auto m = text.OneOf(kMonthNames);
  if (!m) return false;
  t.month = *m + 1;
  return true;
}

bool DayExists(const CivilTime& t) {
  static constexpr unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.day < 1 || t.day > kDays[t.month - 1]) return false;
  const bool leap = t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0);
  return t.month != 2 || t.day < 29 || leap;
}

// IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
std::optional<CivilTime> ImfFixdate(std::string_view field) {
  DateText text(field);
  CivilTime t;
  if (!text.OneOf(kDayNames) || !text.Literal(", ")) return std::nullopt;
  const auto day = text.Digits(2);
  if (!day || !text.Literal(" ") || !Month(text, t) || !text.Literal(" ")) return std::nullopt;
  const auto year = text.Digits(4);
  if (!year || !text.Literal(" ") || !TimeOfDay(text, t) || !text.Literal(" GMT") || !text.Done())
    return std::nullopt;
  t.day = *day;
  t.year = *year;
  return t;
}

// asctime: Sun Nov  6 08:49:37 1994
std::optional<CivilTime> Asctime(std::string_view field) {
  DateText text(field);
  CivilTime t;
  if (!text.OneOf(kDayNames) || !text.Literal(" ") || !Month(text, t) || !text.Literal(" ")) return std::nullopt;
  std::optional<unsigned> day;
  if (text.Literal(" ")) day = text.Digits(1);
  else day = text.Digits(2);
  if (!day || !text.Literal(" ") || !TimeOfDay(text, t) || !text.Literal(" ")) return std::nullopt;
  const auto year = text.Digits(4);
  if (!year || !text.Done()) return std::nullopt;
  t.day = *day;
  t.year = *year;
  return t;
}

// RFC 850: Sunday, 06-Nov-94 08:49:37 GMT. A year more than 50 years ahead
// of now is the latest past year of those two digits.
std::optional<CivilTime> Rfc850(std::string_view field, std::int64_t now) {
  DateText text(field);
  CivilTime t;
  if (!text.OneOf(kLongDayNames) || !text.Literal(", ")) return std::nullopt;
  const auto day = text.Digits(2);
  if (!day || !text.Literal("-") || !Month(text, t) || !text.Literal("-")) return std::nullopt;
  const auto yy = text.Digits(2);
  if (!yy || !text.Literal(" ") || !TimeOfDay(text, t) || !text.Literal(" GMT") || !text.Done())
    return std::nullopt;
  t.day = *day;
  CivilTime limit = CivilFromSeconds(now);
  limit.year += 50;
  const std::int64_t century = limit.year - limit.year % 100;
  t.year = century + *yy;
  if (t.year > limit.year) t.year -= 100;
  if (t.year == limit.year && t.Seconds() > limit.Seconds()) t.year -= 100;
  return t;
}

// An HTTP-date (RFC 9110 5.6.7) as seconds since 1970, none when it is not one.
std::optional<std::int64_t> ReadHttpDate(std::string_view field, std::int64_t now) {
  std::optional<CivilTime> t = ImfFixdate(field);
  if (!t) t = Rfc850(field, now);
  if (!t) t = Asctime(field);
  if (!t || !DayExists(*t)) return std::nullopt;
  return t->Seconds();
}

}  // namespace

// The easy handle keeps the connection, the TLS session and the name cache
// between requests; the options that never change are set once, and the
// header list is made again only when the fields change.
struct HttpClient::Handle {
  CURL* curl = nullptr;
  std::unique_ptr<curl_slist, SlistFree> fieldList;
  Headers lastFields;
  bool haveList = false;
  std::string caFile;  // the CA file set on the handle
  Handle() {
    GlobalInit();
    curl = curl_easy_init();
    if (!curl) throw HttpError(HttpError::Kind::Transport, "curl_easy_init failed");
    Configure();
  }
  ~Handle() { curl_easy_cleanup(curl); }

  void Configure() {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  }

  // Back to the system's authorities takes a reset (the connections stay).
  void UseCaFile(const std::string& file) {
    if (file == caFile) return;
    if (file.empty()) {
      curl_easy_reset(curl);
      Configure();
    } else {
      curl_easy_setopt(curl, CURLOPT_CAINFO, file.c_str());
    }
    caFile = file;
  }

  curl_slist* Fields(const Headers& fields) {
    if (haveList && fields == lastFields) return fieldList.get();
    std::unique_ptr<curl_slist, SlistFree> list;
    auto add = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(list.get(), line.c_str());
      if (!next) throw HttpError(HttpError::Kind::Transport, "out of memory");
      list.release();
      list.reset(next);
    };
    for (const auto& [name, value] : fields) add(value.empty() ? name + ";" : name + ": " + value);
    add("Expect:");  // no 100-continue round trip for small bodies
    fieldList = std::move(list);
    lastFields = fields;
    haveList = true;
    return fieldList.get();
  }
};

std::string_view MethodName(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Delete: return "DELETE";
    case Method::Patch: return "PATCH";
  }
  return "GET";
}

std::string HttpResponse::Field(std::string_view name) const {
  for (const auto& [n, v] : Fields)
    if (SameName(n, name)) return v;
  return {};
}

std::optional<std::chrono::seconds> RetryAfter(std::string_view field, std::chrono::system_clock::time_point now) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  if (field.empty()) return std::nullopt;
  if (std::all_of(field.begin(), field.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    // any number of digits; leading zeros are no part of the value's size
    const auto first = field.find_first_not_of('0');
    if (first == std::string_view::npos) return std::chrono::seconds(0);
    const std::string_view digits = field.substr(first);
    if (digits.size() > 9) return kLongestRetryAfter;
    return std::min(std::chrono::seconds(std::stoll(std::string(digits))), kLongestRetryAfter);
  }
  const auto nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  const auto at = ReadHttpDate(field, nowSeconds);
  if (!at) return std::nullopt;
  // both sides are plain seconds within the years 0 to 9999: no overflow
  if (*at <= nowSeconds) return std::chrono::seconds(0);
  return std::min(std::chrono::seconds(*at - nowSeconds), kLongestRetryAfter);
}

bool IsLoopbackHost(std::string_view host) {
  if (SameName(host, "localhost") || host == "::1" || host == "[::1]") return true;
  return host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

std::vector<std::string> CredentialsExposed(const HttpRequest& request) {
  const auto parts = SchemeAndHost(request.Url);
  if (!parts || parts->Scheme != "http" || IsLoopbackHost(parts->Host)) return {};
  std::vector<std::string> exposed;
  auto add = [&](const std::string& setting) {
    if (std::find(exposed.begin(), exposed.end(), setting) == exposed.end()) exposed.push_back(setting);
  };
  bool basicNamed = false;
  for (const NamedCredential& c : request.Credentials) {
    if (c.Value.empty()) continue;
    bool held = HoldsValue(request.Url, c.Value) || (request.Body && HoldsValue(*request.Body, c.Value));
    for (const auto& [name, value] : request.Fields) held = held || HoldsValue(value, c.Value);
    if (request.Basic && (c.Value == request.Basic->User || c.Value == request.Basic->Password)) {
      held = true;
      basicNamed = true;
    }
    if (held) add(c.Setting);
  }
  if (request.Basic && !basicNamed) add("Basic");
  return exposed;
}

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)), handle_(std::make_unique<Handle>()) {}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::Perform(const HttpRequest& request) {
  const auto parts = SchemeAndHost(request.Url);
  if (!parts) throw HttpError(HttpError::Kind::Refused, "not an absolute URL");
  if (parts->Scheme != "http" && parts->Scheme != "https")
    throw HttpError(HttpError::Kind::Refused, "only http and https URLs are called");
  if (const auto exposed = CredentialsExposed(request); !exposed.empty()) {
    std::string names;
    for (const std::string& n : exposed) names += (names.empty() ? "" : ", ") + n;
    throw HttpError(HttpError::Kind::Refused, "credenciais (" + names + ") não são enviadas por http sem criptografia a " +
                                                  parts->Host + ": o endereço deve começar com https://");
  }

  CURL* h = handle_->curl;
  HttpResponse response;
  Transfer transfer{&response, settings_.MaxAnswerBytes, false, &cancel_, false};
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  handle_->UseCaFile(settings_.CaFile);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<long long>(1, settings_.ConnectTimeout.count())));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, settings_.Timeout.count())));
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings_.MaxAnswerBytes));
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, cancel_ ? 0L : 1L);

  const bool sendsBody = request.Body.has_value() && request.Verb != Method::Get;
  if (request.Verb == Method::Get) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // clears what an earlier body set
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, std::string(MethodName(request.Verb)).c_str());
  }
  if (sendsBody) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
  } else if (request.Verb != Method::Get && request.Verb != Method::Delete) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");  // an empty body, Content-Length 0
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, handle_->Fields(request.Fields));
  if (request.Basic) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, request.Basic->User.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.Basic->Password.c_str());
  }

  const CURLcode rc = curl_easy_perform(h);
  // The credentials stay nowhere once the request is done; nothing points
  // at the caller's body.
  if (request.Basic) {
    curl_easy_setopt(h, CURLOPT_USERNAME, nullptr);
    curl_easy_setopt(h, CURLOPT_PASSWORD, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
  }
  if (request.Verb != Method::Get) curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    const std::string why = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    if (transfer.cancelled) throw HttpError(HttpError::Kind::Cancelled, "request cancelled");
    if (transfer.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      throw HttpError(HttpError::Kind::TooLarge, "answer larger than " + std::to_string(settings_.MaxAnswerBytes) + " bytes");
    if (rc == CURLE_OPERATION_TIMEDOUT) {
      // The connection still being made (no TCP connection, or no TLS
      // session over it) when the connect time-out was the nearer limit:
      // that one ended it. A kept connection is never connecting: libcurl
      // then says the operation, not the connection, timed out.
      curl_off_t connected = 0, secured = 0;
      curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connected);
      curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &secured);
      const bool connecting = (connected == 0 || (parts->Scheme == "https" && secured == 0)) &&
                              !why.starts_with("Operation timed out");
      if (connecting && settings_.ConnectTimeout < settings_.Timeout) throw HttpError(HttpError::Kind::ConnectTimeout, why);
      throw HttpError(HttpError::Kind::Timeout, why);
    }
    throw HttpError(HttpError::Kind::Transport, why);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.Status);
  if (response.Status < 100 || response.Status > 999)
    throw HttpError(HttpError::Kind::Transport, "answer without a readable status line");
  return response;
}

}  // namespace orv::http

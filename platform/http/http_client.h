#pragma once
// The one way the system calls out over HTTP: every platform, carrier,
// field-service and registry client talks through an HttpClient.
//
// Policy, the same for every caller:
// - one client per integration object; its connection is kept between
//   requests (same host, port and scheme) until the client goes away;
// - TLS is always verified (peer and host name); an optional CA file;
// - a connect time-out and a time-out for the whole request, both settings
//   with defaults, never unlimited; an answer larger than the cap fails;
// - redirects are never followed; only http and https are spoken;
// - no credential goes over plain http, except to a loopback host (tests):
//   HTTP Basic, and any value the caller names as a credential wherever it
//   stands (the URL, a header, the body);
// - a cancel check, asked at least once a second while a request runs, ends
//   it early (the service's stop request).
//
// A request that gets an answer returns it, whatever its status; one that gets
// none (no connection, time-out, cancel, refused credentials, cap) throws
// HttpError, whose kind tells the connect time-out (no connection made, TLS
// included, within ConnectTimeout) from the request's own time-out. Nothing here logs: callers log through Redact (redact.h).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::http {

struct HttpSettings {
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::milliseconds Timeout{60000};  // the whole request, answer included
  std::string CaFile;                        // PEM bundle; empty uses the system's
  std::size_t MaxAnswerBytes = 16u << 20;    // decoded body
};

enum class Method { Get, Post, Put, Delete, Patch };
std::string_view MethodName(Method method);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct BasicCredentials {
  std::string User;
  std::string Password;
};

// A secret the request may carry, and the setting it comes from (named in a
// refusal, never its value).
struct NamedCredential {
  std::string Setting;
  std::string Value;
};

struct HttpRequest {
  Method Verb = Method::Get;
  std::string Url;             // absolute; build it with url.h
  Headers Fields;              // sent as given, in order
  std::optional<std::string> Body;  // sent only when set (never for GET)
  std::optional<BasicCredentials> Basic;
  // The caller's secrets: a request over plain http to a host that is not
  // loopback that holds one of them (raw or encoded) is refused.
  std::vector<NamedCredential> Credentials = {};
};

struct HttpResponse {
  long Status = 0;
  // The reason phrase of the status line and the header fields are UTF-8:
  // bytes of a header line that are not UTF-8 are read as ISO-8859-1.
  std::string StatusText;
  Headers Fields;
  std::string Body;        // as received (decoded when compressed)
  // The first field of that name (any case), or empty.
  std::string Field(std::string_view name) const;
};

// How long a Retry-After field asks to wait, read at `now`: its
// delay-seconds (any number of digits), or its HTTP-date (IMF-fixdate,
// RFC 850 or asctime, as RFC 9110 writes them) less now, 0 for a date past;
// at most 999,999,999 s; none for a field that is neither.
std::optional<std::chrono::seconds> RetryAfter(std::string_view field, std::chrono::system_clock::time_point now);

class HttpError : public std::runtime_error {
 public:
  enum class Kind { Transport, Timeout, ConnectTimeout, Cancelled, TooLarge, Refused };
  HttpError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpSettings& Settings() const { return settings_; }
  void SetSettings(HttpSettings settings) { settings_ = std::move(settings); }
  // Asked while a request runs; true ends it with HttpError Kind::Cancelled.
  void SetCancelCheck(std::function<bool()> check) { cancel_ = std::move(check); }

  HttpResponse Perform(const HttpRequest& request);

 private:
  struct Handle;
  HttpSettings settings_;
  std::function<bool()> cancel_;
  std::unique_ptr<Handle> handle_;
};

// True for localhost, 127.0.0.0/8 and ::1.
bool IsLoopbackHost(std::string_view host);

// The settings of the credentials a request would carry over plain http to
// a host that is not loopback (Basic's user and password among them when
// their values are named); empty when it may be sent. Basic credentials whose
// values are not named count as "Basic".
std::vector<std::string> CredentialsExposed(const HttpRequest& request);

}  // namespace orv::http

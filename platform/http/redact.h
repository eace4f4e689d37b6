#pragma once
// Everything that writes a URL, a resource, a header set or a body to a log
// (files, MAGENTO_LOGS rows, answers) passes it through here first. The values
// of the credential names below are replaced by "********" wherever they
// appear as a query or form pair (name=value), a JSON member ("name": "value")
// or a header line (Name: value), whatever the case of the name:
// access_token, refresh_token, apikey, api_key, consumer_key,
// consumer_secret, client_secret, token, password, senha, secret,
// authorization, x-api-key, identidade, credencial, appkey.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.h"

namespace orv::http {

inline constexpr std::string_view kRedacted = "********";

std::string Redact(std::string_view text);
// Header lines "Name: value", one a line, sensitive values hidden.
std::string RedactHeaders(const Headers& fields);
bool IsSensitiveName(std::string_view name);

// What Redact hides, and besides every credential one setting holds (a key,
// a secret, a token, a code, a password) wherever it stands in a text, as
// given, percent-encoded or JSON-escaped: a platform that repeats in its
// refusal what it was sent ("invalid code: ...") puts it in no name=value
// form. Built by whoever writes a row or a log line from the settings of that
// row; a secret added once stays (a token replaced in a pass is still hidden).
// A value shorter than kMinSecret guards nothing and would blank ordinary
// words, so it is not taken.
class Redactor {
 public:
  static constexpr std::size_t kMinSecret = 4;
  Redactor() = default;
  Redactor(std::initializer_list<std::string_view> secrets);
  void Add(std::string_view secret);
  std::string operator()(std::string_view text) const;

 private:
  std::vector<std::string> forms_;  // longest first
};

}  // namespace orv::http

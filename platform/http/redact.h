#pragma once
// Everything that writes a URL, a resource, a header set or a body to a log
// (files, MAGENTO_LOGS rows, answers) passes it through here first. The values
// of the credential names below are replaced by "********" wherever they
// appear as a query or form pair (name=value), a JSON member ("name": "value")
// or a header line (Name: value), whatever the case of the name:
// access_token, refresh_token, apikey, api_key, consumer_key,
// consumer_secret, client_secret, token, password, senha, secret,
// authorization, x-api-key, identidade, credencial, appkey.
#include <string>
#include <string_view>

#include "http_client.h"

namespace orv::http {

inline constexpr std::string_view kRedacted = "********";

std::string Redact(std::string_view text);
// Header lines "Name: value", one a line, sensitive values hidden.
std::string RedactHeaders(const Headers& fields);
bool IsSensitiveName(std::string_view name);

}  // namespace orv::http

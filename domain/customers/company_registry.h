#pragma once
// The public company registry (CNPJ lookup): where it is, how long a lookup
// may take, and the one HTTP GET the customers object sends it, through the
// outgoing HTTP component (certificates verified, no redirects).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orv {

struct TOrvCompanyRegistrySettings {
  std::string BaseUrl = "https://receitaws.com.br";  // "/v1/cnpj/<digits>" is added
  std::chrono::milliseconds ConnectTimeout{10000};
  std::chrono::milliseconds Timeout{30000};  // the whole request, answer included
  std::string CaFile;                        // PEM bundle; empty uses the system's
  // Asked at least once a second while a lookup waits; true cuts it (a stop
  // of the server). None: never cut.
  std::function<bool()> Cancel;
};

// The process's settings; the customers object copies them when it is made.
TOrvCompanyRegistrySettings CompanyRegistrySettings();
void SetCompanyRegistrySettings(const TOrvCompanyRegistrySettings& settings);

struct TOrvHttpReply {
  bool Ok = false;          // an answer came, whatever its status
  long Status = 0;          // HTTP status
  std::string Body;         // as received
  std::string Error;        // why no answer came
};

// GET of "<BaseUrl>/v1/cnpj/<document>" (the document encoded as a path
// segment); never throws for a network failure (Ok false, Error set). Bodies
// above 1 MiB are refused as a failure.
TOrvHttpReply LookupCompany(const std::string& document, const TOrvCompanyRegistrySettings& settings);

}  // namespace orv

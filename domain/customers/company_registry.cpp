#include "company_registry.h"

#include <mutex>

#include "http_client.h"
#include "url.h"

namespace orv {
namespace {

constexpr std::size_t kMaxBody = 1 << 20;

std::mutex& SettingsMutex() {
  static std::mutex m;
  return m;
}

TOrvCompanyRegistrySettings& Settings() {
  static TOrvCompanyRegistrySettings s;
  return s;
}

}  // namespace

TOrvCompanyRegistrySettings CompanyRegistrySettings() {
  std::lock_guard lock(SettingsMutex());
  return Settings();
}

void SetCompanyRegistrySettings(const TOrvCompanyRegistrySettings& settings) {
  std::lock_guard lock(SettingsMutex());
  Settings() = settings;
}

TOrvHttpReply LookupCompany(const std::string& document, const TOrvCompanyRegistrySettings& settings) {
  TOrvHttpReply reply;
  http::HttpSettings hs;
  hs.ConnectTimeout = settings.ConnectTimeout;
  hs.Timeout = settings.Timeout;
  hs.CaFile = settings.CaFile;
  hs.MaxAnswerBytes = kMaxBody;
  try {
    http::HttpClient client(hs);
    if (settings.Cancel) client.SetCancelCheck(settings.Cancel);
    const http::HttpResponse answer =
        client.Perform(http::HttpRequest{http::Method::Get, http::BuildUrl(settings.BaseUrl, {"v1", "cnpj", document}),
                                         {}, std::nullopt, std::nullopt});
    reply.Status = answer.Status;
    reply.Body = answer.Body;
    reply.Ok = true;
  } catch (const http::HttpError& e) {
    reply.Error = e.what();
  }
  return reply;
}

}  // namespace orv

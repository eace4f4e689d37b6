#include "company_registry.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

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

struct CurlCleanup {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const std::size_t n = size * count;
  if (body->size() + n > kMaxBody) return 0;  // ends the transfer with an error
  body->append(data, n);
  return n;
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

TOrvHttpReply HttpGet(const std::string& url, const TOrvCompanyRegistrySettings& settings) {
  TOrvHttpReply reply;
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl) {
    reply.Error = "curl_easy_init failed";
    return reply;
  }
  CURL* h = curl.get();
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.CaFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings.CaFile.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.Timeout.count()));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.Body);
  const CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    reply.Error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc);
    reply.Body.clear();
    return reply;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status);
  reply.Ok = true;
  return reply;
}

}  // namespace orv

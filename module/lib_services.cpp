#include "lib_services.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include "dao_base.h"
#include "database_manager.h"
#include "http_client.h"
#include "ini_file.h"
#include "lib_json.h"
#include "lib_system.h"
#include "qry_geography.h"
#include "remote_session.h"
#include "sql_text.h"
#include "text_utils.h"
#include "url.h"

namespace orv {
namespace {

constexpr std::string_view kSection = "CEP";
constexpr std::size_t kMaxAnswer = 256 * 1024;

std::mutex g_mutex;
TOrvLibServicesSettings g_current;

std::chrono::milliseconds ReadMillis(const TIniFile& ini, std::string_view key, std::chrono::milliseconds fallback) {
  const auto text = ini.Read(kSection, key);
  if (!text) return fallback;
  const std::string value = TrimText(*text);
  long long n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc{} || end != value.data() + value.size() || n <= 0) return fallback;
  return std::chrono::milliseconds(n);
}

std::string EightDigits(std::int32_t AZipCode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08d", static_cast<int>(AZipCode));
  return buf;
}

// The answer of a GET as a JSON object; throws for a network failure, a
// status other than 2xx and a body that is not a JSON object. A stop of the
// server cuts the request within a second.
TOrvJSONObject GetJson(const std::string& url, const TOrvLibServicesSettings& s) {
  http::HttpSettings hs;
  hs.ConnectTimeout = s.ConnectTimeout;
  hs.Timeout = s.Timeout;
  hs.CaFile = s.CaFile;
  hs.MaxAnswerBytes = kMaxAnswer;
  http::HttpClient client(hs);
  client.SetCancelCheck(remote::StopRequested);
  const http::HttpResponse answer = client.Perform(http::HttpRequest{http::Method::Get, url, {}, std::nullopt,
                                                                     std::nullopt});
  if (answer.Status < 200 || answer.Status > 299) throw std::runtime_error("postal-code service status");
  TOrvJSONObject json = TOrvJSONObject::ParseJson(answer.Body);
  if (!json.GetObject()) throw std::runtime_error("postal-code service answer is not JSON");
  return json;
}

// The city of the ERP's city table (CEP) with that code: id CODIGO (0 when
// no row), the name as stored, the state upper-cased.
void FillCityFromErp(TOrvModelCity& city) {
  TOrvDatabaseManager::NewConnectionMain([&](TOrvConnection& connection) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryCities>(connection);
    qry->SetCodigoCidade(city.Code);
    OpenOrThrow(*qry);
    if (qry->IsEmpty()) {
      city.Id = 0;
      return;
    }
    city.Id = qry->GetCODIGO();
    city.Description = qry->GetCIDADE();
    city.State->Id = qry->GetCOD_UF();
    city.State->Initials = UpperCase(qry->GetUF());
    city.State->Description = UpperCase(qry->GetESTADO());
  });
}

std::unique_ptr<TOrvModelPeopleAddress> NewAddress(const TOrvJSONObject& json, std::int32_t AZipCode) {
  auto address = std::make_unique<TOrvModelPeopleAddress>();
  address->StreetName = UpperCase(json.GetValueStr("logradouro"));
  address->Neighborhood = UpperCase(json.GetValueStr("bairro"));
  address->ZipCode = AZipCode;
  return address;
}

}  // namespace

TOrvLibServicesSettings TOrvLibServicesSettings::Load(const std::string& file) {
  TOrvLibServicesSettings s;
  const TIniFile ini(file);
  const auto text = [&](std::string_view key, std::string fallback) {
    const auto v = ini.Read(kSection, key);
    return v ? TrimText(*v) : fallback;
  };
  s.ViaCepUrl = text("ViaCepUrl", s.ViaCepUrl);
  s.DevMediaUrl = text("DevMediaUrl", s.DevMediaUrl);
  s.DevMediaKey = SecretText(text("DevMediaKey", {}));
  s.ConnectTimeout = ReadMillis(ini, "ConnectTimeout", s.ConnectTimeout);
  s.Timeout = ReadMillis(ini, "Timeout", s.Timeout);
  s.CaFile = text("CaFile", {});
  return s;
}

std::string TOrvLibServicesSettings::DefaultFile() {
  return TOrvLibSystem::PathAppConfigDB() + "/" + std::string(kFileName);
}

TOrvLibServicesSettings TOrvLibServicesSettings::Current() {
  std::lock_guard lock(g_mutex);
  return g_current;
}

void TOrvLibServicesSettings::SetCurrent(TOrvLibServicesSettings settings) {
  std::lock_guard lock(g_mutex);
  g_current = std::move(settings);
}

std::unique_ptr<TOrvModelPeopleAddress> TOrvLibServices::ZipeCodeViaCEP(std::int32_t AZipCode) {
  if (AZipCode <= 0) return nullptr;
  const auto settings = TOrvLibServicesSettings::Current();
  try {
    const TOrvJSONObject json =
        GetJson(http::BuildUrl(settings.ViaCepUrl, {"ws", EightDigits(AZipCode), "json", ""}), settings);
    auto address = NewAddress(json, AZipCode);
    TOrvModelCity& city = *address->City;
    city.Id = json.GetValueInt("ibge");
    city.Code = city.Id;
    if (city.Id > 0) FillCityFromErp(city);
    if (city.Id <= 0) {
      city.Description = UpperCase(json.GetValueStr("localidade"));
      city.State->Id = -1;
      city.State->Initials = UpperCase(json.GetValueStr("uf"));
      city.State->Description = city.State->Initials;
    }
    return address;
  } catch (const std::exception&) {
    remote::ThrowIfStopRequested();  // cut by the stop: no answer of the service
    return std::make_unique<TOrvModelPeopleAddress>();
  }
}

std::unique_ptr<TOrvModelPeopleAddress> TOrvLibServices::ZipCodeDevMedia(std::int32_t AZipCode) {
  const auto settings = TOrvLibServicesSettings::Current();
  try {
    if (settings.DevMediaKey.empty()) throw std::runtime_error("no access key");
    const TOrvJSONObject json = GetJson(
        http::BuildUrl(settings.DevMediaUrl, {"api", "cep", "service", ""},
                       {{"cep", EightDigits(AZipCode)}, {"chave", settings.DevMediaKey.Reveal()}, {"formato", "json"}}),
        settings);
    auto address = NewAddress(json, AZipCode);
    TOrvModelCity& city = *address->City;
    const std::string code = TrimText(json.GetValueStr("codigomunicipio"));
    std::int32_t n = -1;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), n);
    if (ec != std::errc{} || end != code.data() + code.size()) n = -1;
    city.Id = n;
    city.Code = n;
    if (city.Id > 0) FillCityFromErp(city);
    if (city.Id <= 0) {
      city.Description = UpperCase(json.GetValueStr("cidade"));
      city.State->Id = -1;
      city.State->Initials = UpperCase(json.GetValueStr("uf"));
      city.State->Description = UpperCase(json.GetValueStr("estado"));
    }
    return address;
  } catch (const std::exception&) {
    remote::ThrowIfStopRequested();  // cut by the stop: no answer of the service
    return std::make_unique<TOrvModelPeopleAddress>();
  }
}

}  // namespace orv

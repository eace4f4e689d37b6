#include "carrier_calls.h"

#include <charconv>
#include <map>
#include <mutex>

#include "ini_file.h"
#include "sql_text.h"

namespace orv {
namespace {

std::mutex g_settingsMutex;
TOrvCarrierCallSettings g_settings;

// Calls in flight per carrier; a carrier's entry goes when its last call ends.
std::mutex g_slotsMutex;
std::map<std::string, int, std::less<>> g_inFlight;

// A positive whole number of the section, at most `most`; none otherwise.
std::optional<long long> ReadPositive(const TIniFile& ini, std::string_view key, long long most) {
  const auto text = ini.Read(TOrvCarrierCallSettings::kSection, key);
  if (!text) return std::nullopt;
  const std::string value = TrimText(*text);
  long long n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc{} || end != value.data() + value.size() || n <= 0 || n > most) return std::nullopt;
  return n;
}

}  // namespace

int TOrvCarrierCallSettings::MaxCallsPerCarrier() const {
  if (ProcessThreads <= 0) return 0;
  const int share = ProcessThreads * MaxThreadShare / 100;
  return share < 1 ? 1 : share;
}

TOrvCarrierCallSettings TOrvCarrierCallSettings::Load(const std::string& file) {
  TOrvCarrierCallSettings s;
  const TIniFile ini(file);
  constexpr long long kDay = 86'400'000;
  if (const auto v = ReadPositive(ini, "ConnectTimeout", kDay)) s.ConnectTimeout = std::chrono::milliseconds(*v);
  if (const auto v = ReadPositive(ini, "Timeout", kDay)) s.Timeout = std::chrono::milliseconds(*v);
  if (const auto v = ReadPositive(ini, "MaxThreadShare", 100)) s.MaxThreadShare = static_cast<int>(*v);
  return s;
}

TOrvCarrierCallSettings TOrvCarrierCallSettings::Current() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void TOrvCarrierCallSettings::SetCurrent(TOrvCarrierCallSettings settings) {
  std::lock_guard lock(g_settingsMutex);
  g_settings = std::move(settings);
}

std::optional<TOrvCarrierSlot> TOrvCarrierSlot::Take(const std::string& ACarrier, int& ABusy) {
  const int most = TOrvCarrierCallSettings::Current().MaxCallsPerCarrier();
  std::lock_guard lock(g_slotsMutex);
  int& count = g_inFlight[ACarrier];
  ABusy = count;
  if (most > 0 && count >= most) return std::nullopt;
  ++count;
  return TOrvCarrierSlot(ACarrier);
}

int TOrvCarrierSlot::InFlight(const std::string& ACarrier) {
  std::lock_guard lock(g_slotsMutex);
  const auto it = g_inFlight.find(ACarrier);
  return it == g_inFlight.end() ? 0 : it->second;
}

TOrvCarrierSlot::TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept : FCarrier(std::move(other.FCarrier)) {
  other.FCarrier.clear();
}

TOrvCarrierSlot::~TOrvCarrierSlot() {
  if (FCarrier.empty()) return;
  std::lock_guard lock(g_slotsMutex);
  const auto it = g_inFlight.find(FCarrier);
  if (it != g_inFlight.end() && --it->second <= 0) g_inFlight.erase(it);
}

}  // namespace orv

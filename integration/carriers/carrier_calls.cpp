#include "carrier_calls.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>

#include "call_board.h"
#include "ini_file.h"
#include "sql_text.h"

namespace orv {
namespace {

std::mutex g_settingsMutex;
TOrvCarrierCallSettings g_settings;

// The carrier calls' places (call_board.h).
TCallBoard g_board;

// One setting of the section: a whole number from 1 to `ceiling`. A value
// above the ceiling gives the ceiling, any other value refused the default;
// both are told in notes.
long long ReadSetting(const TIniFile& ini, std::string_view key, long long fallback, long long ceiling,
                      std::string_view unit, std::vector<std::string>* notes) {
  const auto text = ini.Read(TOrvCarrierCallSettings::kSection, key);
  if (!text) return fallback;
  const std::string value = TrimText(*text);
  long long n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  const bool whole = ec == std::errc{} && end == value.data() + value.size() && n > 0;
  if (whole && n <= ceiling) return n;
  const long long used = whole ? ceiling : fallback;
  if (notes) {
    const std::string ceilingText = std::to_string(ceiling) + std::string(unit == "%" ? "" : " ") + std::string(unit);
    notes->push_back("[" + std::string(TOrvCarrierCallSettings::kSection) + "] " + std::string(key) + "=" + value +
                     " recusado: " +
                     (whole ? "acima do teto de " + ceilingText
                            : "deve ser um inteiro de 1 a " + ceilingText) +
                     "; usado " + std::to_string(used));
  }
  return used;
}

}  // namespace

int TOrvCarrierCallSettings::MaxCarrierCalls() const {
  if (ServerWorkers <= 0) return 0;
  const int share = static_cast<int>(static_cast<long long>(ServerWorkers) * MaxThreadShare / 100);
  return share < 1 ? 1 : share;
}

TOrvCarrierCallSettings TOrvCarrierCallSettings::Load(const std::string& file, std::vector<std::string>* ANotes) {
  TOrvCarrierCallSettings s;
  const TIniFile ini(file);
  s.ConnectTimeout = std::chrono::milliseconds(
      ReadSetting(ini, "ConnectTimeout", s.ConnectTimeout.count(), kMaxConnectTimeout.count(), "ms", ANotes));
  s.Timeout = std::chrono::milliseconds(ReadSetting(ini, "Timeout", s.Timeout.count(), kMaxTimeout.count(), "ms", ANotes));
  s.MaxThreadShare = static_cast<int>(ReadSetting(ini, "MaxThreadShare", s.MaxThreadShare, kMaxThreadShare, "%", ANotes));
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

std::size_t SharedCallBoardSize(int places) { return TCallBoard::SharedSize(places); }

void UseSharedCallBoard(void* memory, int places, bool lay) { g_board.UseShared(memory, places, lay); }

std::optional<TOrvCarrierSlot> TOrvCarrierSlot::Take(int& ABusy) {
  const int bound = TOrvCarrierCallSettings::Current().MaxCarrierCalls();
  if (auto* place = g_board.Take(bound, ABusy)) return TOrvCarrierSlot(place);
  // Without a bound a call goes on without a place once all are taken.
  if (bound <= 0) return TOrvCarrierSlot(nullptr);
  return std::nullopt;
}

int TOrvCarrierSlot::InFlight() { return g_board.InFlight(); }

TOrvCarrierSlot::TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept : FPlace(other.FPlace) { other.FPlace = nullptr; }

TOrvCarrierSlot::~TOrvCarrierSlot() { TCallBoard::Give(FPlace); }

}  // namespace orv

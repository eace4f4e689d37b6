#include "carrier_calls.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>

#include "call_board.h"
#include "ini_file.h"
#include "sql_text.h"

namespace orv {
namespace {

// Each place tagged with the carrier its call asks (call_board.h).
TCallBoard g_board;

std::mutex g_settingsMutex;
TOrvCarrierCallSettings g_settings;

// The calls on the whole board (a place of an older generation's bound
// counts too), and those of each carrier.
TOrvCarrierBusy Count() {
  TOrvCarrierBusy busy;
  g_board.ForEachHeld([&busy](std::uint64_t word) {
    ++busy.InFlight;
    const int carrier = TCallBoard::TagOf(word);
    const auto it = std::find_if(busy.ByCarrier.begin(), busy.ByCarrier.end(),
                                 [carrier](const auto& c) { return c.first == carrier; });
    if (it == busy.ByCarrier.end())
      busy.ByCarrier.emplace_back(carrier, 1);
    else
      ++it->second;
  });
  std::stable_sort(busy.ByCarrier.begin(), busy.ByCarrier.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return busy;
}

int CallsOf(const TOrvCarrierBusy& busy, int carrier) {
  for (const auto& [c, n] : busy.ByCarrier)
    if (c == carrier) return n;
  return 0;
}

// Whether the calls counted, the place just marked among them, stay within
// the bound and the carrier's part; ABusy told when they do not.
bool WithinLimits(int carrier, const TOrvCarrierCallSettings& settings, TOrvCarrierBusy& ABusy) {
  const int bound = settings.MaxCarrierCalls();
  if (bound <= 0) return true;
  TOrvCarrierBusy busy = Count();
  busy.OfCarrier = carrier > 0 ? CallsOf(busy, carrier) : 0;
  const int part = settings.MaxCallsPerCarrier();
  busy.CarrierFull = carrier > 0 && busy.OfCarrier > part;
  if (busy.InFlight <= bound && !busy.CarrierFull) return true;
  // Told without the place this call had marked.
  --busy.InFlight;
  if (carrier > 0) --busy.OfCarrier;
  for (auto& [c, n] : busy.ByCarrier)
    if (c == carrier) --n;
  std::erase_if(busy.ByCarrier, [](const auto& c) { return c.second == 0; });
  ABusy = std::move(busy);
  return false;
}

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

int TOrvCarrierCallSettings::MaxCallsPerCarrier() const { return (MaxCarrierCalls() + 1) / 2; }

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

std::optional<TOrvCarrierSlot> TOrvCarrierSlot::Take(int ACarrier, TOrvCarrierBusy& ABusy) {
  const TOrvCarrierCallSettings settings = TOrvCarrierCallSettings::Current();
  const int bound = settings.MaxCarrierCalls();
  // Once a place is marked the whole board is counted (calls of the other
  // generation too), and the place given back when the bound or the
  // carrier's part is passed.
  ABusy = {};
  bool told = false;
  int busy = 0;
  const auto withinLimits = [&] {
    told = !WithinLimits(ACarrier, settings, ABusy);
    return !told;
  };
  if (auto* place = g_board.Take(bound, ACarrier, busy, withinLimits))
    return TOrvCarrierSlot(place, TCallBoard::Holder(static_cast<int>(::getpid()), ACarrier));
  // Without a bound a call goes on without a place once all are taken.
  if (bound <= 0) return TOrvCarrierSlot(nullptr, 0);
  if (!told) {
    ABusy = Count();
    ABusy.OfCarrier = CallsOf(ABusy, ACarrier);
  }
  return std::nullopt;
}

bool TOrvCarrierSlot::MoveTo(int ACarrier, TOrvCarrierBusy& ABusy) {
  if (!FPlace || TCallBoard::TagOf(FHolder) == ACarrier) return true;
  const int self = TCallBoard::OwnerOf(FHolder);
  FHolder = TCallBoard::Holder(self, ACarrier);
  FPlace->store(FHolder);
  if (WithinLimits(ACarrier, TOrvCarrierCallSettings::Current(), ABusy)) return true;
  FHolder = TCallBoard::Holder(self, 0);
  FPlace->store(FHolder);
  return false;
}

int TOrvCarrierSlot::InFlight() { return g_board.InFlight(); }

TOrvCarrierSlot::TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept : FPlace(other.FPlace), FHolder(other.FHolder) {
  other.FPlace = nullptr;
}

TOrvCarrierSlot::~TOrvCarrierSlot() { TCallBoard::Give(FPlace); }

}  // namespace orv

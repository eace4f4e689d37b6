#include "carrier_calls.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <new>

#include "ini_file.h"
#include "sql_text.h"

namespace orv {
namespace {

// A place holds the id of the process whose call holds it in its upper half
// and the carrier that call asks in its lower half, 0 when free: one atomic
// word works the same in memory shared between processes, and a place is
// taken and told whole.
using Place = std::atomic<std::uint64_t>;
static_assert(Place::is_always_lock_free);

std::uint64_t Holder(int pid, int carrier) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(pid)) << 32 | static_cast<std::uint32_t>(carrier);
}
int OwnerOf(std::uint64_t word) { return static_cast<int>(word >> 32); }
int CarrierOf(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }

std::mutex g_settingsMutex;
TOrvCarrierCallSettings g_settings;

// Without a shared board the process counts its own calls here.
constexpr int kLocalPlaces = 1024;
std::array<Place, kLocalPlaces> g_localBoard{};

std::atomic<Place*> g_board{g_localBoard.data()};
std::atomic<int> g_places{kLocalPlaces};

struct Board {
  Place* places;
  int size;
};

Board CurrentBoard() { return {g_board.load(), g_places.load()}; }

// Places whose process has ended are freed; true when one was.
bool FreeDeadOwners(const Board& board, int self) {
  bool freed = false;
  for (int i = 0; i < board.size; ++i) {
    std::uint64_t word = board.places[i].load();
    const int owner = OwnerOf(word);
    if (word == 0 || owner == self) continue;
    if (::kill(owner, 0) == -1 && errno == ESRCH) freed |= board.places[i].compare_exchange_strong(word, 0);
  }
  return freed;
}

// The calls on the whole board (a place of an older generation's bound
// counts too), and those of each carrier.
TOrvCarrierBusy Count(const Board& board) {
  TOrvCarrierBusy busy;
  for (int i = 0; i < board.size; ++i) {
    const std::uint64_t word = board.places[i].load();
    if (word == 0) continue;
    ++busy.InFlight;
    const int carrier = CarrierOf(word);
    const auto it = std::find_if(busy.ByCarrier.begin(), busy.ByCarrier.end(),
                                 [carrier](const auto& c) { return c.first == carrier; });
    if (it == busy.ByCarrier.end())
      busy.ByCarrier.emplace_back(carrier, 1);
    else
      ++it->second;
  }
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
bool WithinLimits(const Board& board, int carrier, const TOrvCarrierCallSettings& settings, TOrvCarrierBusy& ABusy) {
  const int bound = settings.MaxCarrierCalls();
  if (bound <= 0) return true;
  TOrvCarrierBusy busy = Count(board);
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

std::size_t SharedCallBoardSize(int places) { return sizeof(Place) * static_cast<std::size_t>(std::max(places, 1)); }

void UseSharedCallBoard(void* memory, int places, bool lay) {
  if (!memory || places < 1) {
    g_board = g_localBoard.data();
    g_places = kLocalPlaces;
    return;
  }
  auto* board = static_cast<Place*>(memory);
  if (lay)
    for (int i = 0; i < places; ++i) new (&board[i]) Place(0);
  g_places = places;
  g_board = board;
}

std::optional<TOrvCarrierSlot> TOrvCarrierSlot::Take(int ACarrier, TOrvCarrierBusy& ABusy) {
  const TOrvCarrierCallSettings settings = TOrvCarrierCallSettings::Current();
  const int bound = settings.MaxCarrierCalls();
  const Board board = CurrentBoard();
  // Only the first `limit` places are taken, so processes taking places at
  // the same moment never pass the bound together; each then counts the
  // whole board (calls of the other generation too) and gives its place
  // back when the bound or its carrier's part is passed.
  const int limit = bound > 0 ? std::min(bound, board.size) : board.size;
  const int self = static_cast<int>(::getpid());
  const std::uint64_t holder = Holder(self, ACarrier);
  ABusy = {};
  bool told = false;
  for (int pass = 0; pass < 2; ++pass) {
    told = false;
    for (int i = 0; i < limit; ++i) {
      std::uint64_t expected = 0;
      if (!board.places[i].compare_exchange_strong(expected, holder)) continue;
      if (WithinLimits(board, ACarrier, settings, ABusy)) return TOrvCarrierSlot(&board.places[i], holder);
      board.places[i].store(0);
      told = true;
      break;
    }
    if (!FreeDeadOwners(board, self)) break;
  }
  // Without a bound a call goes on without a place once all are taken.
  if (bound <= 0) return TOrvCarrierSlot(nullptr, 0);
  if (!told) {
    ABusy = Count(board);
    ABusy.OfCarrier = CallsOf(ABusy, ACarrier);
  }
  return std::nullopt;
}

bool TOrvCarrierSlot::MoveTo(int ACarrier, TOrvCarrierBusy& ABusy) {
  if (!FPlace || CarrierOf(FHolder) == ACarrier) return true;
  const int self = OwnerOf(FHolder);
  FHolder = Holder(self, ACarrier);
  FPlace->store(FHolder);
  if (WithinLimits(CurrentBoard(), ACarrier, TOrvCarrierCallSettings::Current(), ABusy)) return true;
  FHolder = Holder(self, 0);
  FPlace->store(FHolder);
  return false;
}

int TOrvCarrierSlot::InFlight() { return Count(CurrentBoard()).InFlight; }

TOrvCarrierSlot::TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept : FPlace(other.FPlace), FHolder(other.FHolder) {
  other.FPlace = nullptr;
}

TOrvCarrierSlot::~TOrvCarrierSlot() {
  if (FPlace) FPlace->store(0);
}

}  // namespace orv

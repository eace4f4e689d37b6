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

// A place holds the id of the process whose call holds it, 0 when free: an
// atomic word works the same in memory shared between processes.
using Place = std::atomic<int>;
static_assert(Place::is_always_lock_free);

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
bool FreeDeadOwners(const Board& board, int limit, int self) {
  bool freed = false;
  for (int i = 0; i < limit; ++i) {
    int owner = board.places[i].load();
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == -1 && errno == ESRCH) freed |= board.places[i].compare_exchange_strong(owner, 0);
  }
  return freed;
}

int Occupied(const Board& board, int limit) {
  int n = 0;
  for (int i = 0; i < limit; ++i) n += board.places[i].load() != 0;
  return n;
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

std::optional<TOrvCarrierSlot> TOrvCarrierSlot::Take(int& ABusy) {
  const int bound = TOrvCarrierCallSettings::Current().MaxCarrierCalls();
  const Board board = CurrentBoard();
  // Only the first `limit` places are used, so processes taking places at
  // the same moment never pass the bound together.
  const int limit = bound > 0 ? std::min(bound, board.size) : board.size;
  const int self = static_cast<int>(::getpid());
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < limit; ++i) {
      int expected = 0;
      if (board.places[i].compare_exchange_strong(expected, self)) return TOrvCarrierSlot(&board.places[i]);
    }
    if (!FreeDeadOwners(board, limit, self)) break;
  }
  ABusy = Occupied(board, limit);
  // Without a bound a call goes on without a place once all are taken.
  if (bound <= 0) return TOrvCarrierSlot(nullptr);
  return std::nullopt;
}

int TOrvCarrierSlot::InFlight() {
  const Board board = CurrentBoard();
  return Occupied(board, board.size);
}

TOrvCarrierSlot::TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept : FPlace(other.FPlace) { other.FPlace = nullptr; }

TOrvCarrierSlot::~TOrvCarrierSlot() {
  if (FPlace) FPlace->store(0);
}

}  // namespace orv

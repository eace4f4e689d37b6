#pragma once
// How long an app's call may wait for the carriers, and how many of the web
// server's request workers the carrier calls together may hold.
//
// The limits are deployment settings, read by the Apache module from
// ConfigDB/OrvServerAdmServices.ini beside it:
//
//   [Transportadoras]
//   ConnectTimeout=6000    (milliseconds to connect, each request; at most 120000)
//   Timeout=30000          (milliseconds for one app call, every carrier and request it makes; at most 120000)
//   MaxThreadShare=25      (percent of the server's request workers the carrier calls together may hold; at most 50)
//
// The share is of the workers of the whole server (MaxRequestWorkers, every
// child process): the places are counted on a board in memory shared by the
// children (UseSharedCallBoard), made once by the parent and kept across its
// graceful restarts, so that the children of the old and the new generation
// count on the same places. At least one call is always let through.
//
// One carrier holds at most half of the places (rounded up): a carrier that
// hangs leaves the other half to the others. A place says which carrier its
// call is asking now, so a refusal can name the carriers that hold them.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

struct TOrvCarrierCallSettings {
  static constexpr std::string_view kSection = "Transportadoras";
  // The ceilings: a value above one is taken as the ceiling.
  static constexpr std::chrono::milliseconds kMaxConnectTimeout{120000};
  static constexpr std::chrono::milliseconds kMaxTimeout{120000};
  static constexpr int kMaxThreadShare = 50;

  std::chrono::milliseconds ConnectTimeout{6000};
  std::chrono::milliseconds Timeout{30000};
  int MaxThreadShare = 25;
  // Request workers of the whole web server; 0 when there are none to
  // protect (no bound).
  int ServerWorkers = 0;

  // Carrier calls the server may have at once; 0 is no bound.
  int MaxCarrierCalls() const;
  // Calls one carrier may have at once: half of MaxCarrierCalls, rounded up;
  // 0 is no bound.
  int MaxCallsPerCarrier() const;

  // Reads the file's section. A value that is not a whole number above 0
  // keeps the default, one above its ceiling is taken as the ceiling; each is
  // told in ANotes ("[Transportadoras] Timeout=2e3 recusado: ...; usado 30000").
  static TOrvCarrierCallSettings Load(const std::string& file, std::vector<std::string>* ANotes = nullptr);

  // The process's settings; each carrier call takes a copy.
  static TOrvCarrierCallSettings Current();
  static void SetCurrent(TOrvCarrierCallSettings settings);
};

// The bytes a board of `places` places takes in shared memory.
std::size_t SharedCallBoardSize(int places);
// Counts the carrier calls on the board laid out at `memory` (of
// SharedCallBoardSize(places) bytes, shared by the server's processes and
// made by their parent: `lay` there, to mark every place free). Without a
// board, each process counts its own calls.
void UseSharedCallBoard(void* memory, int places, bool lay);

// Why a place was refused: the calls in flight on the places the bound
// lets be used, and which carriers hold them.
struct TOrvCarrierBusy {
  int InFlight = 0;
  // The carrier asked for already holds its part (MaxCallsPerCarrier), with
  // OfCarrier calls; otherwise every place is taken.
  bool CarrierFull = false;
  int OfCarrier = 0;
  // (carrier, calls) of each carrier with a place, most calls first; the
  // carrier is the number the callers gave it (0: a call between carriers).
  std::vector<std::pair<int, int>> ByCarrier;
};

// A place for one app call to the carriers, held while the call runs and
// given back when the object goes. The callers number their carriers from 1
// (the same number for the same carrier in every process of the server). A
// place whose process has ended (killed in a call) is taken back by the next
// call that finds none free.
class TOrvCarrierSlot {
 public:
  // A place for a call to carrier ACarrier, or none when the carrier calls
  // already hold their share of the server's workers, or this carrier its
  // part of that share (told in ABusy).
  static std::optional<TOrvCarrierSlot> Take(int ACarrier, TOrvCarrierBusy& ABusy);
  // Carrier calls in flight now, in every process of the board.
  static int InFlight();

  // The same call goes on to carrier ACarrier (a tracking walks the carriers
  // of a bill): false, ABusy told, when that carrier already holds its part;
  // the place is then kept for the call, asking none.
  bool MoveTo(int ACarrier, TOrvCarrierBusy& ABusy);

  TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept;
  TOrvCarrierSlot& operator=(TOrvCarrierSlot&&) = delete;
  TOrvCarrierSlot(const TOrvCarrierSlot&) = delete;
  TOrvCarrierSlot& operator=(const TOrvCarrierSlot&) = delete;
  ~TOrvCarrierSlot();

 private:
  using Place = std::atomic<std::uint64_t>;
  TOrvCarrierSlot(Place* place, std::uint64_t holder) : FPlace(place), FHolder(holder) {}
  Place* FPlace;          // none without a place, or once moved from
  std::uint64_t FHolder;  // what the place holds: this process and its carrier
};

}  // namespace orv

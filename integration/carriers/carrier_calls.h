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
// children (UseSharedCallBoard), made by the parent before they fork. At
// least one call is always let through.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

// A place for one app call to the carriers, held while the call runs and
// given back when the object goes. A place whose process has ended (killed
// in a call) is taken back by the next call that finds none free.
class TOrvCarrierSlot {
 public:
  // A place, or none when the carrier calls already hold their share of the
  // server's workers (the calls in flight then in ABusy).
  static std::optional<TOrvCarrierSlot> Take(int& ABusy);
  // Carrier calls in flight now, in every process of the board.
  static int InFlight();

  TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept;
  TOrvCarrierSlot& operator=(TOrvCarrierSlot&&) = delete;
  TOrvCarrierSlot(const TOrvCarrierSlot&) = delete;
  TOrvCarrierSlot& operator=(const TOrvCarrierSlot&) = delete;
  ~TOrvCarrierSlot();

 private:
  explicit TOrvCarrierSlot(std::atomic<int>* place) : FPlace(place) {}
  std::atomic<int>* FPlace;  // none without a place, or once moved from
};

}  // namespace orv

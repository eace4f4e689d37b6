#pragma once
// How long an app's call may wait for a carrier, and how many of a process's
// request threads the calls to one carrier may hold.
//
// The limits are deployment settings, read by the Apache module from
// ConfigDB/OrvServerAdmServices.ini beside it:
//
//   [Transportadoras]
//   ConnectTimeout=6000    (milliseconds to connect, each request)
//   Timeout=30000          (milliseconds for one carrier operation, all its requests)
//   MaxThreadShare=25      (percent of the process's request threads one carrier may hold)
//
// The share is of the threads of one web-server process (ThreadsPerChild):
// a process cannot see the calls of the others. At least one call per carrier
// is always let through.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

struct TOrvCarrierCallSettings {
  static constexpr std::string_view kSection = "Transportadoras";

  std::chrono::milliseconds ConnectTimeout{6000};
  std::chrono::milliseconds Timeout{30000};
  int MaxThreadShare = 25;
  // Request threads of the process; 0 when it has none to protect (no bound).
  int ProcessThreads = 0;

  // Calls one carrier may have at once in this process; 0 is no bound.
  int MaxCallsPerCarrier() const;

  // Reads the file's section; a missing file or key, or a value that is not a
  // positive whole number (a share above 100 too), keeps the default.
  static TOrvCarrierCallSettings Load(const std::string& file);

  // The process's settings; each carrier operation takes a copy.
  static TOrvCarrierCallSettings Current();
  static void SetCurrent(TOrvCarrierCallSettings settings);
};

// A place for one call to a carrier, held while the call runs and given back
// when the object goes. Carriers are counted by their class name.
class TOrvCarrierSlot {
 public:
  // A place, or none when the carrier's calls already hold their share of
  // the process's threads (the calls in flight then in ABusy).
  static std::optional<TOrvCarrierSlot> Take(const std::string& ACarrier, int& ABusy);
  // Calls to the carrier in flight now.
  static int InFlight(const std::string& ACarrier);

  TOrvCarrierSlot(TOrvCarrierSlot&& other) noexcept;
  TOrvCarrierSlot& operator=(TOrvCarrierSlot&&) = delete;
  TOrvCarrierSlot(const TOrvCarrierSlot&) = delete;
  TOrvCarrierSlot& operator=(const TOrvCarrierSlot&) = delete;
  ~TOrvCarrierSlot();

 private:
  explicit TOrvCarrierSlot(std::string carrier) : FCarrier(std::move(carrier)) {}
  std::string FCarrier;  // empty once moved from
};

}  // namespace orv

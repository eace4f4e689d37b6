#include "dao_adm_cache.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "db_query_base.h"
#include "model_city.h"
#include "qry_geography.h"

namespace orv {
namespace {

// g_instance is published only once the instance is filled; g_owner and the
// fill are under g_mutex.
std::mutex g_mutex;
std::unique_ptr<TOrvDAOAdmCache> g_owner;
std::atomic<TOrvDAOAdmCache*> g_instance{nullptr};

template <class Query>
void FillState(TOrvModelState& state, const Query& qry) {
  state.Id = qry.GetCOD_UF();
  state.Initials = qry.GetUF();
  state.Description = qry.GetESTADO();
  state.Country->Id = qry.GetCODIGO_PAIS_BACEN();
  state.Country->Description = qry.GetNOME_PAIS();
  state.Country->Ddi = static_cast<std::int16_t>(qry.GetDDI());
}

}  // namespace

TOrvDAOAdmCache& TOrvDAOAdmCache::GetInstance() {
  if (auto* ready = g_instance.load(std::memory_order_acquire)) return *ready;
  std::lock_guard lock(g_mutex);
  if (!g_owner) {
    auto cache = std::make_unique<TOrvDAOAdmCache>();
    cache->PrepareCache();
    g_owner = std::move(cache);
    g_instance.store(g_owner.get(), std::memory_order_release);
  }
  return *g_owner;
}

void TOrvDAOAdmCache::ReleaseInstance() {
  std::lock_guard lock(g_mutex);
  g_instance.store(nullptr, std::memory_order_release);
  g_owner.reset();
}

void TOrvDAOAdmCache::PrepareCache() {
  CacheCountries();
  CacheStates();
  CacheCities();
}

void TOrvDAOAdmCache::CacheCountries() {
  TOrvModelCountry country;
  country.Id = 1058;
  country.Description = "BRASIL";
  country.Ddi = 55;
  FCountries.emplace_back(country.ToJsonObject());
}

void TOrvDAOAdmCache::CacheStates() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryStates>(Connection());
  OpenOrThrow(*qry);
  qry->Next([&] {
    TOrvModelState state;
    FillState(state, *qry);
    FStates.emplace_back(state.ToJsonObject());
  });
}

void TOrvDAOAdmCache::CacheCities() {
  auto qry = TOrvDBQueryBase::Create<TOrvQryCities>(Connection());
  OpenOrThrow(*qry);
  qry->Next([&] {
    TOrvModelCity city;
    city.Id = qry->GetCODIGO();
    city.Code = qry->GetCODIGO();
    city.Description = qry->GetCIDADE();
    FillState(*city.State, *qry);
    FCities.emplace_back(city.ToJsonObject());
  });
}

}  // namespace orv

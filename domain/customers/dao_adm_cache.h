#pragma once
// The process's reference data for the apps: countries (one fixed entry,
// Brazil), states and cities as ready JSON arrays of the country, state and
// city models.
//
// GetInstance makes the one instance and fills it on the first call, under a
// lock: callers arriving at the same moment wait for that one fill and never
// see it half done; afterwards the arrays only are read, without a lock. A fill
// that fails (the database not reachable) publishes nothing and throws; the
// next call tries again on a fresh instance, so no entry is ever doubled.
#include "dao_base.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmCache : public TOrvDAOBase {
 public:
  // The filled process-wide instance; throws when it cannot be made or filled.
  static TOrvDAOAdmCache& GetInstance();
  // Frees the instance (process end); the next GetInstance makes a new one.
  static void ReleaseInstance();

  // Appends countries, states and cities, in that order; a query that fails
  // throws with its message, what was appended before staying.
  void PrepareCache();

  // The arrays themselves: a reader that hands one out copies it.
  const json::Array& GetCountries() const { return FCountries; }
  const json::Array& GetStates() const { return FStates; }
  const json::Array& GetCities() const { return FCities; }

 private:
  void CacheCountries();
  void CacheStates();
  void CacheCities();

  json::Array FCountries;
  json::Array FStates;
  json::Array FCities;
};

}  // namespace orv

#pragma once
// What the integration base's lookups and its product binder share: the
// installed lookups (a failed read throws) and plain one-row selects, each on
// a connection of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/integration_lookups.h"
#include "database_manager.h"
#include "format_settings.h"
#include "orv_query.h"
#include "sql_text.h"

namespace orv::lookupstatements {

inline std::string Int(std::int64_t v) { return std::to_string(v); }

inline bool Blank(const std::string& text) { return TrimText(text).empty(); }

inline std::shared_ptr<IIntegrationLookups> RequireLookups() {
  auto l = IntegrationLookupsShared();
  if (!l) throw std::runtime_error("integration lookups are not available");
  return l;
}

// The first row of a select given to proc (none: proc is not called); a read
// the database refuses throws with its reason, so "failed" is never "none".
inline void SelectFirstRow(const std::string& sql, const std::function<void(TOrvQuery&)>& proc) {
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery query(*connection);
  query.Open(sql);
  if (!query.Eof()) proc(query);
}

}  // namespace orv::lookupstatements

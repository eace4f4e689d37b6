/*
 * Holds one parameter list for the process, with a mutex around each set, read and release.
 */
#include "foundation/srv_dba_database_default.h"

#include <mutex>

namespace orv {
namespace {

std::mutex g_mutex;
// Without a value until SetParams and after ReleaseInstance; a list set empty still counts as set.
std::optional<std::vector<std::string>> g_params;

}  // namespace

void TOrvSrvDbaDatabaseDefault::SetParams(const std::vector<std::string>& params) {
  std::lock_guard lock(g_mutex);
  g_params = params;
}

std::optional<std::vector<std::string>> TOrvSrvDbaDatabaseDefault::GetParams() {
  std::lock_guard lock(g_mutex);
  return g_params;
}

void TOrvSrvDbaDatabaseDefault::ReleaseInstance() {
  std::lock_guard lock(g_mutex);
  g_params.reset();
}

}  // namespace orv

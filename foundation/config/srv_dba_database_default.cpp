/*
 * Holds the connection lines and the default branch of the process behind one mutex. Each call
 * takes the lock, and GetParams gives out a copy, so a later SetParams does not change what a
 * caller already has.
 */
#include "srv_dba_database_default.h"

#include <mutex>

namespace orv {
namespace {

std::mutex g_mutex;
// No value means not set since the start or the last release, which differs from a list set empty.
std::optional<std::vector<std::string>> g_params;
std::int32_t g_filialPadrao = 1;

}  // namespace

void TOrvSrvDbaDatabaseDefault::SetParams(const std::vector<std::string>& params) {
  std::lock_guard lock(g_mutex);
  g_params = params;
}

std::optional<std::vector<std::string>> TOrvSrvDbaDatabaseDefault::GetParams() {
  std::lock_guard lock(g_mutex);
  return g_params;
}

void TOrvSrvDbaDatabaseDefault::SetFilialPadrao(std::int32_t value) {
  std::lock_guard lock(g_mutex);
  g_filialPadrao = value;
}

std::int32_t TOrvSrvDbaDatabaseDefault::GetFilialPadrao() {
  std::lock_guard lock(g_mutex);
  return g_filialPadrao;
}

void TOrvSrvDbaDatabaseDefault::ReleaseInstance() {
  std::lock_guard lock(g_mutex);
  g_params.reset();
  g_filialPadrao = 1;
}

}  // namespace orv

// Giving the allocator's free memory back to the system, for the service's
// passes that call it. In a file of its own so that a program that never
// trims (the web server's module, which leaves the allocator of its host
// process alone) does not link the call at all.
#include <malloc.h>

#include "cmm_funcoes.h"
#include "lib_system.h"

namespace orv {

void TOrvLibCmmFuncoes::TrimAppMemorySize() { malloc_trim(0); }

void TOrvLibSystem::TrimAppMemorySize() { TOrvLibCmmFuncoes::TrimAppMemorySize(); }

void TOrvLibSystem::TrimAppMemorySize(const std::function<void()>& then) {
  TrimAppMemorySize();
  if (then) then();
}

}  // namespace orv

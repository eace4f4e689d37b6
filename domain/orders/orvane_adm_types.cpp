#include "orvane_adm_types.h"

namespace orv {
namespace {

template <class E>
std::string OrdinalList(const std::vector<E>& members) {
  std::string list;
  for (E e : members) {
    if (!list.empty()) list += ',';
    list += std::to_string(static_cast<int>(e));
  }
  return list;
}

}  // namespace

std::string StatusReservasToList(TOrvAdmStatusReservas statuses) { return OrdinalList(statuses.Members()); }

std::string StatusExpedicoesToList(TOrvAdmStatusExpedicoes statuses) { return OrdinalList(statuses.Members()); }

}  // namespace orv

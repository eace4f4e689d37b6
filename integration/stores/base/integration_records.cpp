#include "base/integration_records.h"

#include "base/process_slot.h"

namespace orv {
namespace {

TProcessSlot<IIntegrationRecords>& Slot() {
  static TProcessSlot<IIntegrationRecords> slot;
  return slot;
}

}  // namespace

std::shared_ptr<IIntegrationRecords> IntegrationRecordsShared() { return Slot().Get(); }

void SetIntegrationRecords(std::shared_ptr<IIntegrationRecords> records) { Slot().Set(std::move(records)); }

}  // namespace orv

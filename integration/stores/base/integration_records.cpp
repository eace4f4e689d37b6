#include "base/integration_records.h"

#include "base/process_slot.h"

namespace orv {
namespace {

TProcessSlot<IIntegrationRecords>& Slot() {
  static TProcessSlot<IIntegrationRecords> slot;
  return slot;
}

}  // namespace

const char* SettingsWriteName(TSettingsWrite AWrite) {
  switch (AWrite) {
    case TSettingsWrite::Written: return "written";
    case TSettingsWrite::Held: return "held";
    case TSettingsWrite::Changed: return "changed";
    case TSettingsWrite::Missing: return "missing";
  }
  return "?";
}

std::shared_ptr<IIntegrationRecords> IntegrationRecordsShared() { return Slot().Get(); }

void SetIntegrationRecords(std::shared_ptr<IIntegrationRecords> records) { Slot().Set(std::move(records)); }

}  // namespace orv

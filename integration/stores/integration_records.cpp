#include "integration_records.h"

#include <mutex>

namespace orv {
namespace {

std::mutex& RecordsMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<IIntegrationRecords>& Records() {
  static std::shared_ptr<IIntegrationRecords> r;
  return r;
}

}  // namespace

std::shared_ptr<IIntegrationRecords> IntegrationRecordsShared() {
  std::lock_guard lock(RecordsMutex());
  return Records();
}

void SetIntegrationRecords(std::shared_ptr<IIntegrationRecords> records) {
  std::lock_guard lock(RecordsMutex());
  Records() = std::move(records);
}

}  // namespace orv

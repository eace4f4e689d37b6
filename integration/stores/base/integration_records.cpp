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

void PutTokens(const TGrantedTokens& AFrom, TOrvIntegrationAuth& AInto) {
  AInto.AccessToken = AFrom.AccessToken;
  AInto.RefreshToken = AFrom.RefreshToken;
  AInto.ExpirationAccessToken = AFrom.ExpirationAccessToken;
  AInto.ExpirationRefreshToken = AFrom.ExpirationRefreshToken;
  AInto.DateActivated = AFrom.DateActivated;
  if (AFrom.StoreId) AInto.StoreId = *AFrom.StoreId;
}

void SetIntegrationRecords(std::shared_ptr<IIntegrationRecords> records) { Slot().Set(std::move(records)); }

}  // namespace orv

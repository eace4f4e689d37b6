/*
 * Puts an integration's settings back to a cleared state, base part first, so no credentials of
 * the row held before stay in a reused object.
 */
#include "model_integration_auth.h"

namespace orv {

void TOrvIntegrationAuth::Clear() {
  TOrvModelBaseObject::Clear();
  // A cleared object differs from a new one here: the declarations start this and the other ids at
  // 0, while Clear sets them to -1.
  CompanyID = -1;
  EnviromentID = -1;
  Active = false;
  BaseUrl.clear();
  ResourceURI.clear();
  ConsumerKey.clear();
  ConsumerSecret.clear();
  Authentication = 0;
  DataUpdate = 0;
  DefaultPriceList = -1;
  DefaultCategory = -1;
  BaseURLImage.clear();
  PathLocalImage.clear();
  TypeOfSale = 0;
  Classification.clear();
  AccessToken.clear();
  RefreshToken.clear();
  ExpirationAccessToken = 0;
  ExpirationRefreshToken = 0;
  DateActivated = 0;
  ApiHost.clear();
  StoreId.clear();
  CodeApp.clear();
  OrderSync.clear();
  SyncTributos = false;
  OrderStatus.clear();
  Sleep = 0;
  SyncProducts = false;
  SyncInventory = false;
  SyncPricesList = false;
  SyncSalesOrder = false;
  SyncTimeStart = 0;
  SyncTimeEnd = 0;
  SyncProductStoreID = -1;
  SyncInventoryStoreID = -1;
  EnvironmentName.clear();
  CompanyName.clear();
  SyncWebHook = false;
  SyncItemOriginal = false;
  SyncItemUrlImagem.clear();
}

}  // namespace orv

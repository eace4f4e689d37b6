#pragma once
// Settings and credentials of one configured integration with an outside
// platform (one INTEGRACAO_REST row), as the store integration loads them into
// a platform client before a pass. The client reads the endpoint, credentials,
// switches, time window and pause from it, and writes renewed tokens back.
//
// The consumer secret and the tokens are SecretText: the model's JSON form and
// anything streamed show them masked; Reveal() gives them to the request that
// needs them.
#include <cstdint>
#include <string>

#include "model_base_object.h"

namespace orv {

class TOrvIntegrationAuth : public TOrvModelBaseObject {
 public:
  std::int64_t CompanyID = 0;        // FILIAL
  std::int32_t EnviromentID = 0;     // ENVIRONMENT: the platform
  bool Active = false;
  std::string BaseUrl;
  std::string ResourceURI;
  std::string ConsumerKey;
  SecretText ConsumerSecret;
  std::int16_t Authentication = 0;
  JsonDateTime DataUpdate;           // stamp of the last pass that ran
  std::int32_t DefaultPriceList = 0;  // TABELA_PRECOS
  std::int32_t DefaultCategory = 0;   // CATEGORIA_PRE_VENDA
  std::string BaseURLImage;
  std::string PathLocalImage;
  std::int16_t TypeOfSale = 0;       // MOVIMENTO
  std::string Classification;        // CLASSIFICA
  SecretText AccessToken;
  SecretText RefreshToken;
  JsonDateTime ExpirationAccessToken;
  JsonDateTime ExpirationRefreshToken;
  JsonDateTime DateActivated;
  std::string ApiHost;
  std::string StoreId;
  SecretText CodeApp;                // an app code, token or password by platform
  std::string OrderSync;
  bool SyncTributos = false;
  std::string OrderStatus;
  std::int32_t Sleep = 0;            // pause after the row, in milliseconds
  bool SyncProducts = false;
  bool SyncInventory = false;
  bool SyncPricesList = false;
  bool SyncSalesOrder = false;
  TDateTime SyncTimeStart = 0;       // time of day
  TDateTime SyncTimeEnd = 0;         // time of day
  std::int32_t SyncProductStoreID = 0;
  std::int32_t SyncInventoryStoreID = 0;
  std::int32_t SyncStockMin = 0;
  std::string PathNfe;
  bool SyncInvoices = false;
  std::string EnvironmentName;
  std::string CompanyName;
  bool SyncWebHook = false;
  std::int32_t CodigoSegmento = 0;
  std::string CodigoLoja;
  std::int32_t SyncInvoicStorageID = 0;
  bool SyncItemOriginal = false;
  std::string SyncItemUrlImagem;

  // Puts the fields back to their defaults (-1 for the ids, empty, false, 0),
  // except SyncStockMin, PathNfe, SyncInvoices, CodigoSegmento, CodigoLoja and
  // SyncInvoicStorageID, which the loader always sets and Clear leaves alone.
  void Clear() override;

  // BaseUrl followed directly by ResourceURI.
  std::string GetUrl() const { return BaseUrl + ResourceURI; }

  ORV_MODEL(TOrvIntegrationAuth, TOrvModelBaseObject, CompanyID, EnviromentID, Active, BaseUrl, ResourceURI,
            ConsumerKey, ConsumerSecret, Authentication, DataUpdate, DefaultPriceList, DefaultCategory,
            BaseURLImage, PathLocalImage, TypeOfSale, Classification, AccessToken, RefreshToken,
            ExpirationAccessToken, ExpirationRefreshToken, DateActivated, ApiHost, StoreId, CodeApp, OrderSync,
            SyncTributos, OrderStatus, Sleep, SyncProducts, SyncInventory, SyncPricesList, SyncSalesOrder,
            SyncTimeStart, SyncTimeEnd, SyncProductStoreID, SyncInventoryStoreID, SyncStockMin, PathNfe,
            SyncInvoices, EnvironmentName, CompanyName, SyncWebHook, CodigoSegmento, CodigoLoja,
            SyncInvoicStorageID, SyncItemOriginal, SyncItemUrlImagem)
};

}  // namespace orv

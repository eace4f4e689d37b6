#pragma once
// The Magento store API as the synchronisation calls it: the version 2 port
// (Mage_Api_Model_Server_V2_HandlerPortType, SOAP 1.2, at the store URL +
// "/index.php/api/v2_soap/index/") and the version 1 port
// (Mage_Api_Model_Server_HandlerPortType, SOAP 1.1, at the store URL +
// "/index.php/api/soap/index/"), each operation with the arguments the store
// expects and the fields the synchronisation reads. Every field is text as
// the store writes it. Errors reach the caller (TSoapError, http::HttpError).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http_client.h"
#include "magento_soap.h"

namespace orv {

inline constexpr const char* kMagentoV2Path = "/index.php/api/v2_soap/index/";
inline constexpr const char* kMagentoV1Path = "/index.php/api/soap/index/";

struct TMagentoStoreEntity {
  std::string store_id, code, website_id, group_id, name, sort_order, is_active;
};

struct TMagentoInfoEntity {
  std::string magento_version, magento_edition;
};

struct TMagentoOrderListEntity {
  std::string increment_id, customer_taxvat;
};

struct TMagentoOrderAddress {
  std::string telephone, fax;
};

struct TMagentoOrderItem {
  std::string sku, price, qty_ordered;
};

// One entry of an order's history (salesOrderStatusHistoryEntity).
struct TMagentoOrderHistory {
  std::string status, comment;
};

struct TMagentoOrder {
  std::string increment_id, created_at, customer_id, customer_firstname, customer_lastname, customer_email, subtotal,
      shipping_amount, discount_amount, tax_amount, grand_total, status;
  std::optional<TMagentoOrderAddress> shipping_address;  // none when the store sent none
  std::vector<TMagentoOrderItem> items;
  std::vector<TMagentoOrderHistory> status_history;  // the comments the order took
};

struct TMagentoCustomerAddress {
  std::string street, city, region, postcode;
};

// Settings of every call out: time-outs, CA file, the service's stop request.
struct TMagentoHttp {
  http::HttpSettings Settings;
  std::function<bool()> Stop;
};

class TMagentoPortV2 {
 public:
  // `url` is the store's base URL (trimmed, without the API path).
  TMagentoPortV2(const std::string& url, const TMagentoHttp& options);
  ~TMagentoPortV2();

  const std::string& Url() const { return FSoap->Endpoint().Url; }

  std::string login(const std::string& username, const std::string& apiKey);
  TMagentoInfoEntity magentoInfo(const std::string& sessionId);
  std::vector<TMagentoStoreEntity> storeList(const std::string& sessionId);
  bool endSession(const std::string& sessionId);
  // One simple filter (key, value), no complex filter.
  std::vector<TMagentoOrderListEntity> salesOrderList(const std::string& sessionId, const std::string& key,
                                                      const std::string& value);
  TMagentoOrder salesOrderInfo(const std::string& sessionId, const std::string& orderIncrementId);
  std::vector<TMagentoCustomerAddress> customerAddressList(const std::string& sessionId, std::int32_t customerId);
  TMagentoCustomerAddress customerAddressInfo(const std::string& sessionId, std::int32_t addressId);
  bool salesOrderAddComment(const std::string& sessionId, const std::string& orderIncrementId,
                            const std::string& status, const std::string& comment, const std::string& notify);
  bool salesOrderCancel(const std::string& sessionId, const std::string& orderIncrementId);
  // No item quantities; the answer is the invoice's number.
  std::string salesOrderInvoiceCreate(const std::string& sessionId, const std::string& invoiceIncrementId,
                                      const std::string& comment, const std::string& email,
                                      const std::string& includeComment);

 private:
  http::HttpClient FHttp;
  std::unique_ptr<TSoapClient> FSoap;
};

class TMagentoPortV1 {
 public:
  TMagentoPortV1(const std::string& url, const TMagentoHttp& options);
  ~TMagentoPortV1();

  std::string startSession();
  std::string login(const std::string& username, const std::string& apiKey);
  // The answer as pairs: each element's first two children (name, value).
  std::vector<std::pair<std::string, std::string>> call(const std::string& sessionId, const std::string& resourcePath,
                                                        const std::string& args);
  bool endSession(const std::string& sessionId);

 private:
  http::HttpClient FHttp;
  std::unique_ptr<TSoapClient> FSoap;
};

}  // namespace orv

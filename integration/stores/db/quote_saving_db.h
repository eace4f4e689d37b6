#pragma once
// Quote saving on the main database: the quote writer of the orders domain,
// the order link and payment line command classes, the platform-status
// mapping and the quote-to-order lookup.
#include <map>
#include <mutex>
#include <utility>

#include "base/quote_saving.h"
#include "dml_orv_pedidos_gravados.h"
#include "orv_connection.h"

namespace orv {

class TQuoteSavingDb : public IQuoteSaving {
 public:
  // INTEGRACAO_PEDIDOS of a new quote ("ORC", SYNC_STATUS 0), update or
  // insert matching LANCAMENTO + MOVIMENTO, in the connection's transaction.
  static bool WriteOrderLink(TOrvConnection& AConnection, std::int32_t AQuoteID, const TOrderLink& ALink,
                             std::string& AWhy);

  // A new quote's success row, in the connection's transaction.
  static bool WriteImportRow(TOrvConnection& AConnection, std::int32_t AQuoteID, TIntegrationLogRow ARow,
                             std::string& AWhy);

  // One row of a quote (MAGENTO_LOGS) as it stands, in the connection's
  // transaction.
  static bool WriteQuoteRow(TOrvConnection& AConnection, std::int32_t AQuoteID, const TIntegrationLogRow& ARow,
                            std::string& AWhy);
  // A write's record (ORV_PEDIDOS_GRAVADOS) and its row (MAGENTO_LOGS), in
  // the connection's transaction.
  static bool WriteRecordRows(TOrvConnection& AConnection, std::int32_t AEnvironment, std::int32_t AQuoteID,
                              const TQuoteRecordRows& ARows, std::string& AWhy);

  // ORCAMENTO_FORMAS_PGTOS of a quote, update or insert matching ORCAMENTO,
  // in the connection's transaction (none: one of its own).
  static bool WritePaymentLine(TOrvConnection* AConnection, std::int32_t AOrcamento, const std::string& APagamentoID,
                               const std::string& AGrupo, const std::string& ATID, const std::string& ANSU,
                               std::int32_t AParcelas);

  // OrderOfQuote read on the connection (in its transaction when one is open).
  static std::int32_t OrderOfQuoteOn(TOrvConnection& AConnection, std::int32_t AQuoteID);
  // WrittenOrder read on the connection (in its transaction when one is open).
  static std::optional<TWrittenOrder> WrittenOrderOn(TOrvConnection& AConnection, std::int32_t AEnvironment,
                                                     std::int32_t AQuoteID);

  bool WriteQuote(TOrvModelSalesOrder& AOrder, const TQuoteWriteOptions& AOptions, std::string& AMessage) override;
  bool WritesImportRow() const override { return true; }
  bool SavePaymentLine(std::int32_t AOrcamento, const std::string& APagamentoID, const std::string& AGrupo,
                       const std::string& ATID, const std::string& ANSU, std::int32_t AParcelas) override;
  std::int32_t QuoteStatusOf(std::int32_t ACompany, std::int32_t AEnvironment, const std::string& AStatusID) override;
  std::int32_t OrderOfQuote(std::int64_t AQuoteID) override;
  std::optional<TWrittenOrder> WrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID) override;
  std::vector<TWrittenPlatformOrder> WrittenPlatformOrders(std::int32_t AEnvironment, std::int64_t AFrom,
                                                           std::int64_t ATo) override;
  void KeepWrittenOrder(std::int32_t AEnvironment, std::int32_t AQuoteID, const TWrittenOrder& AWritten) override;
  bool WritesRecord() const override { return true; }
  void KeepRecordRows(std::int32_t AEnvironment, std::int32_t AQuoteID, const TQuoteRecordRows& ARows) override;
  int PruneRecords(std::int32_t AEnvironment, TDateTime ABefore, int AMax) override;
  // (a quote whose city is still missing does not keep the others back: each
  // call goes on after the last quote the one before read)
  std::vector<TOwedAddress> OwedAddresses(std::int32_t AEnvironment, std::int32_t ACompany, int AMax) override;
  std::vector<TOwedStatus> OwedStatuses(std::int32_t AEnvironment, std::int32_t ACompany, TDateTime ANow, bool AFound,
                                        bool AUnknown, int AMax) override;
  void PostponeStatus(std::int32_t AEnvironment, std::int32_t AQuoteID, TDateTime AUntil) override;
  std::optional<TOrvQuoteDigests> QuoteDigests(std::int32_t AQuoteID) override;
  std::optional<TServiceTableGap> RecordTableGap() override;

 private:
  static TOrvDMLOrvPedidosGravadosValues RecordValues(std::int32_t AEnvironment, std::int32_t AQuoteID,
                                                      const TWrittenOrder& AWritten);
  std::mutex FAddressesMutex;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> FAddressesAfter;  // (environment, branch): last quote
};

}  // namespace orv

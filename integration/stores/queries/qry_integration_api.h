#pragma once
// The active store integrations (INTEGRACAO_REST rows with ACTIVE 1 whose
// environment exists), with the environment's client class and name and the
// company's trade name, ordered by company and environment. A FILIAL or
// ENVIRONMENT filter of 0 does not filter.
//
// The consumer secret and the tokens come as SecretText: the pass hands them
// to the client that sends them, and nothing shows them.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"
#include "secret_text.h"

namespace orv {

class TOrvQryIntegraAPI : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

  void SetFILIAL(std::int32_t value) { FFILIAL = value; }
  void SetENVIRONMENT(std::int32_t value) { FENVIRONMENT = value; }

  std::int32_t GetFILIAL() const { return Int(0); }
  std::int16_t GetENVIRONMENT() const { return Small(1); }
  std::int16_t GetACTIVE() const { return Small(2); }
  std::string GetBASE_URL() const { return Text(3); }
  std::string GetRESOURCE_URI() const { return Text(4); }
  std::string GetCONSUMER_KEY() const { return Text(5); }
  SecretText GetCONSUMER_SECRET() const { return Text(6); }
  std::int16_t GetAUTHENTICATION() const { return Small(7); }
  TDateTime GetDATA_UPDATE() const { return Fields(8).AsDateTime(); }
  std::int32_t GetTABELA_PRECOS() const { return Int(9); }
  std::int32_t GetCATEGORIA_PRE_VENDA() const { return Int(10); }
  std::string GetENVIROM_CLASS() const { return Text(11); }
  std::string GetBASE_URL_IMAGES() const { return Text(12); }
  std::string GetPATH_LOCAL_IMAGES() const { return Text(13); }
  std::int16_t GetMOVIMENTO() const { return Small(14); }
  std::string GetCLASSIFICA() const { return Text(15); }
  std::string GetCODE_APP() const { return Text(16); }
  SecretText GetACCESS_TOKEN() const { return Text(17); }
  SecretText GetREFRESH_TOKEN() const { return Text(18); }
  TDateTime GetEXPIRATION_ACCESS_TOKEN() const { return Fields(19).AsDateTime(); }
  TDateTime GetEXPIRATION_REFRESH_TOKEN() const { return Fields(20).AsDateTime(); }
  TDateTime GetDATE_ACTIVATED() const { return Fields(21).AsDateTime(); }
  std::string GetAPI_HOST() const { return Text(22); }
  std::string GetSTORE_ID() const { return Text(23); }
  std::string GetORDER_STATUS() const { return Text(24); }
  std::string GetORDER_SYNC() const { return Text(25); }
  bool GetSYNC_TRIBUTOS() const { return Flag(26); }
  std::int32_t GetSLEEP() const { return Int(27); }
  bool GetSYNC_PRODUCTS() const { return Flag(28); }
  bool GetSYNC_INVENTORY() const { return Flag(29); }
  bool GetSYNC_PRICESLIST() const { return Flag(30); }
  bool GetSYNC_SALESORDER() const { return Flag(31); }
  // Times of day read from their "hh:nn:ss" texts; 0 (midnight) when the
  // text is no time.
  TDateTime GetSYNC_TIME_START() const { return TimeOfDay(32); }
  TDateTime GetSYNC_TIME_END() const { return TimeOfDay(33); }
  std::int32_t GetSYNC_PRODUCT_STOREID() const { return Int(34); }
  std::int32_t GetSYNC_INVENTORY_STOREID() const { return Int(35); }
  std::int32_t GetSYNC_STOCK_MIN() const { return Int(36); }
  std::string GetPATH_NFE_BASE() const { return Trimmed(37); }
  bool GetSYNC_INVOICES() const { return Flag(38); }
  std::string GetENVIROM_DESCR() const { return Trimmed(39); }
  std::string GetFILIAL_FANTASIA() const { return Trimmed(40); }
  bool GetSYNC_SHIPPING() const { return Flag(41); }
  bool GetSYNC_WEBHOOK() const { return Flag(42); }
  std::int32_t GetCODIGO_SEGMENTO() const { return Int(43); }
  std::string GetCODIGO_LOJA() const { return Trimmed(44); }
  std::int32_t GetSYNC_INVOICE_STOREID() const { return Int(45); }
  bool GetSYNC_ITEM_ORIGINAL() const { return Flag(46); }
  std::string GetSYNC_ITEM_URL_IMAGEM() const { return Trimmed(47); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::int16_t Small(std::size_t index) const { return static_cast<std::int16_t>(Int(index)); }
  // A switch column: on only when it holds 1.
  bool Flag(std::size_t index) const { return Int(index) == 1; }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }
  std::string Trimmed(std::size_t index) const;
  TDateTime TimeOfDay(std::size_t index) const;

  std::int32_t FFILIAL = 0;
  std::int32_t FENVIRONMENT = 0;
};

}  // namespace orv

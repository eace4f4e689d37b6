#pragma once
// The mail accounts linked to a branch, a mail origin (1 quotes, 2 orders,
// 3 receivables) and a user (-1 for the account not bound to a user), lowest
// IDEMAIL first.
#include <cstdint>
#include <string>

#include "qry_mail_link_filter.h"
#include "secret_text.h"

namespace orv {

class TOrvQryCfgEmails : public TOrvQryMailLinkFilter {
 public:
  using TOrvQryMailLinkFilter::TOrvQryMailLinkFilter;

  std::int32_t GetIDEMAIL() const { return Int(0); }
  std::string GetEMAIL() const { return Fields(1).AsString(); }
  std::string GetLOGIN() const { return Fields(2).AsString(); }
  // Stored in clear by the ERP: held as a secret, so it is never shown.
  SecretText GetPASSWRD() const { return SecretText(Fields(3).AsString()); }
  std::string GetSERVERSMTP() const { return Fields(4).AsString(); }
  std::int32_t GetAUTENTICADO() const { return Int(5); }
  std::int32_t GetPORTA_ENVIO() const { return Int(6); }
  std::int32_t GetTIPO_CONTA() const { return Int(7); }
  std::int32_t GetCRIPTOGRAFIA() const { return Int(8); }
  std::string GetEMAIL_CC() const { return Fields(9).AsString(); }

 protected:
  void BuildSQL() override;

 private:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
};

}  // namespace orv

#pragma once
// Sends one e-mail with the mail account configured for a branch, a mail
// origin (1 quotes, 2 orders, 3 receivables) and a user (-1: the account not
// bound to a user). Synchronous on the caller's thread; nothing is reported
// back: a missing account, invalid settings or a refused send leave no trace.
#include <cstdint>
#include <functional>
#include <string>

#include "dao_base.h"
#include "model_base_object.h"

namespace orv {

class TOrvDAOAdmSendMail : public TOrvDAOBase {
 public:
  std::int32_t CompanyID = 0;
  std::int32_t MailSourceID = 0;
  std::int32_t UserID = 0;
  TOrvArrayOfString Recipients;
  TOrvArrayOfString CC;  // the account's EMAIL_CC is appended by SendMail
  TOrvArrayOfString CCB;  // kept, never sent
  TOrvArrayOfString Attachments;  // file names
  std::string Subject;
  std::string Content;  // HTML

  void SendMail();

  // What cuts every send of the process short (the server's stop, asked on
  // the sending call's thread); none: a send runs to its own limits.
  static void SetCancel(std::function<bool()> ACancel);
};

}  // namespace orv

#pragma once
// The module's answer record: {"success", "messages", "id", "integrationID"},
// empty texts and an empty message list left out.
#include <string>
#include <string_view>
#include <vector>

#include "model_base_object.h"

namespace orv {

using TOrvModelMessageTextList = std::vector<std::string>;

class TOrvModelMessageResponse : public TOrvModelBaseObject {
 public:
  bool Success = false;
  TOrvModelMessageTextList Messages;
  std::string Id;
  std::string IntegrationID;

  explicit TOrvModelMessageResponse(bool ASuccess = false) : Success(ASuccess) {}

  void SetSuccess(bool Value) { Success = Value; }
  void SetMessages(TOrvModelMessageTextList Value) { Messages = std::move(Value); }
  void SetId(std::string Value) { Id = std::move(Value); }
  void SetIntegrationID(std::string Value) { IntegrationID = std::move(Value); }

  // Appends the text without blanks at either end, also when that leaves it empty.
  void AddMessage(std::string_view Value);
  // Every message followed by CR LF.
  std::string MessageAll() const;

  // Success false, no messages, no id; the integration id stays.
  void Clear() override;
  ORV_MODEL(TOrvModelMessageResponse, TOrvModelBaseObject, Success, Messages, Id, IntegrationID)
};

}  // namespace orv

#pragma once
// One row of USERS, the system's own accounts, as a JSON model. Pws is the
// password in clear before the first save and the stored hash after a select;
// either way the JSON form masks it.
#include <cstdint>
#include <string>

#include "model_base_object.h"
#include "secret_text.h"

namespace orv {

class TOrvModelUser : public TOrvModelBaseObject {
 public:
  std::int64_t Id = -1;  // -1: not stored yet
  std::string Name;
  std::string Login;
  SecretText Pws;
  bool Active = true;

  void SetId(std::int64_t value) { Id = value; }
  void SetName(std::string value) { Name = std::move(value); }
  void SetLogin(std::string value) { Login = std::move(value); }
  void SetPws(SecretText value) { Pws = std::move(value); }
  void SetActive(bool value) { Active = value; }

  // Id -1, texts empty, active.
  void Clear() override;
  ORV_MODEL(TOrvModelUser, TOrvModelBaseObject, Id, Name, Login, Pws, Active)
};

}  // namespace orv

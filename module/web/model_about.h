/*
 * Carries six independent texts that callers may assign directly or through the setters. Nothing
 * is checked or reformatted on the way in.
 */
#pragma once
// The product information of the app's about screen.
#include <string>

#include "model_base_object.h"

namespace orv {

class TOrvModelAbout : public TOrvModelBaseObject {
 public:
  std::string Version;
  std::string AppName;
  std::string Company;
  std::string Email;
  std::string Site;
  std::string Phone;  // "55 11 3456-7890": country, area code, number

  // The setters take their argument by value and move it into the field, so a temporary is handed
  // over without copying its text.
  void SetVersion(std::string Value) { Version = std::move(Value); }
  void SetAppName(std::string Value) { AppName = std::move(Value); }
  void SetCompany(std::string Value) { Company = std::move(Value); }
  void SetEmail(std::string Value) { Email = std::move(Value); }
  void SetSite(std::string Value) { Site = std::move(Value); }
  void SetPhone(std::string Value) { Phone = std::move(Value); }

  // The inherited part is cleared first, then the fields declared here.
  void Clear() override {
    TOrvModelBaseObject::Clear();
    ResetOwnFields();
  }
  ORV_MODEL(TOrvModelAbout, TOrvModelBaseObject, Version, AppName, Company, Email, Site, Phone)
};

}  // namespace orv

#pragma once
// The branches (stores, companies) of the apps: the ones the current user may
// work for, a branch's logo as a data URI and its e-mail base document in
// Base64. Base64 here is written in lines of 76 characters separated by CR LF.
#include <cstdint>
#include <string>

#include "dao_base.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmStores : public TOrvDAOBase {
 public:
  // [{"codigo", "fantasia", "cidadeUF"}] of UserCurrentID's branches, by number.
  // A query that cannot run throws EOrvSelectError with its message.
  json::Array Companies();

  // "data:image/jpg;base64," and the file images/stores/StoreLogo<000000>.jpg
  // beside the program; empty when there is no such file. An unreadable file
  // throws std::runtime_error.
  std::string GetLogoBase64(std::int32_t AStoreID);

  // The branch's base document of a mail source as Base64 of its UTF-8 text;
  // empty when there is none.
  std::string GetDocBasMailB64(std::int32_t AStoreID, std::int32_t AMailSourceID);

  // The logo file of a branch.
  static std::string LogoFileName(std::int32_t AStoreID);
};

}  // namespace orv

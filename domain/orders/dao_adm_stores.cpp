#include "dao_adm_stores.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "dao_adm_config_geral.h"
#include "db_query_base.h"
#include "http_mime_types.h"
#include "lib_system.h"
#include "mail_format.h"
#include "qry_companies.h"

namespace orv {

json::Array TOrvDAOAdmStores::Companies() {
  json::Array result;
  auto qry = TOrvDBQueryBase::Create<TOrvQryCompanies>(Connection());
  qry->SetCODIGO_USUARIO(static_cast<std::int32_t>(UserCurrentID()));
  if (!qry->Open()) {
    if (!qry->MessageResult().empty()) throw EOrvSelectError(qry->MessageResult());
    return result;
  }
  qry->Next([&] {
    json::Object o;
    o.Add("codigo", json::Value(static_cast<std::int64_t>(qry->GetCODIGO())));
    o.Add("fantasia", json::Value(qry->GetFANTASIA()));
    o.Add("cidadeUF", json::Value(qry->GetCIDADE_UF()));
    result.emplace_back(std::move(o));
  });
  return result;
}

std::string TOrvDAOAdmStores::LogoFileName(std::int32_t AStoreID) {
  char name[32];
  std::snprintf(name, sizeof name, "StoreLogo%06d.jpg", AStoreID);
  return TOrvLibSystem::PathImagesStores() + "/" + name;
}

std::string TOrvDAOAdmStores::GetLogoBase64(std::int32_t AStoreID) {
  const std::string file = LogoFileName(AStoreID);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf()) || in.bad()) {
    throw std::runtime_error("Não foi possível ler o logotipo da filial " + std::to_string(AStoreID));
  }
  return TORVHttpMimeTypes::Base64("image/jpg") + email::EncodeBase64Lines(bytes.str());
}

std::string TOrvDAOAdmStores::GetDocBasMailB64(std::int32_t AStoreID, std::int32_t AMailSourceID) {
  return email::EncodeBase64Lines(TORVCfgAdm::DocBasMail(Connection(), AStoreID, AMailSourceID));
}

}  // namespace orv

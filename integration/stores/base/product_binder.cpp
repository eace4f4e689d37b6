// The product binder: the links of ERP products to the platform's products
// (INTEGRACAO_PRODUTOS and its SKUs), read, made and dropped.
#include <stdexcept>
#include <string>

#include "base/factory_integration_base.h"
#include "base/lookup_statements.h"
#include "db/lib_database.h"
#include "dml_integracao_produtos.h"
#include "format_settings.h"
#include "sql_text.h"

namespace orv {
using namespace lookupstatements;

void TOrvFactoryIntegrationBase::SaveProductLink(std::int32_t AProductID, const std::string& ASku,
                                                 const std::string& ACodigoProduto, std::int32_t APosicaoGrade,
                                                 const std::string& APermalink) {
  if (AProductID <= 0 || Blank(ASku) || Blank(ACodigoProduto)) return;
  TOrvDMLIntegracaoProdutosValues values;
  values.SetPRODUTO_ID(AProductID);
  values.SetENVIROMENT(static_cast<std::int16_t>(FAuth->EnviromentID));
  values.SetSKU(TrimText(ASku));
  TOrvDMLIntegracaoProdutos cmd;
  TOrvDMLIntegracaoProdutosValues found;
  found.SetPRODUTO_ID(AProductID);
  found.SetENVIROMENT(static_cast<std::int16_t>(FAuth->EnviromentID));
  found.SetSKU(TrimText(ASku));
  const bool exists = cmd.Select(found);
  values.SetCODIGO_PRODUTO(TrimText(ACodigoProduto));
  values.SetPOSICAO_GRADE(APosicaoGrade);
  values.SetPERMALINK(TrimText(APermalink));
  if (exists) cmd.Update(values);
  else cmd.Insert(values, false);
}

std::string TOrvFactoryIntegrationBase::GetProdutoBySKU(const std::string& ASku) {
  if (Blank(ASku)) return {};
  std::string product;
  SelectFirstRow("select IPS.CODIGO_PRODUTO from INTEGRACAO_PRODUTOS_SKU IPS  where IPS.ENVIROMENT = " +
                     Int(FAuth->EnviromentID) + " and IPS.FILIAL = " + Int(FAuth->CompanyID) +
                     " and IPS.CODIGO_SKU = " + SqlQuoted(ASku) +
                     " order by IPS.ENVIROMENT, IPS.FILIAL, IPS.CODIGO_SKU ",
                 [&](TOrvQuery& q) { product = TrimText(q.Fields(0).AsString()); });
  return product;
}

std::string TOrvFactoryIntegrationBase::GetSKUByProduto(const std::string& ACodigoProduto) {
  if (Blank(ACodigoProduto)) return {};
  return SelectString("select IPS.CODIGO_SKU from INTEGRACAO_PRODUTOS_SKU IPS  where IPS.ENVIROMENT = " +
                      Int(FAuth->EnviromentID) + " and IPS.FILIAL = " + Int(FAuth->CompanyID) +
                      " and IPS.CODIGO_PRODUTO = " + SqlQuoted(ACodigoProduto) +
                      " order by IPS.ENVIROMENT, IPS.FILIAL, IPS.CODIGO_PRODUTO ");
}

std::string TOrvFactoryIntegrationBase::GetProdutoByProdutoID(const std::string& AProdutoID) {
  std::int64_t id = 0;
  if (!TryStrToInt64(AProdutoID, id) || id <= 0) return {};
  return SelectString("select CODIGO_PRODUTO from INTEGRACAO_PRODUTOS  where PRODUTO_ID = " + Int(id) +
                      " and ENVIROMENT = " + Int(FAuth->EnviromentID));
}

std::string TOrvFactoryIntegrationBase::GetProdutoIDBySKU(const std::string& ASku) {
  if (Blank(ASku)) return {};
  const std::int32_t id = RequireLookups()->ProductIDBySKU(ASku, static_cast<std::int16_t>(FAuth->EnviromentID));
  return id > 0 ? Int(id) : std::string();
}

void TOrvFactoryIntegrationBase::DropProductLink(std::int64_t AProductID) {
  if (AProductID <= 0) return;
  if (!ExecuteSQL("delete from INTEGRACAO_PRODUTOS where ENVIROMENT = " + Int(FAuth->EnviromentID) +
                  " and PRODUTO_ID = " + Int(AProductID)))
    throw std::runtime_error("o vínculo do produto " + Int(AProductID) + " não foi desfeito");
}

}  // namespace orv

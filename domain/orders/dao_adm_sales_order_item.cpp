/*
 * Turns the items of an order into rows of its quote, one row per product however many sizes are
 * sold. Resolve settles the product code and size position, and both CheckSize and Insert rely on
 * it. Insert then prices the item and either adds it to the product's row or has FillItemValues
 * prepare a new one. FWritten remembers the row keys between calls, so one writer should serve the
 * items of one quote, with its setters called before the first Insert. Refused items return false
 * with a message, while failed product lookups throw.
 */
#include "dao_adm_sales_order_item.h"

#include <cmath>

#include "db_query_base.h"
#include "dml_integracao_produtos.h"
#include "dml_orc_corp.h"
#include "format_settings.h"
#include "qry_item_lookups.h"
#include "sql_text.h"

namespace orv {

// 2.125 scales to 212.5 and goes to 2.12, while 2.375 scales to 237.5 and goes to 2.38. Only a
// half that binary holds exactly counts as a tie: 1.005 scales to slightly less than 100.5 and
// gives 1.00. The test is against zero because fmod of a negative odd number is -1.
double RoundCentsHalfEven(double value) {
  const double scaled = value * 100;
  double whole = std::floor(scaled);
  const double rest = scaled - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2) != 0)) whole += 1;
  return whole / 100;
}

TOrvDAOAdmSalesOrderItem::TOrvDAOAdmSalesOrderItem(TOrvConnection& AConnection) : FQuote(AConnection) {}

std::optional<TOrvDAOAdmSalesOrderItem::Product> TOrvDAOAdmSalesOrderItem::FindProduct(const std::string& ACode) {
  auto qry = TOrvDBQueryBase::Create<TOrvQryItemByCodeMain>(FQuote);
  qry->SetCODIGO_PRODUTO(ACode);
  if (!qry->Open()) {
    // A message tells a failed query from one that found no row, so a database error is not taken
    // for a missing product.
    if (!qry->MessageResult().empty()) throw EOrvSelectError(qry->MessageResult());
    return std::nullopt;
  }
  return Product{qry->GetCODIGO(), qry->GetDESCRICAO(), qry->GetUNIDADE(), qry->GetGRADE()};
}

std::optional<TOrvDAOAdmSalesOrderItem::Resolved> TOrvDAOAdmSalesOrderItem::Resolve(
    const TOrvModelSalesOrderItem& Value) {
  const TOrvModelItem& item = *Value.Item;
  const TOrvModelItemBase& base = *item.ItemBase;

  // Product code: the reference when it is a product, else the bar code's product.
  std::string code = base.MainCode;
  std::optional<Product> product;
  if (!code.empty()) product = FindProduct(code);
  // A row whose code is not exactly the one asked for counts as not found, which lets the bar code
  // be tried.
  if (product && product->Code != code) product.reset();
  if (!product && !item.BarCode.empty()) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryItemByBarCode>(FQuote);
    qry->SetCODIGOBARRAS(item.BarCode);
    const bool found = qry->Open();
    if (!found && !qry->MessageResult().empty()) throw EOrvSelectError(qry->MessageResult());
    // Once the bar code is tried it decides: without a match the code becomes empty. An item
    // without a bar code keeps its reference, even if no product was found for it.
    code = found ? qry->GetPRODUTO() : std::string();
  }

  // Size position: the first size attribute, else the product's platform link.
  std::int32_t position = 0;
  if (!base.Attributes.empty()) {
    position = base.Attributes.front()->Order;
  } else {
    TOrvDMLIntegracaoProdutos link;
    if (FQuote.InTransaction()) link.JoinTransaction(FQuote);  // (the check before the quote has none)
    TOrvDMLIntegracaoProdutosValues linkValues;
    linkValues.SetPRODUTO_ID(static_cast<std::int32_t>(item.Id));
    linkValues.SetENVIROMENT(static_cast<std::int16_t>(FEnviromentID));
    linkValues.SetSKU(item.MainCode);
    // The link replaces the code as well as the position, so product may now belong to a different
    // code; later steps compare the codes before using it.
    if (link.Select(linkValues)) {
      code = linkValues.CODIGO_PRODUTO();
      position = linkValues.POSICAO_GRADE();
    } else if (!link.MessageResult().empty() && link.MessageResult() != "Registro Não Encontrado!") {
      // Only the exact "not found" text means that there is no link; any other message is a
      // failure and stops the item.
      throw EOrvSelectError(link.MessageResult());
    }
  }

  // A product sold in sizes is never quoted without one: its row's sizes
  // would not add up to its quantity.
  if (position < 1 || position > 30) {
    // Reads the product again only when the one at hand is missing or has another code. A grid
    // above zero marks a product sold in sizes; an amount of zero passes, since it adds nothing to
    // the row.
    if (!product || product->Code != code) product = FindProduct(code);
    if (product && product->Grid > 0 && Value.Amount != 0) {
      SetMessageResult("Item \"" + code + "\" com grade de tamanhos sem o tamanho vendido: quantidade " +
                       FormatFloat("0.###", Value.Amount) + " em nenhum tamanho");
      return std::nullopt;
    }
  }
  return Resolved{std::move(code), position, std::move(product)};
}

// Uses the same Resolve as Insert, so the two apply one rule, and it writes no row and leaves
// FWritten alone.
bool TOrvDAOAdmSalesOrderItem::CheckSize(const TOrvModelSalesOrderItem& Value) {
  return Resolve(Value).has_value();
}

bool TOrvDAOAdmSalesOrderItem::Insert(TOrvModelSalesOrderItem& Value) {
  auto resolved = Resolve(Value);
  if (!resolved) return false;
  const std::string& code = resolved->Code;
  const std::int32_t position = resolved->Position;
  std::optional<Product>& product = resolved->Found;

  TOrvSizeQuantities sizes;
  ClearSizeQuantities(sizes);
  // Position 5 fills entry 4. A product without sizes may arrive with position 0, which would
  // index before the array.
  if (position >= 1 && position <= 30) sizes[position - 1] = Value.Amount;

  TOrvDMLOrcCorp dml;
  dml.JoinTransaction(FQuote);
  TOrvDMLOrcCorpValues values;
  // The key holds no size: quote 120 and product ABC give "P120-ABC" for every size, which is how
  // a second size finds the first one's row.
  values.SetCODIGO("P" + std::to_string(Value.SalesOrderID) + "-" + code);

  // The price table's price, for a new row and for a size joining one alike.
  if (FPriceListID > 0 && FUpdatePrice) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryItemsPrices>(FQuote);
    qry->SetPRODUTO(code);
    qry->SetLISTA_TABELAS(std::to_string(FPriceListID));
    if (qry->Open()) {
      const double price = qry->GetVALORFMT();
      // A missing or zero table price leaves the item's own price in place.
      if (price > 0) Value.UnitatyValue = RoundCentsHalfEven(price);
    } else if (!qry->MessageResult().empty()) {
      throw EOrvSelectError(qry->MessageResult());
    }
  }

  bool result = false;
  const bool seen = !FWritten.insert(values.CODIGO()).second;
  // Select loads the stored row into values, and the lines below add to it. When the quote's items
  // are all this writer's, a key not seen before skips the query.
  if ((seen || !FOwnsQuoteItems) && dml.Select(values)) {
    // the same product again (another size): its quantities and every amount
    // join the row written before
    values.SetSAIDA(values.SAIDA() + Value.Amount);
    for (int n = 1; n <= 30; ++n) values.SetGD(n, values.GD(n) + sizes[n - 1]);
    // (the row's price and total are single precision: compared and summed in cents)
    values.SetTOTAL_PRODUTO(
        RoundCentsHalfEven(values.TOTAL_PRODUTO() + RoundCentsHalfEven(Value.Amount * Value.UnitatyValue)));
    // sizes sold at other prices: the row's price is what its total averages
    if (RoundCentsHalfEven(Value.UnitatyValue) != RoundCentsHalfEven(values.VALOR()) && values.SAIDA() != 0)
      values.SetVALOR(values.TOTAL_PRODUTO() / values.SAIDA());
    values.SetTOTAL_PRODUTO_BRUTO(values.TOTAL_PRODUTO_BRUTO() + Value.TotalItem);
    values.SetVLR_DESC(values.VLR_DESC() + (Value.TotalItem - Value.TotalSalesValue));
    // Percentages cannot be added, so it is worked out again from the sums: 10 off 100 joined by
    // 10 off 300 gives 20 off 400, or 5%.
    values.SetPER_DESC(values.TOTAL_PRODUTO_BRUTO() > 0 ? values.VLR_DESC() / values.TOTAL_PRODUTO_BRUTO() * 100 : 0);
    result = dml.Update(values);
  } else {
    values.SetSEQ(-1);
    values.SetPRODUTO(code);
    // The code is compared as the row holds it. If no product is found, the row is still written,
    // with an empty description and unit.
    if (!product || product->Code != values.PRODUTO()) product = FindProduct(values.PRODUTO());
    FillItemValues(values, Value, sizes, product.value_or(Product{}));
    result = dml.Insert(values, false);
  }
  SetMessageResult(result ? dml.MessageResult() : dml.RefusalReason());
  return result;
}

// Completes a new row only; the key, SEQ and PRODUTO are already set by Insert. A row that gains
// another size keeps these fields, apart from the quantities and amounts.
void TOrvDAOAdmSalesOrderItem::FillItemValues(TOrvDMLOrcCorpValues& AValues, const TOrvModelSalesOrderItem& AItem,
                                              const TOrvSizeQuantities& ASizes, const Product& AProduct) {
  AValues.SetDESCRICAO(AProduct.Description);
  AValues.SetUNIDADE(AProduct.Unit);
  AValues.SetCOD_GRADE(AProduct.Grid);
  AValues.SetCORES(-1);
  AValues.SetPS("P");
  AValues.SetNOTA(static_cast<std::int32_t>(AItem.SalesOrderID));
  AValues.SetFATURA("");
  AValues.SetEMISSAO(Date());
  AValues.SetSERVICO(0);
  AValues.SetCLAS_FISCAL("");
  AValues.SetSAIDA(AItem.Amount);
  AValues.SetVALOR(AItem.UnitatyValue);
  AValues.SetALIQ_ISSQN(0);
  AValues.SetISSQN(0);
  AValues.SetALIQ_ICMS(0);
  AValues.SetICMS(0);
  AValues.SetALIQ_IPI(0);
  AValues.SetIPI(0);
  // Rounded as in the joining branch, so first and later sizes add up in whole cents.
  AValues.SetTOTAL_PRODUTO(RoundCentsHalfEven(AItem.Amount * AItem.UnitatyValue));
  AValues.SetTOTAL_SERVICO(0);
  AValues.SetFILIAL(FCompanyID);
  AValues.SetTIPO_FAT("");
  for (int n = 1; n <= 30; ++n) AValues.SetGD(n, ASizes[n - 1]);
  AValues.SetPESO(0);
  AValues.SetSELECIONADO("S");
  AValues.SetGERA_OP("");
  AValues.SetGERA_PE("");
  AValues.SetGERA_FA("");
  AValues.SetVEND01(static_cast<std::int32_t>(FSalesManID));
  AValues.SetVEND02(0);
  AValues.SetCOMISSAO01(0);
  AValues.SetCOMISSAO02(0);
  AValues.SetDOCUMENTO("");
  AValues.SetCOMPLEMENTO("");
  AValues.SetTABELA(FPriceListID);
  // Reads back the unit set above, so it must stay after SetUNIDADE.
  AValues.SetCODIGO_UNI_MED(AValues.UNIDADE());
  AValues.SetQTDE_UNI_MED(0);
  AValues.SetVALOR_UNI_MED(0);
  AValues.SetTOTAL_PRODUTO_BRUTO(AItem.TotalItem);
  AValues.SetTOTAL_SERVICO_BRUTO(0);
  AValues.SetVLR_DESC(AItem.TotalItem - AItem.TotalSalesValue);
  AValues.SetPER_DESC(AItem.PercDiscount);
  AValues.SetEMBALAGEM("");
  AValues.SetCLASSIFICACAO("");
  AValues.SetLOG_EMISSAO(0);
  AValues.SetLOG_USUARIO("");
}

}  // namespace orv

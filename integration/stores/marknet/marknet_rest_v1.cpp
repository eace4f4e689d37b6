#include "marknet/marknet_rest_v1.h"

#include <vector>

#include "format_settings.h"
#include "json_date_time.h"
#include "json_text.h"
#include "lib_system.h"
#include "model_sales_order.h"
#include "queries/qry_integration_attributes.h"
#include "queries/qry_integration_platform.h"
#include "qry_items.h"
#include "queries/query_read.h"
#include "sql_text.h"
#include "base/store_json_read.h"
#include "text_utils.h"
#include "url.h"

namespace orv {
namespace {

using namespace storejson;

constexpr char kCR = '\r';

const json::Object* FirstOf(const json::Object* o, std::string_view array) {
  const json::Array* a = Arr(o, array);
  return a && !a->empty() ? (*a)[0].IfObject() : nullptr;
}

void SetAddress(TOrvModelPeopleAddress& a, const json::Object* o, std::int32_t type) {
  a.AddressType->Id = type;
  a.StreetName = UpperCase(Str(o, "stEndereco"));
  a.SetStreetNumber(UpperCase(Str(o, "stNumero")));
  a.Complement = UpperCase(Str(o, "stComplemento"));
  a.Neighborhood = UpperCase(Str(o, "stBairro"));
  a.ZipCode = static_cast<std::int32_t>(DigitsInt64(Digits(Str(o, "stCep")).substr(0, 9)));
  const json::Object* city = Obj(o, "cidade");
  a.City->Id = -1;
  a.City->Code = static_cast<std::int32_t>(Int64(city, "cdCidade"));
  a.City->Description = UpperCase(Str(city, "stCidade"));
  a.City->State->Id = -1;
  a.City->State->Initials = UpperCase(Str(Obj(city, "uf"), "stSigla"));
}

void AddPhone(TOrvModelPeople& p, std::int64_t ddd, std::int64_t number, std::int32_t type) {
  auto& phone = p.AddPhone();
  phone.PhoneType->Id = type;
  phone.Ddi = 55;
  phone.Ddd = static_cast<std::int16_t>(ddd);
  phone.Number = number;
  phone.ExtensionLine.clear();
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests

void TOrvMarknetRESTV1::AddCredentials() {
  const TOrvIntegrationAuth& a = Auth();
  TOrvRestRequest& r = GetRestRequest();
  r.AddParameter("identidade", a.ConsumerKey, TRESTRequestParameterKind::pkQUERY);
  r.AddParameter("credencial", a.ConsumerSecret.Reveal(), TRESTRequestParameterKind::pkQUERY);
  r.AddParameter("appKey", a.CodeApp.Reveal(), TRESTRequestParameterKind::pkQUERY);
  r.AddParameter("version", "app-fv-0", TRESTRequestParameterKind::pkQUERY);
}

void TOrvMarknetRESTV1::PrepareRequest() {
  TOrvFactoryIntegrationBase::PrepareRequest();
  AddCredentials();
}

void TOrvMarknetRESTV1::ClearRequestParams() {
  TOrvFactoryIntegrationBase::ClearRequestParams();
  AddCredentials();
}

bool TOrvMarknetRESTV1::Read(const std::string& AAction, const http::QueryParams& AExtra) {
  TOrvRestParamList params;
  for (const auto& [name, value] : AExtra) params.emplace_back(name, TRESTRequestParameterKind::pkQUERY, value);
  return RequestPost(AAction, "{}", params, "application/json");
}

bool TOrvMarknetRESTV1::WriteForm(const std::string& AAction, const json::Object& AData) {
  return RequestPostForm(AAction, "data", "[" + json::Write(AData) + "]");
}

std::string TOrvMarknetRESTV1::ToApiDateTime(TDateTime AValue) { return FormatDateTime("yyyy-mm-dd hh:nn", AValue); }

std::string TOrvMarknetRESTV1::GetErrors(const json::Object& AAnswer) {
  const json::Value* errors = AAnswer.Find("erros");
  if (!errors) return {};
  std::string text;
  auto one = [&](const json::Object* e) { return Str(e, "cd") + ": " + Str(e, "message"); };
  if (const json::Array* list = errors->IfArray()) {
    for (const json::Value& e : *list) text += one(e.IfObject()) + kCR;
  } else if (const json::Object* single = errors->IfObject()) {
    text = one(single);
  }
  return TrimText(text);
}

std::int64_t TOrvMarknetRESTV1::GetProductID(const std::string& ACode) {
  if (TrimText(ACode).empty() || !Read("pegarProdutosPorCds", {{"cdErp", ACode}})) return 0;
  const auto answer = GetResponseJsonObject();
  return answer ? Int64(FirstOf(&*answer, "produtos"), "cdProduto") : 0;
}

json::Object TOrvMarknetRESTV1::GetCustomer(std::int64_t AID) {
  if (!Read("pegarClientesPorCds", {{"cd", std::to_string(AID)}})) return {};
  const auto answer = GetResponseJsonObject();
  const json::Object* first = answer ? FirstOf(&*answer, "clientes") : nullptr;
  return first ? *first : json::Object{};
}

// ---------------------------------------------------------------------------
// Payment conditions

void TOrvMarknetRESTV1::SyncPayments() {
  TOrvFactoryIntegrationBase::SyncPayments();
  TOrvIntegrationAuth& a = Auth();
  auto q = TOrvDBQueryBase::Create<TOrvQryPaymentConditions>(GetConnection());
  q->SetDATA_EXPORTA(a.DataUpdate.value);
  q->SetFILIAL(static_cast<std::int32_t>(a.CompanyID));
  q->SetENVIRONMENT(a.EnviromentID);
  if (!FoundRow(*q)) return;
  struct Row {
    std::int32_t code, plots;
    std::string description, inUse;
  };
  std::vector<Row> rows;
  q->Next([&] { rows.push_back({q->GetCOND_PGTO(), q->GetPARCELAS(), q->GetDESCRICAO(), q->GetEM_USO()}); });
  for (const Row& r : rows) {
    if (StopRequested()) return;
    const std::string code = std::to_string(r.code);
    std::string platformID;
    if (Read("pegarCondicoesPagamento", {{"cdErp", code}}))
      if (const auto answer = GetResponseJsonObject()) platformID = Str(FirstOf(&*answer, "condicoes"), "cdCondicao");
    json::Object c;
    if (!platformID.empty()) c.Add("cd", platformID);
    c.Add("cdErp", code);
    c.Add("nrParcelas", r.plots);
    c.Add("dsCondicao", r.description);
    c.Add("inStatus", TrimText(r.inUse) == "S" ? "1" : "0");
    if (!WriteForm(platformID.empty() ? "cadastrarCondicaoPagamento" : "editarCondicaoPagamento", c)) continue;
    std::string errors;
    if (const auto answer = GetResponseJsonObject()) errors = GetErrors(*answer);
    const bool ok = errors.empty();
    Log("PEDI", code, code, ok ? 1 : 0,
        "MessageRet:  " + (ok ? std::string("Registro Inserido e/ou Atualiado com Sucesso") : errors) + kCR +
            "Cond.Pagamento:  " + code + "-" + TrimText(r.description));
  }
}

// ---------------------------------------------------------------------------
// Products

void TOrvMarknetRESTV1::SyncProducts() {
  TOrvIntegrationAuth& a = Auth();
  auto items = TOrvDBQueryBase::Create<TOrvQryItems>(GetConnection());
  items->SetDATA_UPDATE(a.DataUpdate.value);
  items->IsSyncProduct = true;
  items->OnlyRefBase = true;
  items->SetIntegrRestCompanyID(a.CompanyID);
  items->SetIntegrRestEnvironmentID(a.EnviromentID);
  if (!FoundRow(*items)) return;
  struct Row {
    std::string code, description, active, refBase, group, promotion;
    std::int32_t category, promoTable;
    double weight, length, width, height;
  };
  std::vector<Row> rows;
  items->Next([&] {
    rows.push_back({TrimText(items->GetCODIGO_PRODUTO()), items->GetDESCRICAO_PRODUTO(), TrimText(items->GetATIVO()),
                    items->GetREFERENCIA_BASE(), items->GetDESCRICAO_GRUPO(), TrimText(items->GetPROMOCAO()),
                    items->GetCATEGORY_ID(), items->GetTAB_PROM(), items->GetPESO_LIQUIDO(),
                    items->GetMEDIDA_COMPRIMENTO(), items->GetMEDIDA_LARGURA(), items->GetMEDIDA_ALTURA()});
  });
  TOrvConnection& connection = GetConnection();
  for (const Row& r : rows) {
    if (StopRequested()) return;
    std::int64_t platformID = 0;
    if (!TryStrToInt64(TrimText(GetProdutoIDBySKU(r.code)), platformID) || platformID <= 0) {
      platformID = GetProductID(r.code);
      if (platformID > 0) SaveProductLink(static_cast<std::int32_t>(platformID), r.code, r.code, 0, "");
    }
    const bool linked = platformID > 0;
    // As the platform counts it: inactive when ATIVO is "S" or it is no base reference.
    const bool inactive = r.active == "S" || r.refBase != "S";
    if (!linked && inactive) continue;

    json::Array categories;
    auto addCategory = [&](std::int32_t id, const std::string& description) {
      if (id <= 0) return;
      json::Object c;
      c.Add("cdCategoria", id);
      c.Add("dsCategoria", TOrvLibSystem::UpperFirstChar(description));
      categories.emplace_back(std::move(c));
    };
    addCategory(r.category, r.group);
    auto byProduct = TOrvDBQueryBase::Create<TOrvQryIntegraProductCategory>(connection);
    byProduct->SetCODIGO_PRODUTO(r.code);
    byProduct->SetENVIROMENT_ID(static_cast<std::int16_t>(a.EnviromentID));
    if (FoundRow(*byProduct))
      byProduct->Next([&] { addCategory(byProduct->GetCATEGORY_ID(), byProduct->GetDESCRICAO_GRUPO()); });

    json::Array texts;
    std::vector<std::pair<std::int32_t, std::string>> kinds;
    auto details = TOrvDBQueryBase::Create<TOrvQryItemDetails>(connection);
    if (FoundRow(*details)) details->Next([&] { kinds.emplace_back(details->GetDETALHE(), details->GetDESCRICAO()); });
    for (const auto& [kind, name] : kinds) {
      std::string text;
      auto values = TOrvDBQueryBase::Create<TOrvQryItemDetailsProducts>(connection);
      values->SetCODIGO_DETALHE(kind);
      values->SetCODIGO_PRODUTO(r.code);
      if (FoundRow(*values))
        values->Next([&] { text += values->GetDESCRICAO_ITEM() + ": " + values->GetDESCRICAO() + "\n\r"; });
      if (TrimText(text).empty()) continue;
      json::Object t;
      t.Add("cdTexto", 2);
      t.Add("stNome", name);
      t.Add("stTexto", text);
      texts.emplace_back(std::move(t));
    }
    std::string detail;
    auto description = TOrvDBQueryBase::Create<TOrvQryItemDetailsDescription>(connection);
    description->SetCODIGO_PRODUTO(r.code);
    if (FoundRow(*description)) detail = description->GetTEXTO();

    const std::string today = DateToISO8601(Date(), false);
    const std::string visibility = inactive ? "I" : "A";
    json::Array skus;
    auto variants = TOrvDBQueryBase::Create<TOrvQryItemAttributesColorsValues>(connection);
    variants->SetREFERENCIA(r.code);
    if (FoundRow(*variants)) {
      variants->Next([&] {
        const std::string product = variants->GetO_PRODUTO(), size = variants->GetO_TAMANHO();
        const std::string color = variants->GetO_CODIGO_COR();
        json::Object v;
        v.Add("cdErp", variants->GetO_CODIGO_GERADO());
        v.Add("dsSku", r.description + " " + color + " " + size);
        v.Add("nrEan", variants->GetO_CODIGO_BARRAS());
        v.Add("inVisibilidade", visibility);
        if (!size.empty()) v.Add("cdTamanhoErp", size);
        v.Add("cdCorErp", color.empty() ? "0" : color);
        v.Add("dtComercioInicial", today);
        v.Add("dtComercioFinal", today);
        json::Object sizeObject;
        sizeObject.Add("stTamanho", size);
        sizeObject.Add("stReferencia", size);
        sizeObject.Add("cdOrdem", variants->GetO_POSICAO());
        v.Add("tamanho", std::move(sizeObject));
        json::Object colorObject;
        colorObject.Add("dsCor", color.empty() ? "0" : variants->GetO_DESCRICAO_COR());
        colorObject.Add("stReferencia", color);
        v.Add("cor", std::move(colorObject));
        json::Object balance;
        balance.Add("cdSaldo", 1);
        balance.Add("dsSaldo", "LOJA");
        balance.Add("qtEstoque", GetStock(product, variants->GetO_POSICAO(), false, false));
        json::Array balances;
        balances.emplace_back(std::move(balance));
        v.Add("saldos", std::move(balances));
        const double promo = r.promotion == "SIM" ? GetItemPrice(product, r.promoTable) : 0;
        json::Array prices;
        for (std::int32_t n : {1, 2}) {
          json::Object price;
          price.Add("cdValor", n);
          price.Add("vlSku", GetItemPrice(product, n == 1 ? a.DefaultPriceList : kSecondPriceTable));
          if (promo > 0) price.Add("vlSkuPromo", promo);
          prices.emplace_back(std::move(price));
        }
        v.Add("valores", std::move(prices));
        skus.emplace_back(std::move(v));
      });
    }

    json::Object p;
    if (linked) p.Add("cdProduto", std::to_string(platformID));
    else p.Add("cdErp", r.code);
    p.Add("stNome", TOrvLibSystem::UpperFirstChar(r.description));
    p.Add("stReferencia", r.code);
    p.Add("stDescricao", detail);
    p.Add("inTipo", "0");
    p.Add("inStatus", visibility);
    p.Add("cdOrdem", 0);
    p.Add("vlPeso", r.weight * 1000);
    p.Add("vlComprimento", r.length);
    p.Add("vlLargura", r.width);
    p.Add("vlAltura", r.height);
    if (!categories.empty()) p.Add("categorias", std::move(categories));
    p.Add("classificacoes", json::Array{});
    p.Add("skus", std::move(skus));
    p.Add("textos", std::move(texts));
    if (!WriteForm(linked ? "editarProduto" : "cadastrarProduto", p)) continue;

    std::int64_t returned = 0;
    std::string errors;
    if (const auto answer = GetResponseJsonObject()) {
      returned = Int64(&*answer, "cdProduto");
      errors = GetErrors(*answer);
    }
    const std::int64_t returnedID = returned;
    if (returned <= 0) returned = platformID;
    bool ok = errors.empty();
    if (!linked && returnedID > 0) {
      SaveProductLink(static_cast<std::int32_t>(returnedID), r.code, r.code, 0, "");
      ok = true;
    }
    const std::string shown = platformID > 0 ? std::to_string(platformID) : std::string("0");
    std::string message = "ID:  " + std::to_string(returned) + kCR + "Produto:  " + r.code + kCR +
                          "Integração ID:  " + shown + kCR;
    if (!errors.empty()) message += "Erros: " + errors;
    Log("PROD", r.code, shown, ok ? 1 : 0, message);
  }
}

// ---------------------------------------------------------------------------
// Orders

void TOrvMarknetRESTV1::SyncSalesOrder() {
  const TOrvIntegrationAuth& a = Auth();
  std::string statuses = TrimText(a.OrderStatus);
  if (statuses.empty()) statuses = "2";
  const TDateTime from = a.DataUpdate.value - 1.0 / 24;
  if (!Read("pegarPedidos",
            {{"minDtCadastro", ToApiDateTime(from)}, {"maxDtCadastro", ToApiDateTime(Now())}, {"cdsStatus", statuses}})) {
    if (LastRequestTransient()) KeepDataUpdate();
    return;
  }
  const auto answer = GetResponseJsonObject();
  const json::Array* orders = answer ? Arr(&*answer, "pedidos") : nullptr;
  if (!orders) return;
  const json::Array list = *orders;  // each import makes requests of its own
  for (const json::Value& e : list) {
    if (StopRequested()) return;
    if (const json::Object* o = e.IfObject()) SetSalesOrder(*o);
  }
}

bool TOrvMarknetRESTV1::SetSalesOrder(const json::Object& AOrder) {
  const TOrvIntegrationAuth& a = Auth();
  const json::Object* o = &AOrder;
  const std::int64_t orderID = Int64(o, "cdPedido");
  if (orderID <= 0) return false;
  TOrvModelSalesOrder order;
  order.Id = GetQuoteIDByPlatformOrder(orderID, static_cast<std::int32_t>(a.CompanyID), a.EnviromentID);
  double itemSum = 0;
  if (const json::Array* items = Arr(o, "itens")) {
    for (const json::Value& e : *items) {
      const json::Object* item = e.IfObject();
      if (!item) continue;
      const double amount = Num(item, "qtItem"), unit = Num(item, "vlCarrinho");
      // the line's discount is its final percentage of its gross
      const double gross = amount * unit;
      itemSum += AddCodeItem(order, Str(item, "cdSku"), amount, unit, gross,
                             RoundDecimal2(gross * Num(item, "prDescontoFinal") / 100))
                     .TotalItem;
    }
  }
  order.IntegrationID = std::to_string(orderID);
  order.DateIssue = IsoDateTime(Str(o, "dtStatus"));
  order.DeliveryDate = order.DateIssue;
  order.Company->Id = a.CompanyID;
  order.People->Id = -1;
  order.ShippingTotal = Num(o, "vlFrete");
  order.TotalItemValue = itemSum;
  order.PercDiscount = Num(o, "prDescontoFinal");
  // The discount and total follow from the order's final percentage.
  order.DiscountValue = RoundDecimal2(itemSum * order.PercDiscount / 100);
  order.TotalOrderValue = RoundDecimal2(itemSum - order.DiscountValue + order.ShippingTotal);
  order.PriceList->Id = a.DefaultPriceList;

  const json::Object customer = GetCustomer(Int64(Obj(o, "cliente"), "cdCliente"));
  if (customer.empty()) {
    // Not read now: the whole order waits, and the window stays where it is
    // so that the next pass reads it again.
    if (LastRequestTransient()) {
      KeepDataUpdate();
      return false;
    }
    LogRefusedOrder(std::to_string(orderID), std::to_string(orderID),
        "Pedido: " + std::to_string(orderID) + " sem os dados do cliente; não importado.");
    return false;
  }
  const json::Object* c = &customer;
  TOrvModelPeople& p = *order.People;
  p.FullName = UpperCase(Str(c, "stNome"));
  p.NickName = p.FullName;
  if (UpperCase(Str(c, "inTipo")) == "F") {
    const json::Object* f = Obj(c, "clienteF");
    p.KindPerson = 1;
    p.FedCode = DigitsInt64(Str(f, "stCpf"));
    p.FedUnit = Str(f, "stRg");
    p.DateOfBirth = IsoDateTime(Str(f, "dtNascimento"));
  } else {
    const json::Object* j = Obj(c, "clienteJ");
    p.KindPerson = 2;
    p.FedCode = DigitsInt64(Str(j, "stCnpj"));
    p.FedUnit = Str(j, "stInscEstadual");
    p.DateOfBirth = 0;
    p.NickName = UpperCase(Str(j, "stFantasia"));
    p.Suframa = UpperCase(Str(j, "nrSuframa"));
  }
  p.Nationality = 1;
  p.Active = true;
  AddPhone(p, Int64(c, "nrDdd"), Int64(c, "nrFone"), 1);
  AddPhone(p, Int64(c, "nrDdd2"), Int64(c, "nrFone2"), 3);
  auto& mail = p.AddEmail();
  mail.Email = LowerCase(Str(c, "stEmail"));
  mail.OrderBy = 1;
  auto& nfeMail = p.AddEmail();
  nfeMail.Email = LowerCase(Str(c, "stEmailNfe"));
  nfeMail.OrderBy = 2;
  if (const json::Array* addresses = Arr(c, "enderecos")) {
    bool other = false;
    for (std::size_t n = 0; n < addresses->size() && n < 3; ++n) {
      const json::Object* e = (*addresses)[n].IfObject();
      if (!e) continue;
      std::int32_t type = 1;
      if (Str(e, "inPrincipal") != "1") {
        type = other ? 3 : 2;
        other = true;
      }
      SetAddress(p.AddAddress(), e, type);
    }
  }
  SaveSalesOrderQuote(order, [] {}, orderID, true, "", false, false, false);
  return false;
}

}  // namespace orv

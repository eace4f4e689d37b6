// The scenarios every client that sends a catalogue passes (see
// catalogue_contract.h): each one runs the integration pass as the service
// does, against the platform's fake, and reads what the platform shows and
// what the ERP kept: the product queue and the log rows.
#include "catalogue_contract.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <unistd.h>
#include <string_view>
#include <iterator>
#include <vector>

#include "background_runner.h"
#include "contract_world.h"
#include "base/changed_products_pass.h"
#include "base/day_log_file.h"
#include "base/dmd_integration_orvadm.h"
#include "base/factory_integration_base.h"
#include "base/integration_records.h"
#include "db/integration_records_db.h"
#include "db/service_tables_db.h"
#include "domain_test_env.h"
#include "fb_connection.h"
#include "fixed_clock.h"
#include "fixture_tables.h"
#include "format_settings.h"
#include "integration_fixtures.h"
#include "json_text.h"
#include "tcp_test_listener.h"
#include "test_database.h"

namespace orv::test {
namespace catalogue {

const char* ScenarioName(CatalogueScenario AScenario) {
  switch (AScenario) {
    case CatalogueScenario::StockOfTheCompany: return "StockOfTheCompany";
    case CatalogueScenario::SizesStock: return "SizesStock";
    case CatalogueScenario::SwitchedOff: return "SwitchedOff";
    case CatalogueScenario::NoStock: return "NoStock";
    case CatalogueScenario::UploadRefused: return "UploadRefused";
    case CatalogueScenario::PartRefused: return "PartRefused";
    case CatalogueScenario::NoSizes: return "NoSizes";
    case CatalogueScenario::PromotionKept: return "PromotionKept";
    case CatalogueScenario::PassBounded: return "PassBounded";
    case CatalogueScenario::Hidden: return "Hidden";
    case CatalogueScenario::IncomingStock: return "IncomingStock";
    case CatalogueScenario::PromotionEnded: return "PromotionEnded";
    case CatalogueScenario::RefusedInsideOk: return "RefusedInsideOk";
    case CatalogueScenario::AnswerLostAfterCreate: return "AnswerLostAfterCreate";
    case CatalogueScenario::PriceNotLinked: return "PriceNotLinked";
    case CatalogueScenario::FailureNamesProduct: return "FailureNamesProduct";
    case CatalogueScenario::ChangedDuringPass: return "ChangedDuringPass";
    case CatalogueScenario::LookupRefusedInsideOk: return "LookupRefusedInsideOk";
    case CatalogueScenario::LookupUnreadable: return "LookupUnreadable";
    case CatalogueScenario::GoneFromPlatform: return "GoneFromPlatform";
    case CatalogueScenario::TwoWithOneCode: return "TwoWithOneCode";
    case CatalogueScenario::NoCollection: return "NoCollection";
    case CatalogueScenario::PromotionStartsTomorrow: return "PromotionStartsTomorrow";
    case CatalogueScenario::LeftOverHeld: return "LeftOverHeld";
    case CatalogueScenario::OpenTransactionAcrossPasses: return "OpenTransactionAcrossPasses";
    case CatalogueScenario::OrdinaryUser: return "OrdinaryUser";
    case CatalogueScenario::UpgradedDatabase: return "UpgradedDatabase";
    case CatalogueScenario::FailuresPastTheBound: return "FailuresPastTheBound";
    case CatalogueScenario::LookupIdUnreadable: return "LookupIdUnreadable";
    case CatalogueScenario::TrashedOnPlatform: return "TrashedOnPlatform";
    case CatalogueScenario::RequeuedDuringSend: return "RequeuedDuringSend";
    case CatalogueScenario::LookupEntriesThatDoNotRead: return "LookupEntriesThatDoNotRead";
    case CatalogueScenario::OrdinaryUserAfterUpgrade: return "OrdinaryUserAfterUpgrade";
    case CatalogueScenario::OwedForGood: return "OwedForGood";
    case CatalogueScenario::HeldRequeue: return "HeldRequeue";
    case CatalogueScenario::Outage: return "Outage";
    case CatalogueScenario::OwedChangedAtItsRetry: return "OwedChangedAtItsRetry";
  }
  return "?";
}

void CatalogueAdapter::FailUploads(const std::string& AProduct, Failure AFailure) {
  std::lock_guard lock(mutex_);
  failures_[AProduct] = AFailure;
}

void CatalogueAdapter::FailLookups(const std::string& AProduct, Failure AFailure) {
  std::lock_guard lock(mutex_);
  lookupFailures_[AProduct] = AFailure;
}

void CatalogueAdapter::ListIdAs(const std::string& AProduct, std::optional<std::string> AId) {
  std::lock_guard lock(mutex_);
  listedIds_[AProduct] = std::move(AId);
}

void CatalogueAdapter::ListOwnId(const std::string& AProduct) {
  std::lock_guard lock(mutex_);
  listedIds_.erase(AProduct);
}

void CatalogueAdapter::RetryAfterIs(std::string AValue) {
  std::lock_guard lock(mutex_);
  retryAfter_ = std::move(AValue);
}

void CatalogueAdapter::WhileUploading(const std::string& AProduct, std::function<void()> AMeanwhile) {
  std::lock_guard lock(mutex_);
  meanwhile_[AProduct] = std::move(AMeanwhile);
}

void CatalogueAdapter::ListEntryAs(const std::string& AProduct, std::optional<std::string> AEntry) {
  std::lock_guard lock(mutex_);
  if (AEntry) listedEntries_[AProduct] = std::move(*AEntry);
  else listedEntries_.erase(AProduct);
}

std::string CatalogueAdapter::ListedEntry(const std::string& AProduct, std::string AOwn) const {
  const auto it = listedEntries_.find(AProduct);
  return it == listedEntries_.end() ? std::move(AOwn) : it->second;
}

void CatalogueAdapter::Trash(const std::string& AProduct, bool ATrashed) {
  std::lock_guard lock(mutex_);
  trashed_[AProduct] = ATrashed;
}

std::optional<std::string> CatalogueAdapter::ListedId(const std::string& AProduct, const std::string& AOwn) const {
  const auto it = listedIds_.find(AProduct);
  return it == listedIds_.end() ? std::optional<std::string>(AOwn) : it->second;
}

bool CatalogueAdapter::Trashed(const std::string& AProduct) const {
  const auto it = trashed_.find(AProduct);
  const bool trashed = it != trashed_.end() && it->second;
  if (trashed) ++trashedWrites_[AProduct];
  return trashed;
}

int CatalogueAdapter::Writes(const std::string& AProduct) const {
  std::lock_guard lock(mutex_);
  const auto uploads = uploads_.find(AProduct);
  const auto trashed = trashedWrites_.find(AProduct);
  return (uploads == uploads_.end() ? 0 : uploads->second) + (trashed == trashedWrites_.end() ? 0 : trashed->second);
}

void CatalogueAdapter::RefusePart(const std::string& AProduct, bool ARefuse) {
  std::lock_guard lock(mutex_);
  partRefused_[AProduct] = ARefuse;
}

void CatalogueAdapter::Hold(const std::string& ASku, Held AHeld) {
  std::lock_guard lock(mutex_);
  held_[ASku] = AHeld;
}

std::map<std::string, int> CatalogueAdapter::Uploads() const {
  std::lock_guard lock(mutex_);
  return uploads_;
}

Held CatalogueAdapter::HeldOf(const std::string& ASku) const {
  const auto it = held_.find(ASku);
  return it == held_.end() ? Held{} : it->second;
}

namespace {

FakeReply HtmlPage() {
  FakeReply reply(200, "<html><head><title>Manutenção</title></head><body>Voltamos logo</body></html>");
  reply.contentType = "text/html";
  return reply;
}

}  // namespace

// Called with mutex_ held by the fake.
FakeReply CatalogueAdapter::UploadReply(const std::string& AProduct, const std::function<FakeReply()>& AApply) {
  ++uploads_[AProduct];
  if (const auto slow = meanwhile_.find(AProduct); slow != meanwhile_.end()) {
    const std::function<void()> meanwhile = std::move(slow->second);
    meanwhile_.erase(slow);
    FakeReply reply = UploadReply(AProduct, AApply);
    --uploads_[AProduct];
    meanwhile();
    return reply;
  }
  const auto it = failures_.find(AProduct);
  switch (it == failures_.end() ? Failure::None : it->second) {
    case Failure::None:
      return AApply();
    case Failure::ServerError:
      return FakeReply(500, R"({"message":"Internal Server Error"})");
    case Failure::TooManyRequests: {
      FakeReply reply(429, R"({"message":"Too Many Requests"})");
      if (!retryAfter_.empty()) reply.headers = {{"Retry-After", retryAfter_}};
      return reply;
    }
    case Failure::Status503InsideOk:
      return FakeReply(200, StatusInsideOk(503));
    case Failure::Status429InsideOk:
      return FakeReply(200, StatusInsideOk(429));
    case Failure::Status401InsideOk:
      return FakeReply(200, StatusInsideOk(401));
    case Failure::Cut: {
      FakeReply reply = AApply();
      reply.body.resize(reply.body.size() / 2);
      return reply;
    }
    case Failure::Unauthorized:
      return FakeReply(401, R"({"message":"Unauthorized"})");
    case Failure::RefusedInsideOk:
      return FakeReply(200, RefusalInsideOk());
    case Failure::Html:
      return HtmlPage();
    case Failure::NoAnswer:
      return FakeReply::Dropped();
  }
  return AApply();
}

// Called with mutex_ held by the fake.
FakeReply CatalogueAdapter::LookupReply(const std::string& AProduct, const std::function<FakeReply()>& AApply) {
  const auto it = lookupFailures_.find(AProduct);
  switch (it == lookupFailures_.end() ? Failure::None : it->second) {
    case Failure::RefusedInsideOk:
      return FakeReply(200, RefusalInsideOk());
    case Failure::Cut: {
      // a 200 whose body was cut half way
      FakeReply reply = AApply();
      reply.status = 200;
      reply.body.resize(reply.body.size() / 2);
      return reply;
    }
    case Failure::Html:
      return HtmlPage();
    case Failure::ServerError:
      return FakeReply(500, R"({"message":"Internal Server Error"})");
    case Failure::TooManyRequests:
      return FakeReply(429, R"({"message":"Too Many Requests"})");
    case Failure::Unauthorized:
      return FakeReply(401, R"({"message":"Unauthorized"})");
    case Failure::NoAnswer:
      return FakeReply::Dropped();
    default:
      return AApply();
  }
}

FakeReply CatalogueAdapter::PartReply(const std::string& AProduct, const std::function<FakeReply()>& AApply) {
  const auto it = partRefused_.find(AProduct);
  if (it != partRefused_.end() && it->second) return FakeReply(500, R"({"message":"Internal Server Error"})");
  return AApply();
}

std::string Text(const json::Object& AObject, std::string_view AName) {
  const json::Value* v = AObject.Find(AName);
  if (!v || v->IsNull()) return {};
  if (v->IsBool()) return v->AsBool() ? "true" : "false";
  if (v->IsString() || v->IsNumber()) return std::string(v->Text());
  return json::Write(*v);
}

double Amount(const json::Object& AObject, std::string_view AName) {
  const std::string text = Text(AObject, AName);
  return text.empty() ? 0 : std::stod(text);
}

std::optional<bool> Flag(const json::Object& AObject, std::string_view AName) {
  const json::Value* v = AObject.Find(AName);
  if (!v || !v->IsBool()) return std::nullopt;
  return v->AsBool();
}

json::Object BodyObject(const RecordedRequest& ARequest) {
  json::Value v;
  return json::TryParse(ARequest.body, v) && v.IsObject() ? std::move(v.AsObject()) : json::Object();
}

std::string ProductOfSku(const std::string& ASku) { return ASku.substr(0, ASku.find('-')); }

std::string SizeOfSku(const std::string& ASku) {
  const auto dash = ASku.find('-');
  return dash == std::string::npos ? std::string() : ASku.substr(dash + 1);
}

std::string PlatformName(const ::testing::TestParamInfo<Platform>& AInfo) { return AInfo.param.name; }

}  // namespace catalogue

using namespace catalogue;
using contractworld::Listed;
using contractworld::LogRow;
using contractworld::SqlText;

namespace {

constexpr std::int16_t kEnvironment = 4;
const TDateTime kNow = EncodeDateTime(2026, 3, 10, 10, 0, 0);
constexpr const char* kProducts[] = {"MEIA01", "BONE01", "CAM001", "DESLIG", "ZERADO", "PROMO1"};

// The catalogue of catalogue_contract.h. A stock row of company 0 is every
// company's, as the ERP's stock procedure gives it.
const char* const kCatalogueContractRows = R"(
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (1, 'VERAO', 1, 'S');
insert into COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) values (2, 'INVERNO', 1, 'S');
insert into INTEGRACAO_CATEG_COLECOES (FILIAL, ENVIRONMENT, COLECAO, PERCE_DESCONTO, REDUTOR_ESTOQUE) values (1, 4, 2, 0, 4);
insert into GRUPO (CODIGO, DESCRICAO, GRUPO) values (5, 'VESTUARIO', 50);
insert into INTEGRACAO_CATEGORIES_GRUPOS values (4, 1, 50, 31);
insert into GRADE (CODIGO, DESCRICAO, GRADE01, GRADE02, GRADE03) values (1, 'PMG', 'P', 'M', 'G');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into TABELA (CODIGO, NOME) values (2, 'PROMOCAO');
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, FILIAL)
  values ('MEIA01', 'MEIA SOQUETE', 'PA', 'PC', 'S', 1, 5, 0, 'N', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, FILIAL)
  values ('BONE01', 'BONE ABA RETA', 'PA', 'PC', 'S', 2, 5, 0, 'N', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, FILIAL)
  values ('CAM001', 'CAMISETA BASICA', 'PA', 'PC', 'S', 1, 5, 1, 'S', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, FILIAL)
  values ('DESLIG', 'CINTO COURO', 'PA', 'PC', 'N', 1, 5, 0, 'N', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, FILIAL)
  values ('ZERADO', 'LENCO SEDA', 'PA', 'PC', 'S', 1, 5, 0, 'N', 1);
insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, PROMOCAO, TAB_PROM,
  FILIAL) values ('PROMO1', 'JAQUETA JEANS', 'PA', 'PC', 'S', 1, 5, 0, 'N', 'SIM', 2, 1);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000011', 'CAM001', 1, 1, 'P');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000012', 'CAM001', 1, 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000013', 'CAM001', 1, 3, 'G');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'MEIA01', 1, 19.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'BONE01', 1, 39.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('3', 'CAM001', 1, 59.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('4', 'DESLIG', 1, 29.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('5', 'ZERADO', 1, 9.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('6', 'PROMO1', 1, 76);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('7', 'PROMO1', 2, 69.9);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'MEIA01', 2, 'S', 2);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'MEIA01', 5, 'S', 50);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'MEIA01', 0, 'S', 52);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'BONE01', 2, 'S', 10);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'BONE01', 5, 'S', 30);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'BONE01', 0, 'S', 40);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01, SALDO_GD02, SALDO_GD03)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM001', 2, 'S', 5, 4, 1, 0);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01, SALDO_GD02, SALDO_GD03)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM001', 5, 'S', 51, 17, 22, 12);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01, SALDO_GD02, SALDO_GD03)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM001', 7, 'S', -2, 0, -2, 0);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE, SALDO_GD01, SALDO_GD02, SALDO_GD03)
  values ('P_POSICAO_ESTOQUE_ECOMM', 'CAM001', 0, 'S', 54, 21, 21, 12);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'DESLIG', 2, 'S', 10);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'DESLIG', 0, 'S', 10);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'PROMO1', 2, 'S', 8);
insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values ('P_POSICAO_ESTOQUE_ECOMM', 'PROMO1', 0, 'S', 8);
)";

// A product of the catalogue enabled for the platform and queued, with what
// the ERP holds of it when the platform has it already.
std::string EnabledAndQueued(const CatalogueAdapter& AAdapter, const std::string& AProduct) {
  return "insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR, VISIBILIDADE, GERENCIA_ESTOQUE) values ('" + AProduct +
         "', 'S', 1, 0);\ninsert into INTEGRACAO_SYNC_PRODUTOS values (1, 4, '" + AProduct +
         "');\ninsert into INTEGRACAO_PRODUTOS_FILA values (1, 4, '" + AProduct + "');\n" + AAdapter.Known(AProduct);
}

// AN products of one lot, LOTE001 ... in the order of their codes.
std::vector<std::string> LotCodes(int AN) {
  std::vector<std::string> codes;
  for (int n = 1; n <= AN; ++n) {
    char code[16];
    std::snprintf(code, sizeof code, "LOTE%03d", n);
    codes.emplace_back(code);
  }
  return codes;
}

// The products each upload since ABefore carried, by name.
std::set<std::string> UploadedSince(const std::map<std::string, int>& ABefore,
                                    const std::map<std::string, int>& ANow) {
  std::set<std::string> uploaded;
  for (const auto& [product, count] : ANow) {
    const auto it = ABefore.find(product);
    if (count > (it == ABefore.end() ? 0 : it->second)) uploaded.insert(product);
  }
  return uploaded;
}

// The records of the service, with the database's clock read as the
// service's: a scenario places an ERP stamp whole seconds before a pass
// (ClockAtDatabase) without waiting for the database's clock to move.
class RecordsOnTheServiceClock : public TIntegrationRecordsDb {
 public:
  std::optional<TChangeHorizon> ChangeHorizon() override {
    auto horizon = TIntegrationRecordsDb::ChangeHorizon();
    if (horizon) horizon->DatabaseNow = Now();
    return horizon;
  }
};

std::string Describe(const Listing& l) {
  return "copies " + std::to_string(l.copies) + ", stock " + std::to_string(l.stock) + ", on sale " +
         (l.onSale ? "yes" : "no") + ", price " + std::to_string(l.price) + ", sale price " +
         std::to_string(l.salePrice);
}

}  // namespace

// The service the scenarios run: its clock, folder, database with the
// catalogue, the records and lookups it installs, and its integration pass.
class CatalogueContractWorld {
 public:
  // On the embedded engine; on a Firebird server when AServer is given.
  explicit CatalogueContractWorld(CatalogueAdapter& AAdapter, const fb::ConnectionParams* AServer = nullptr)
      : adapter_(AAdapter),
        env_(AServer ? std::make_unique<DomainTestEnv>(*AServer, Script())
                     : std::make_unique<DomainTestEnv>(Script(), false)) {
    SetIntegrationRecords(std::make_shared<RecordsOnTheServiceClock>());
    adapter_.Register();
    std::string rows = contractworld::SettingsRows(
        kEnvironment, adapter_.EnviromClass(), "CATALOGO",
        {{"ACTIVE", "1"},          {"SYNC_SALESORDER", "0"},        {"SYNC_INVOICES", "0"},
         {"SYNC_SHIPPING", "0"},   {"SYNC_PRODUCTS", "1"},          {"SYNC_INVENTORY", "1"},
         {"SYNC_PRICESLIST", "1"}, {"TABELA_PRECOS", "1"},          {"SYNC_INVENTORY_STOREID", "2"},
         {"SYNC_STOCK_MIN", "0"},  {"SYNC_TIME_START", "'00:00:00'"}, {"SYNC_TIME_END", "'23:59:59'"},
         {"BASE_URL", SqlText(adapter_.Server().baseUrl())}},
        adapter_.SettingsColumns());
    for (const char* product : kProducts) rows += EnabledAndQueued(adapter_, product);
    rows += adapter_.SettingsRows();
    env_->main().run(rows);
    pass_ = std::make_unique<TDmdIntegrationOrvAdm>(nullptr, TIntegrationPassOptions{logs_.path(), {}, [] { return false; }});
  }
  ~CatalogueContractWorld() {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    pass_.reset();
    if (!ordinaryUser_.empty()) contractworld::DropOrdinaryUser(*env_, ordinaryUser_);
  }

  // A pass a second after whatever came before it, so that a change made
  // now is one the pass finds.
  void Pass() {
    clock_.sleepFor(std::chrono::seconds(1));
    contractworld::RunPass(*pass_);
  }
  void Run(const std::string& sql) const { env_->main().run(sql); }
  long long Count(const std::string& sql) const { return DomainTestEnv::queryInt(env_->main(), sql); }
  void Settings(const std::string& assignments) const {
    Run("update INTEGRACAO_REST set " + assignments + " where FILIAL = 1 and ENVIRONMENT = 4");
  }
  // The product waits to be sent: queued, or, where the platform is sent the
  // products changed, changed since the platform last took it.
  bool Queued(const std::string& product) const { return Waiting(product) > 0; }
  long long QueueLength() const { return Waiting(""); }
  // What the ERP does when a product changes: stamps the change and queues
  // the product again (each statement committed on its own, on one connection).
  void Queue(const std::string& product) const { Queue(std::vector<std::string>{product}); }
  void Queue(const std::vector<std::string>& products) const {
    std::string statements;
    for (const std::string& product : products)
      for (const std::string& sql : QueueStatements(product)) statements += sql + ";\n";
    Run(statements);
  }
  static std::vector<std::string> QueueStatements(const std::string& product) {
    return {"update PRODUTO set EXPORTA = " + SqlText(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", Now())) +
                " where CODIGO = " + SqlText(product),
            "update or insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (1, 4, " +
                SqlText(product) + ") matching (FILIAL, ENVIRONMENT, CODIGO_PRODUTO)"};
  }
  // The waits for a row another transaction held, of every attachment to
  // the database so far.
  long long RecordWaits() const {
    return Count("select R.MON$RECORD_WAITS from MON$DATABASE D inner join MON$RECORD_STATS R on "
                 "(R.MON$STAT_ID = D.MON$STAT_ID)");
  }
  // The service's clock moved on.
  void Wait(std::chrono::seconds AFor) { clock_.sleepFor(AFor); }
  void SetStock(const std::string& product, int company, const std::string& columns) const {
    Run("update FX_POSICAO_ESTOQUE set " + columns + " where PRODUTO = " + SqlText(product) +
        " and FILIAL = " + std::to_string(company));
  }
  std::vector<LogRow> Rows() const { return contractworld::LogRows(env_->main()); }
  // The lines of the day file (Log_yyyy_mm_dd.txt) that name AWhat.
  int DayFileLines(const std::string& AWhat) const {
    std::ifstream in(DayLogFilePath(logs_.path(), Date()));
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(AWhat) != std::string::npos;
    return n;
  }
  // The service's clock a day on.
  void NextDay() { clock_.sleepFor(std::chrono::hours(24)); }
  // The service's clock set to the database's, moved on by AAhead.
  void ClockAtDatabase(std::chrono::seconds AAhead) {
    const std::string now = DomainTestEnv::queryText(
        env_->main(),
        "select extract(year from T) || '-' || extract(month from T) || '-' || extract(day from T) || ' ' || "
        "extract(hour from T) || ':' || extract(minute from T) || ':' || cast(floor(extract(second from T)) as "
        "integer) from (select current_timestamp as T from RDB$DATABASE)");
    int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0;
    ASSERT_EQ(std::sscanf(now.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &h, &n, &sec), 6) << now;
    clock_.set(EncodeDateTime(y, m, d, h, n, sec, 0) + AAhead.count() / 86400.0);
  }
  // A transaction of an ERP screen on a connection of its own: its
  // statements run now, committed at Commit (rolled back if it never is).
  class ErpTransaction {
   public:
    explicit ErpTransaction(const TestDatabase& ADb) : conn_(ADb.connect()), tx_(conn_->begin()) {}
    void Run(const std::string& ASql) { tx_->execute(ASql); }
    void Commit() { tx_->commit(); }

   private:
    std::unique_ptr<fb::Connection> conn_;
    std::unique_ptr<fb::Transaction> tx_;
  };
  std::unique_ptr<ErpTransaction> BeginErpTransaction() const {
    return std::make_unique<ErpTransaction>(env_->main());
  }
  void ClearRows() const { Run("delete from MAGENTO_LOGS"); }
  // New products of the catalogue (no sizes, 9.90, no stock), enabled for
  // the platform and queued.
  void AddProducts(const std::vector<std::string>& ACodes) const {
    std::string rows;
    for (const std::string& code : ACodes)
      rows += "insert into PRODUTO (CODIGO, DESCRICAO, TIPO, UNIDADE, ATIVO, COLECAO, GRUPO, GRADE, ESTOQUE_GRADE, "
              "FILIAL) values ('" + code + "', 'PRODUTO DO LOTE', 'PA', 'PC', 'S', 1, 5, 0, 'N', 1);\n" +
              "insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('" + code + "', '" + code +
              "', 1, 9.9);\n" + adapter_.NewProduct(code) + EnabledAndQueued(adapter_, code);
    Run(rows);
  }
  // From now on the service connects as a database user of its own, as a
  // site with a user per program runs it: neither SYSDBA nor the database's
  // owner, with the grants the README gives it. The user's name.
  std::string ConnectAsOrdinaryUser() { return ordinaryUser_ = contractworld::ConnectAsOrdinaryUser(*env_); }

 private:
  // The products waiting to be sent, of all or of the one product.
  long long Waiting(const std::string& AProduct) const {
    const std::string one = AProduct.empty() ? "" : " and PR.CODIGO = " + SqlText(AProduct);
    if (!adapter_.SendsChanged())
      return Count("select count(*) from INTEGRACAO_PRODUTOS_FILA F inner join PRODUTO PR on (PR.CODIGO = "
                   "F.CODIGO_PRODUTO) where F.FILIAL = 1 and F.ENVIRONMENT = 4" + one);
    // changed to a stamp the platform did not take (ORV_PRODUTOS_ENVIADOS)
    return Count("select count(*) from PRODUTO PR inner join INTEGRACAO_SYNC_PRODUTOS S on (S.PRODUTO = "
                 "PR.CODIGO and S.FILIAL = 1 and S.ENVIRONMENT = 4) where not exists (select 1 from "
                 "ORV_PRODUTOS_ENVIADOS R where R.FILIAL = 1 and R.ENVIRONMENT = 4 and R.PRODUTO = PR.CODIGO and "
                 "R.ALTERADO = coalesce(PR.EXPORTA, PR.CADASTRO, cast('01.01.1900' as timestamp)))" + one);
  }

  // the store script with WooCommerce's price zones
  static std::string Script() {
    return StoreQuotesFixtureScript() + ddl::Script({ddl::kIntegracaoZonas}) + kCatalogueContractRows;
  }

  contractworld::InstalledRecords records_;
  CatalogueAdapter& adapter_;
  FixedClock clock_{kNow};
  TempDir logs_{"cataloguelogs"};
  std::unique_ptr<DomainTestEnv> env_;
  std::unique_ptr<TDmdIntegrationOrvAdm> pass_;
  std::string ordinaryUser_;
};

CatalogueContract::CatalogueContract()
    : world([this] { return std::make_unique<CatalogueContractWorld>(*adapter); }) {}
CatalogueContract::~CatalogueContract() {
  world.reset();
  adapter.reset();
}

void CatalogueContract::SetUp() {
  adapter = GetParam().make();
}

bool CatalogueContract::Lacks(CatalogueScenario AScenario) {
  const auto why = adapter->NotApplicable(AScenario);
  if (!why) {
    (void)*world;  // made before the scenario's first step, as the fixture's own
    return false;
  }
  [&] { GTEST_SKIP() << GetParam().name << " - " << ScenarioName(AScenario) << ": not applicable: " << *why; }();
  return true;
}

namespace {

void ExpectStock(const CatalogueAdapter& adapter, const std::string& product, const std::string& size, double stock) {
  const Listing l = adapter.Shown(product, size);
  SCOPED_TRACE(product + (size.empty() ? "" : " size " + size) + ": " + Describe(l));
  EXPECT_EQ(l.copies, 1);
  EXPECT_DOUBLE_EQ(l.stock, stock);
  EXPECT_EQ(l.onSale, stock > 0);
}

void ExpectNotOnSale(const CatalogueAdapter& adapter, const std::string& product) {
  const Listing l = adapter.Shown(product, "");
  EXPECT_FALSE(l.onSale) << product << ": " << Describe(l);
  EXPECT_LE(l.stock, 0) << product << ": " << Describe(l);
}

// A row's text with its line ends as the client wrote them: the log row
// stores each "\r" as "\r\n".
std::string AsWritten(const LogRow& row) {
  std::string text = row.Text();
  for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) text.erase(at + 1, 1);
  return text;
}

// A success row of a product's part: a PROD or PREC row with status 1 that
// names it.
long long SuccessRowsNaming(const std::vector<LogRow>& rows, const std::string& what) {
  return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 1 && (r.tipo == "PROD" || r.tipo == "PREC") && AsWritten(r).find(what) != std::string::npos;
  });
}

}  // namespace

// ---------------------------------------------------------------------------

// SYNC_INVENTORY_STOREID's stock alone, less the minimum kept back or the
// collection's own reducer, never below 0; every other company's is left out.
TEST_P(CatalogueContract, StockOfTheCompany) {
  if (Lacks(CatalogueScenario::StockOfTheCompany)) return;
  world->Settings("SYNC_STOCK_MIN = 3");
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 0);   // 2 less 3 kept back; the 50 of company 5 left out
  ExpectStock(*adapter, "BONE01", "", 6);   // 10 less its collection's 4 (not the minimum)
  if (adapter->SellsSizes()) {
    ExpectStock(*adapter, "CAM001", "P", 1);  // 4 less 3
    ExpectStock(*adapter, "CAM001", "M", 0);  // 1 less 3; company 7's -2 left out
    ExpectStock(*adapter, "CAM001", "G", 0);
  } else {
    ExpectStock(*adapter, "CAM001", "", 2);  // 5 less 3
  }
}

// Each size is sold from its own stock, in the full upload and with stock
// and prices alone (SYNC_PRODUCTS 0).
TEST_P(CatalogueContract, SizesStock) {
  if (Lacks(CatalogueScenario::SizesStock)) return;
  world->Pass();
  ExpectStock(*adapter, "CAM001", "P", 4);
  ExpectStock(*adapter, "CAM001", "M", 1);
  ExpectStock(*adapter, "CAM001", "G", 0);

  world->Settings("SYNC_PRODUCTS = 0");
  world->SetStock("CAM001", 2, "SALDO_ESTOQUE = 5, SALDO_GD01 = 2, SALDO_GD02 = 0, SALDO_GD03 = 3");
  world->Queue("CAM001");
  world->Pass();
  EXPECT_FALSE(world->Queued("CAM001")) << Listed(world->Rows());
  ExpectStock(*adapter, "CAM001", "P", 2);
  ExpectStock(*adapter, "CAM001", "M", 0);
  ExpectStock(*adapter, "CAM001", "G", 3);
}

// A product switched off in the ERP is not on sale, whatever its stock; with
// stock and prices alone too.
TEST_P(CatalogueContract, SwitchedOff) {
  if (Lacks(CatalogueScenario::SwitchedOff)) return;
  world->Pass();
  ExpectNotOnSale(*adapter, "DESLIG");
  // a platform sent what changed is not sent a switched-off product it never had
  if (adapter->SendsChanged()) EXPECT_EQ(adapter->Shown("DESLIG", "").copies, 0);
  // on sale, then switched off
  ExpectStock(*adapter, "MEIA01", "", 2);
  world->Run("update PRODUTO set ATIVO = 'N' where CODIGO = 'MEIA01'");
  world->Settings("SYNC_PRODUCTS = 0");
  world->Queue("MEIA01");
  world->Pass();
  ExpectNotOnSale(*adapter, "MEIA01");
}

// Nothing in stock is out of stock, never on backorder.
TEST_P(CatalogueContract, NoStock) {
  if (Lacks(CatalogueScenario::NoStock)) return;
  world->Pass();
  ExpectNotOnSale(*adapter, "ZERADO");
  if (adapter->SellsSizes()) ExpectStock(*adapter, "CAM001", "G", 0);
}

// One product's upload refused in a way that may pass: it stays queued and
// goes once the platform takes it; the others go meanwhile.
TEST_P(CatalogueContract, UploadRefused) {
  if (Lacks(CatalogueScenario::UploadRefused)) return;
  struct Case {
    const char* what;
    Failure failure;
  };
  double stock = 2;
  // (a 429 asking to wait holds the whole road: RetryAfterIsHonoured)
  adapter->RetryAfterIs("");
  for (const Case& c : {Case{"500", Failure::ServerError}, Case{"429", Failure::TooManyRequests},
                        Case{"an answer cut short", Failure::Cut}, Case{"401", Failure::Unauthorized}}) {
    SCOPED_TRACE(c.what);
    for (const char* product : kProducts) world->Queue(product);
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(++stock));
    adapter->FailUploads("MEIA01", c.failure);
    world->Pass();
    EXPECT_TRUE(world->Queued("MEIA01"));
    EXPECT_FALSE(world->Queued("CAM001")) << Listed(world->Rows());
    EXPECT_FALSE(world->Queued("BONE01"));
    ExpectStock(*adapter, "BONE01", "", 6);
    adapter->FailUploads("MEIA01", Failure::None);
    world->Pass();
    EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
    ExpectStock(*adapter, "MEIA01", "", stock);
  }
}

// A 429 with Retry-After holds the platform's road for the time it asks, as
// seconds or as an HTTP-date, and never past an hour: no request goes to the
// platform meanwhile, pass after pass; then the product goes, once.
TEST_P(CatalogueContract, RetryAfterIsHonoured) {
  if (Lacks(CatalogueScenario::UploadRefused)) return;
  world->Pass();
  // an HTTP-date AFromNow on from the service's clock
  const auto httpDate = [](std::chrono::seconds AFromNow) {
    const std::time_t at = std::chrono::system_clock::to_time_t(SystemClock().now() + AFromNow);
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(text);
  };
  struct Case {
    const char* what;
    std::string header;
    int seconds;  // the hold from the pass that met the 429
  };
  int stock = 2;
  for (const Case& c : {Case{"seconds", "120", 120}, Case{"an HTTP-date", "", 120},
                        Case{"a day, bounded to an hour", "86400", 3600}}) {
    SCOPED_TRACE(c.what);
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(++stock));
    world->Queue("MEIA01");
    // (the pass comes a second on)
    adapter->RetryAfterIs(c.header.empty() ? httpDate(std::chrono::seconds(c.seconds + 1)) : c.header);
    adapter->FailUploads("MEIA01", Failure::TooManyRequests);
    world->Pass();
    const std::size_t requests = adapter->Server().requests().size();
    adapter->FailUploads("MEIA01", Failure::None);  // it would take it now
    world->Queue("BONE01");  // and another change waits with it
    const int step = c.seconds / 12;
    int elapsed = 0;
    for (; elapsed + step < c.seconds - 5; elapsed += step) {
      world->Wait(std::chrono::seconds(step - 1));
      world->Pass();
    }
    EXPECT_EQ(adapter->Server().requests().size(), requests) << Listed(world->Rows());
    EXPECT_TRUE(world->Queued("MEIA01"));
    world->Wait(std::chrono::seconds(c.seconds - elapsed + 5));
    world->Pass();
    ExpectStock(*adapter, "MEIA01", "", stock);
    EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
    EXPECT_FALSE(world->Queued("BONE01")) << Listed(world->Rows());
  }
}

// One part of a product refused while the rest is taken: the product stays
// queued, no success row names that part, and it goes whole once taken.
TEST_P(CatalogueContract, PartRefused) {
  if (Lacks(CatalogueScenario::PartRefused)) return;
  world->Pass();
  ASSERT_EQ(world->QueueLength(), 0) << Listed(world->Rows());
  world->Run("update PROD_TAB set VALORFMT = 64.9 where PRODUTO = 'CAM001' and TABELA = 1");
  world->SetStock("CAM001", 2, "SALDO_ESTOQUE = 9, SALDO_GD01 = 8");
  world->Queue("CAM001");
  world->ClearRows();
  adapter->RefusePart("CAM001", true);
  world->Pass();
  EXPECT_TRUE(world->Queued("CAM001"));
  const auto rows = world->Rows();
  EXPECT_EQ(SuccessRowsNaming(rows, adapter->RefusedPart("CAM001")), 0) << Listed(rows);
  // the parts taken stay taken
  if (adapter->SellsSizes()) ExpectStock(*adapter, "CAM001", "P", 8);
  else ExpectStock(*adapter, "CAM001", "", 9);

  adapter->RefusePart("CAM001", false);
  world->Pass();
  EXPECT_FALSE(world->Queued("CAM001")) << Listed(world->Rows());
  for (const char* size : adapter->SellsSizes() ? std::vector<const char*>(std::begin(kSizes), std::end(kSizes))
                                                : std::vector<const char*>{""}) {
    const Listing l = adapter->Shown("CAM001", size);
    EXPECT_DOUBLE_EQ(l.price, 64.9) << size << ": " << Describe(l);
  }
}

// A product without sizes goes as one item with its own stock.
TEST_P(CatalogueContract, NoSizes) {
  if (Lacks(CatalogueScenario::NoSizes)) return;
  world->Pass();
  // a look-up saying "not there" before a create is no failure
  const auto rows = world->Rows();
  EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) { return r.status == 0 && r.Names("MEIA01"); }))
      << Listed(rows);
  ExpectStock(*adapter, "MEIA01", "", 2);
  ExpectStock(*adapter, "BONE01", "", 6);
  ExpectStock(*adapter, "PROMO1", "", 8);
  EXPECT_EQ(world->QueueLength(), 0) << Listed(world->Rows());
}

// The promotion's price is what the buyer pays, the table's the list price,
// after the product is sent again (a product the platform has).
TEST_P(CatalogueContract, PromotionKept) {
  if (Lacks(CatalogueScenario::PromotionKept)) return;
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    if (pass == 2) world->Queue("PROMO1");
    world->Pass();
    const Listing l = adapter->Shown("PROMO1", "");
    EXPECT_EQ(l.copies, 1) << Describe(l);
    EXPECT_DOUBLE_EQ(l.price, 76) << Describe(l);
    EXPECT_DOUBLE_EQ(l.salePrice, 69.9) << Describe(l);
  }
}

// A pass sends a bounded number of queued products; the rest go on the next
// passes, so the other settings rows are not held behind a long upload.
TEST_P(CatalogueContract, PassBounded) {
  if (Lacks(CatalogueScenario::PassBounded)) return;
  const int bound = adapter->PassBound().value_or(TOrvFactoryIntegrationBase::kExportProductsPerPass);
  world->AddProducts(LotCodes(bound + 4));
  const long long queued = world->QueueLength();
  world->Pass();
  EXPECT_EQ(world->QueueLength(), queued - bound) << Listed(world->Rows());
  world->Pass();
  EXPECT_EQ(world->QueueLength(), std::max<long long>(0, queued - 2 * bound));
}

// A product hidden from e-commerce (VISIBILIDADE 0) is not on sale, whatever
// its stock: hidden from the start, and hidden once on sale (with stock and
// prices alone too).
TEST_P(CatalogueContract, Hidden) {
  if (Lacks(CatalogueScenario::Hidden)) return;
  world->Run("update PRODUTO_ECOMMERCE set VISIBILIDADE = 0 where PRODUTO = 'BONE01'");
  world->Pass();
  ExpectNotOnSale(*adapter, "BONE01");
  ExpectStock(*adapter, "MEIA01", "", 2);

  world->Run("update PRODUTO_ECOMMERCE set VISIBILIDADE = 0 where PRODUTO = 'MEIA01'");
  world->Settings("SYNC_PRODUCTS = 0");
  world->Queue("MEIA01");
  world->Pass();
  ExpectNotOnSale(*adapter, "MEIA01");
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
}

// What the platform reserved for its own orders and what is on its way to it
// are not the ERP's stock for sale: the buyer meets the ERP's stock alone.
TEST_P(CatalogueContract, IncomingStock) {
  if (Lacks(CatalogueScenario::IncomingStock)) return;
  world->Pass();
  adapter->Hold("ZERADO", Held{0, 5});  // nothing in the ERP, 5 on their way
  adapter->Hold("BONE01", Held{2, 3});  // 6 for sale in the ERP
  world->Queue("ZERADO");
  world->Queue("BONE01");
  world->Pass();
  ExpectNotOnSale(*adapter, "ZERADO");
  ExpectStock(*adapter, "BONE01", "", 6);
}

// A promotion whose end has passed is no promotion while PROMOCAO still says
// 'SIM' (the ERP clears it once a day): the buyer pays the list price; one
// that ends today still holds.
TEST_P(CatalogueContract, PromotionEnded) {
  if (Lacks(CatalogueScenario::PromotionEnded)) return;
  // the platforms and the client read today's date
  auto day = [](TDateTime d) { return SqlText(FormatDateTime("dd.mm.yyyy", d)); };
  world->Run("update PRODUTO set INICIO_PROMOCAO = " + day(Date() - 9) + ", TERMINO_PROMOCAO = " + day(Date() - 1) +
             " where CODIGO = 'PROMO1'");
  world->Pass();
  Listing l = adapter->Shown("PROMO1", "");
  EXPECT_EQ(l.copies, 1) << Describe(l);
  EXPECT_DOUBLE_EQ(l.price, 76) << Describe(l);
  EXPECT_DOUBLE_EQ(l.salePrice, 76) << Describe(l);

  if (adapter->NotApplicable(CatalogueScenario::PromotionKept)) return;  // the platform is sent the list price alone
  world->Run("update PRODUTO set TERMINO_PROMOCAO = " + day(Date()) + " where CODIGO = 'PROMO1'");
  world->Queue("PROMO1");
  world->Pass();
  l = adapter->Shown("PROMO1", "");
  EXPECT_DOUBLE_EQ(l.salePrice, 69.9) << Describe(l);
}

// An upload the platform refuses inside a 200, as its API answers so, is a
// refusal: no success row, a row that names the product and the platform's
// reason, the platform unchanged; the product goes once the platform takes it.
TEST_P(CatalogueContract, RefusedInsideOk) {
  if (Lacks(CatalogueScenario::RefusedInsideOk)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 7");
  world->Queue("MEIA01");
  world->ClearRows();
  adapter->FailUploads("MEIA01", Failure::RefusedInsideOk);
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(SuccessRowsNaming(rows, "MEIA01"), 0) << Listed(rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.status == 0 && r.Names("MEIA01") && r.Names(kRefusalReason);
  })) << Listed(rows);
  ExpectStock(*adapter, "MEIA01", "", 2);
  // refused again: the same failure, no second row
  world->Queue("MEIA01");
  world->ClearRows();
  world->Pass();
  const auto again = world->Rows();
  EXPECT_FALSE(std::any_of(again.begin(), again.end(), [](const LogRow& r) { return r.status == 0 && r.Names("MEIA01"); }))
      << Listed(again);

  adapter->FailUploads("MEIA01", Failure::None);
  world->Queue("MEIA01");
  world->Pass();
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 7);
}

// A create the platform kept whose answer was lost is not made again: the
// next pass finds the product by its code; one product on the platform.
TEST_P(CatalogueContract, AnswerLostAfterCreate) {
  if (Lacks(CatalogueScenario::AnswerLostAfterCreate)) return;
  adapter->FailUploads("MEIA01", Failure::Cut);
  world->Pass();
  EXPECT_TRUE(world->Queued("MEIA01"));
  EXPECT_EQ(SuccessRowsNaming(world->Rows(), "MEIA01"), 0) << Listed(world->Rows());
  adapter->FailUploads("MEIA01", Failure::None);
  world->Pass();
  world->Pass();
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 2);
}

// With no price table linked for the platform, no product goes with a price
// it does not have: nothing is sent, no success row, a row names the product
// and the missing link, and the product goes once the link is made.
TEST_P(CatalogueContract, PriceNotLinked) {
  if (Lacks(CatalogueScenario::PriceNotLinked)) return;
  world->Run(adapter->UnlinkPrices());
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(SuccessRowsNaming(rows, "MEIA01"), 0) << Listed(rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 0 && r.Names("MEIA01") && r.Names(adapter->PriceLink());
  })) << Listed(rows);
  EXPECT_TRUE(world->Queued("MEIA01"));
  EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 0) << Describe(adapter->Shown("MEIA01", ""));

  world->Run(adapter->LinkPrices());
  world->Pass();
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  const Listing l = adapter->Shown("MEIA01", "");
  EXPECT_DOUBLE_EQ(l.price, 19.9) << Describe(l);
}

// Every failure row of an upload names the ERP product's code, whatever
// resource the request went to.
TEST_P(CatalogueContract, FailureNamesProduct) {
  if (Lacks(CatalogueScenario::FailureNamesProduct)) return;
  world->Pass();
  struct Case {
    const char* what;
    Failure failure;
  };
  std::vector<Case> cases{{"500", Failure::ServerError}, {"an answer cut short", Failure::Cut},
                          {"401", Failure::Unauthorized}};
  if (!adapter->NotApplicable(CatalogueScenario::RefusedInsideOk))
    cases.push_back({"a refusal inside a 200", Failure::RefusedInsideOk});
  double stock = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(++stock));
    world->Queue("MEIA01");
    world->ClearRows();
    adapter->FailUploads("MEIA01", c.failure);
    world->Pass();
    const auto rows = world->Rows();
    const auto failures = std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.status == 0; });
    EXPECT_GT(failures, 0) << Listed(rows);
    for (const LogRow& r : rows)
      if (r.status == 0) EXPECT_TRUE(r.Names("MEIA01")) << r.Text();
    // taken again, so that the next failure is a first one
    adapter->FailUploads("MEIA01", Failure::None);
    world->Queue("MEIA01");
    world->Pass();
    EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  }
}

namespace {

// An ERP screen changes MEIA01 (stock and PRODUTO.EXPORTA in one long
// transaction, the product queued in it), stamped two seconds before a pass
// that runs while the screen is still open, and saves after it: the next
// pass sends the change.
void ExpectChangeSavedAfterAPassSent(CatalogueContractWorld& world, CatalogueAdapter& adapter) {
  world.Pass();
  ExpectStock(adapter, "MEIA01", "", 2);
  // the service's clock as the database's (the ERP stamps with the database's), two seconds on: the
  // screen's change falls in a whole second before the pass's
  world.ClockAtDatabase(std::chrono::seconds(2));
  auto screen = world.BeginErpTransaction();
  screen->Run("update FX_POSICAO_ESTOQUE set SALDO_ESTOQUE = 77 where PRODUTO = 'MEIA01' and FILIAL = 2");
  screen->Run("update PRODUTO set EXPORTA = current_timestamp where CODIGO = 'MEIA01'");
  screen->Run("update or insert into INTEGRACAO_PRODUTOS_FILA (FILIAL, ENVIRONMENT, CODIGO_PRODUTO) values (1, 4, "
              "'MEIA01') matching (FILIAL, ENVIRONMENT, CODIGO_PRODUTO)");
  world.Pass();  // 2 s after the screen stamped its change, while it is still open
  screen->Commit();
  world.Pass();
  ExpectStock(adapter, "MEIA01", "", 77);
  EXPECT_FALSE(world.Queued("MEIA01")) << Listed(world.Rows());
}

}  // namespace

// A change an ERP screen stamped before a pass began and committed after the
// pass read is sent by the next pass: the stamp the pass keeps never passes
// a change not yet committed (the start of the screen's transaction, read
// from the database's monitoring tables).
TEST_P(CatalogueContract, ChangedDuringPass) {
  if (Lacks(CatalogueScenario::ChangedDuringPass)) return;
  ExpectChangeSavedAfterAPassSent(*world, *adapter);
}

// The ERP changes the stock of a product and queues it again while the
// platform is taking that product's update (it answers slowly): the later
// value reaches the platform on the next pass, the re-queue staying until
// then.
TEST_P(CatalogueContract, RequeuedDuringSend) {
  if (Lacks(CatalogueScenario::RequeuedDuringSend)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  adapter->WhileUploading("MEIA01", [&] {
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 40");
    world->Queue("MEIA01");
  });
  world->Pass();
  EXPECT_TRUE(world->Queued("MEIA01")) << Listed(world->Rows());
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 40);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
}

// An ERP screen re-queues a product while its upload is on its way and
// keeps its transaction open past the pass: the pass takes the queue's row
// without waiting for the screen (the entry stays for the next pass either
// way), and the screen's change goes once it is saved.
TEST_P(CatalogueContract, AHeldRequeueIsNotWaitedFor) {
  if (Lacks(CatalogueScenario::HeldRequeue)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  std::unique_ptr<CatalogueContractWorld::ErpTransaction> screen;
  adapter->WhileUploading("MEIA01", [&] {
    screen = world->BeginErpTransaction();
    screen->Run("update FX_POSICAO_ESTOQUE set SALDO_ESTOQUE = 40 where PRODUTO = 'MEIA01' and FILIAL = 2");
    for (const std::string& sql : CatalogueContractWorld::QueueStatements("MEIA01")) screen->Run(sql);
  });
  const long long waits = world->RecordWaits();
  world->Pass();
  EXPECT_EQ(world->RecordWaits(), waits) << "the pass waited for the row the screen holds";
  ASSERT_TRUE(screen);
  // three minutes of passes while the screen holds it: the change sent is not
  // sent again (a platform sent the products changed: its record says so;
  // it reads the screen's stamp against the database's clock, which the
  // test's clock does not follow for minutes, so it is left one pass)
  const int writes = adapter->Writes("MEIA01");
  for (int pass = 0; pass < (adapter->SendsChanged() ? 0 : 6); ++pass) {
    world->Wait(std::chrono::seconds(29));
    world->Pass();
  }
  EXPECT_EQ(adapter->Writes("MEIA01"), writes) << Listed(world->Rows());
  EXPECT_EQ(world->RecordWaits(), waits);
  ExpectStock(*adapter, "MEIA01", "", 5);
  screen->Commit();
  EXPECT_TRUE(world->Queued("MEIA01")) << Listed(world->Rows());
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 40);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  const int sent = adapter->Writes("MEIA01");
  world->Pass();
  EXPECT_EQ(adapter->Writes("MEIA01"), sent);
}

namespace {

// New products whose look-ups fail (each with its failure): nothing is
// created, no success row, a row naming each, and they stay queued, the
// failure repeated writing no second row; once the look-ups answer, each is
// made once.
struct LookupCase {
  const char* product;
  Failure failure;
  double stock;
};

void ExpectLookupFailuresHold(CatalogueContractWorld& world, CatalogueAdapter& adapter,
                              const std::vector<LookupCase>& cases) {
  auto failureRow = [](const std::vector<LogRow>& rows, const char* product) {
    return std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) { return r.status == 0 && r.Names(product); });
  };
  for (const LookupCase& c : cases) adapter.FailLookups(c.product, c.failure);
  world.ClearRows();
  world.Pass();
  const auto rows = world.Rows();
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(adapter.Shown(c.product, "").copies, 0) << Listed(rows);
    EXPECT_EQ(SuccessRowsNaming(rows, c.product), 0) << Listed(rows);
    EXPECT_TRUE(failureRow(rows, c.product)) << Listed(rows);
    EXPECT_TRUE(world.Queued(c.product));
  }
  world.ClearRows();
  world.Pass();
  const auto again = world.Rows();
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.product);
    EXPECT_EQ(adapter.Shown(c.product, "").copies, 0);
    EXPECT_FALSE(failureRow(again, c.product)) << Listed(again);
  }

  for (const LookupCase& c : cases) adapter.FailLookups(c.product, Failure::None);
  world.Pass();
  world.Pass();
  for (const LookupCase& c : cases) {
    EXPECT_FALSE(world.Queued(c.product)) << Listed(world.Rows());
    ExpectStock(adapter, c.product, "", c.stock);
  }
}

}  // namespace

// A look-up the platform refuses inside a 200, as its API answers a refusal,
// is no "not there".
TEST_P(CatalogueContract, LookupRefusedInsideOk) {
  if (Lacks(CatalogueScenario::LookupRefusedInsideOk) || Lacks(CatalogueScenario::RefusedInsideOk)) return;
  ExpectLookupFailuresHold(*world, *adapter, {{"MEIA01", Failure::RefusedInsideOk, 2}});
}

// A look-up answered with a 200 cut half way, with an HTML page, or with a
// failing status (500, 401) is no "not there".
TEST_P(CatalogueContract, LookupUnreadable) {
  if (Lacks(CatalogueScenario::LookupUnreadable)) return;
  ExpectLookupFailuresHold(*world, *adapter,
                           {{"MEIA01", Failure::Cut, 2},
                            {"BONE01", Failure::Html, 6},
                            {"PROMO1", Failure::ServerError, 8},
                            {"ZERADO", Failure::Unauthorized, 0}});
}

// A look-up listing the product (which the platform holds once) with an id
// that does not read is no "not there": nothing is made, a row names the
// product and it stays queued, the failure repeated writing no second row;
// once the id reads, the product goes to the one the platform holds. A
// platform that keys products by our code writes it by the code meanwhile.
TEST_P(CatalogueContract, LookupIdUnreadable) {
  if (Lacks(CatalogueScenario::LookupIdUnreadable)) return;
  struct Case {
    const char* product;
    const char* what;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases{{"MEIA01", "text", R"("abc")"},
                                {"BONE01", "a decimal", "501.0"},
                                {"ZERADO", "zero", "0"},
                                {"PROMO1", "a negative", "-1"},
                                {"DESLIG", "missing", std::nullopt}};
  for (const Case& c : cases) {
    adapter->MadeThere(c.product);
    adapter->ListIdAs(c.product, c.id);
  }
  auto failureRow = [](const std::vector<LogRow>& rows, const char* product) {
    return std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) { return r.status == 0 && r.Names(product); });
  };
  for (int pass = 1; pass <= 2; ++pass) {
    world->ClearRows();
    world->Pass();
    const auto rows = world->Rows();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", pass " + std::to_string(pass));
      EXPECT_EQ(adapter->Shown(c.product, "").copies, 1) << Listed(rows);
      if (!adapter->LinksProducts()) continue;
      EXPECT_EQ(SuccessRowsNaming(rows, c.product), 0) << Listed(rows);
      EXPECT_EQ(failureRow(rows, c.product), pass == 1) << Listed(rows);
      EXPECT_TRUE(world->Queued(c.product));
      // the row alone could come from a write to an id misread: no link is made of it
      EXPECT_EQ(world->Count("select count(*) from INTEGRACAO_PRODUTOS where ENVIROMENT = 4 and SKU = " +
                             SqlText(c.product)), 0);
    }
  }

  for (const Case& c : cases) adapter->ListOwnId(c.product);
  world->Pass();
  world->Pass();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(adapter->Shown(c.product, "").copies, 1);
    EXPECT_FALSE(world->Queued(c.product)) << Listed(world->Rows());
  }
  ExpectStock(*adapter, "MEIA01", "", 2);
}

// A look-up listing the product (which the platform holds once) with an
// entry that does not read (not an object, no id, an entry out of the
// platform's own shape) is no "not there": nothing is made, no link is
// saved, no success row, and the product stays owed; listed as its own
// again, it goes to the one the platform holds.
TEST_P(CatalogueContract, LookupEntriesThatDoNotRead) {
  if (Lacks(CatalogueScenario::LookupEntriesThatDoNotRead)) return;
  std::vector<std::string> entries{"501", R"("MEIA01")", "null", "[]", "{}", "true"};
  for (std::string& e : adapter->EntriesThatDoNotRead()) entries.push_back(std::move(e));
  adapter->MadeThere("MEIA01");
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    adapter->ListEntryAs("MEIA01", entry);
    world->ClearRows();
    world->Pass();
    const auto rows = world->Rows();
    EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 1) << Listed(rows);
    EXPECT_EQ(SuccessRowsNaming(rows, "MEIA01"), 0) << Listed(rows);
    EXPECT_EQ(world->Count("select count(*) from INTEGRACAO_PRODUTOS where ENVIROMENT = 4 and SKU = 'MEIA01'"), 0);
    EXPECT_TRUE(world->Queued("MEIA01"));
  }
  adapter->ListEntryAs("MEIA01", std::nullopt);
  // where the pass selects by stamp, a product past its tries is owed for good: tried again an hour on
  if (adapter->SendsChanged()) world->NextDay();
  world->Pass();
  world->Pass();
  EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 1);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 2);
}

// A product the platform keeps in its trash (its search lists it, its
// writes are answered 404) is one failure with one row, not a loop: it stays
// owed, its link is kept (not dropped and made again pass after pass), it is
// never made again, and each pass sends it a few requests at most; another
// product changed meanwhile goes once; restored there, it goes.
TEST_P(CatalogueContract, TrashedOnPlatform) {
  if (Lacks(CatalogueScenario::TrashedOnPlatform)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  // what a pass asks with nothing to send
  std::size_t before = adapter->Server().requests().size();
  world->Pass();
  const std::size_t idle = adapter->Server().requests().size() - before;

  adapter->Trash("MEIA01", true);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  for (int pass = 1; pass <= 4; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    world->ClearRows();
    before = adapter->Server().requests().size();
    world->Pass();
    const std::size_t sent = adapter->Server().requests().size() - before;
    const auto rows = world->Rows();
    const auto failures =
        std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.status == 0 && r.Names("MEIA01"); });
    if (pass == 1) EXPECT_GT(failures, 0) << Listed(rows);
    else EXPECT_EQ(failures, 0) << Listed(rows);
    // a 404 may pass: the row says what the platform answered, and the trash as what it may be
    for (const LogRow& r : rows)
      if (r.Names("lixeira")) EXPECT_TRUE(r.Names("pode estar na lixeira")) << r.Text();
    EXPECT_LE(sent, idle + 4);
    EXPECT_TRUE(world->Queued("MEIA01")) << Listed(rows);
    EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 1);
    if (adapter->LinksProducts())
      EXPECT_EQ(world->Count("select count(*) from INTEGRACAO_PRODUTOS where ENVIROMENT = 4 and SKU = 'MEIA01'"), 1);
  }

  // while it stays owed (where the pass selects by stamp, the stamp stays at its change), a product
  // changed after it goes once, and is not sent again pass after pass
  world->SetStock("BONE01", 2, "SALDO_ESTOQUE = 12");
  world->Queue("BONE01");
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE("BONE01, pass " + std::to_string(pass));
    const int before = adapter->Uploads()["BONE01"];
    world->Pass();
    const int uploads = adapter->Uploads()["BONE01"] - before;
    if (pass == 1) EXPECT_GT(uploads, 0) << Listed(world->Rows());
    else EXPECT_EQ(uploads, 0) << Listed(world->Rows());
  }
  ExpectStock(*adapter, "BONE01", "", 8);
  EXPECT_FALSE(world->Queued("BONE01")) << Listed(world->Rows());
  EXPECT_TRUE(world->Queued("MEIA01"));

  adapter->Trash("MEIA01", false);
  // where the pass selects by stamp, a product past its tries is owed for good: tried again an hour on
  if (adapter->SendsChanged()) world->NextDay();
  world->Pass();
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 5);
}

// One product the platform never takes (left in its trash) while 200 others
// change, eight a pass: every change goes; where the pass selects by stamp,
// the product leaves the sweep after its tries (one row says so, once), the
// stamp moves past it and the products the selection reaches stay bounded,
// and it is tried again an hour on (where a queue holds it, it stays
// queued); restored on the platform, it goes.
TEST_P(CatalogueContract, OwedForGood) {
  if (Lacks(CatalogueScenario::OwedForGood)) return;
  const std::vector<std::string> lot = LotCodes(200);
  world->AddProducts(lot);
  for (int pass = 0; pass < 40 && world->QueueLength() > 0; ++pass) world->Pass();
  ASSERT_EQ(world->QueueLength(), 0) << Listed(world->Rows());

  adapter->Trash("MEIA01", true);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  const auto before = adapter->Uploads();
  // the products from the pass's stamp on: what its selection reaches
  const std::string reached =
      "select count(*) from PRODUTO PR inner join ORV_PRODUTOS_PASSAGEM P on (P.FILIAL = 1 and P.ENVIRONMENT = 4) "
      "where coalesce(PR.EXPORTA, PR.CADASTRO, cast('01.01.1900' as timestamp)) >= P.DESDE";
  long long lastReached = 0;
  int lateUploads = 0;
  for (int pass = 0; pass < 25; ++pass) {
    world->Queue(std::vector<std::string>(lot.begin() + pass * 8, lot.begin() + pass * 8 + 8));
    const int owedBefore = adapter->Uploads()["MEIA01"];
    world->Pass();
    if (pass >= 10) lateUploads += adapter->Uploads()["MEIA01"] - owedBefore;
    if (adapter->SendsChanged()) lastReached = world->Count(reached);
  }
  const auto rows = world->Rows();
  std::set<std::string> changed(lot.begin(), lot.end());
  changed.insert("MEIA01");
  std::set<std::string> uploaded = UploadedSince(before, adapter->Uploads());
  uploaded.insert("MEIA01");
  EXPECT_EQ(uploaded, changed) << Listed(rows);
  EXPECT_TRUE(world->Queued("MEIA01"));
  EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 1);
  if (adapter->SendsChanged()) {
    // the stamp moved past it: the selection reaches the last passes' changes, not all 200
    EXPECT_LE(lastReached, 40) << Listed(rows);
    EXPECT_EQ(lateUploads, 0) << Listed(rows);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [](const LogRow& r) { return r.Names("MEIA01") && r.Names("ORV_PRODUTOS_DEVIDOS"); }),
              1)
        << Listed(rows);
    // an hour on it is tried again
    adapter->Trash("MEIA01", false);
    world->NextDay();
    world->Pass();
  } else {
    adapter->Trash("MEIA01", false);
    world->Pass();
  }
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 5);
}

// The platform down four minutes, a pass every ten seconds, while the
// product changes twice: each of its requests answered 500, 429, cut short,
// with a maintenance page in a 200, or not at all. None of that is an answer
// about the product: it is sent again as any failure is, never set aside
// for the hour of a product the platform keeps refusing, and its last stock
// is on the platform within a few passes of the end.
TEST_P(CatalogueContract, AnOutageSetsNoProductAside) {
  if (Lacks(CatalogueScenario::Outage)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  world->ClearRows();
  const Failure outage[] = {Failure::ServerError, Failure::TooManyRequests, Failure::Cut, Failure::Html,
                            Failure::NoAnswer};
  const std::map<int, int> stockAtPass = {{3, 40}, {15, 80}};
  for (int pass = 0; pass < 24; ++pass) {
    const Failure failure = outage[pass % std::size(outage)];
    adapter->FailUploads("MEIA01", failure);
    adapter->FailLookups("MEIA01", failure);
    if (const auto stock = stockAtPass.find(pass); stock != stockAtPass.end()) {
      world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(stock->second));
      world->Queue("MEIA01");
    }
    world->Wait(std::chrono::seconds(9));
    world->Pass();
  }
  adapter->FailUploads("MEIA01", Failure::None);
  adapter->FailLookups("MEIA01", Failure::None);
  for (int pass = 0; pass < 3 && (adapter->Shown("MEIA01", "").stock != 80 || world->Queued("MEIA01")); ++pass) {
    world->Wait(std::chrono::seconds(9));
    world->Pass();
  }
  const auto rows = world->Rows();
  ExpectStock(*adapter, "MEIA01", "", 80);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(rows);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("ORV_PRODUTOS_DEVIDOS"); }),
            0)
      << Listed(rows);
}

// The platform down, rate-limited or refusing the key, told inside a 200 as
// its API reports a status there: judged as the same status on the wire, the
// road's. Four minutes of it, a pass every ten seconds, set nothing aside:
// the product stays owed and goes with its last values at the first pass
// after.
TEST_P(CatalogueContract, AnOutageInsideA200IsTheRoad) {
  if (Lacks(CatalogueScenario::Outage)) return;
  if (adapter->StatusInsideOk(503).empty())
    GTEST_SKIP() << GetParam().name << ": its API reports no HTTP status inside an answer";
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  int stock = 2;
  for (const Failure failure : {Failure::Status503InsideOk, Failure::Status429InsideOk, Failure::Status401InsideOk}) {
    SCOPED_TRACE(adapter->StatusInsideOk(failure == Failure::Status503InsideOk   ? 503
                                         : failure == Failure::Status429InsideOk ? 429
                                                                                 : 401));
    world->ClearRows();
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(stock += 10));
    world->Queue("MEIA01");
    adapter->FailUploads("MEIA01", failure);
    for (int pass = 0; pass < 24; ++pass) {
      world->Wait(std::chrono::seconds(9));
      world->Pass();
    }
    EXPECT_TRUE(world->Queued("MEIA01")) << Listed(world->Rows());
    adapter->FailUploads("MEIA01", Failure::None);
    world->Wait(std::chrono::seconds(9));
    world->Pass();
    const auto rows = world->Rows();
    ExpectStock(*adapter, "MEIA01", "", stock);
    EXPECT_FALSE(world->Queued("MEIA01")) << Listed(rows);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("ORV_PRODUTOS_DEVIDOS"); }),
              0)
        << Listed(rows);
  }
}

// Nothing listening at the platform's address (every connection refused),
// pass after pass, is the road's: it never counts toward setting the product
// aside, and the product goes once the platform answers.
TEST_P(CatalogueContract, ARefusedConnectionIsNeverTheProducts) {
  if (Lacks(CatalogueScenario::Outage)) return;
  world->Pass();
  RefusedTcpPort refused;
  std::string url = adapter->Server().baseUrl();
  const std::string port = ":" + std::to_string(adapter->Server().port());
  url.replace(url.find(port), port.size(), ":" + std::to_string(refused.port()));
  world->Settings("BASE_URL = " + SqlText(url));
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 7");
  world->Queue("MEIA01");
  for (int pass = 0; pass < 2 * TChangedProductsPass::kTriesBeforeOwed; ++pass) {
    world->Wait(std::chrono::seconds(9));
    world->Pass();
  }
  auto rows = world->Rows();
  EXPECT_TRUE(world->Queued("MEIA01")) << Listed(rows);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("ORV_PRODUTOS_DEVIDOS"); }),
            0)
      << Listed(rows);
  world->Settings("BASE_URL = " + SqlText(adapter->Server().baseUrl()));
  world->Pass();
  rows = world->Rows();
  ExpectStock(*adapter, "MEIA01", "", 7);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(rows);
}

// A product owed for good (in the platform's trash through its tries)
// changes again by the time its hourly retry falls due: that pass sends it
// once, as any change. Taken, it is done; still refused, it goes again on
// the next passes with the tries of a new change, and is set aside again,
// with its row, only after them.
TEST_P(CatalogueContract, AnOwedProductChangedAtItsRetryIsTriedAsAnyChange) {
  if (Lacks(CatalogueScenario::OwedChangedAtItsRetry)) return;
  world->Pass();
  adapter->Trash("MEIA01", true);
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  const int tries = TChangedProductsPass::kTriesBeforeOwed;
  // the writes of one try (a product sent in parts writes each)
  int writes = adapter->Writes("MEIA01");
  world->Pass();
  const int perTry = adapter->Writes("MEIA01") - writes;
  ASSERT_GT(perTry, 0);
  for (int pass = 1; pass <= tries; ++pass) world->Pass();
  auto setAside = [&] {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(),
                         [](const LogRow& r) { return r.Names("MEIA01") && r.Names("ORV_PRODUTOS_DEVIDOS"); });
  };
  if (adapter->SendsChanged()) ASSERT_EQ(setAside(), 1) << Listed(world->Rows());

  struct Case {
    const char* what;
    bool restored;
    int stock;
  };
  for (const Case& c : {Case{"still in the trash", false, 7}, Case{"restored on the platform", true, 9}}) {
    SCOPED_TRACE(c.what);
    const auto rowsBefore = setAside();
    adapter->Trash("MEIA01", !c.restored);
    world->Wait(std::chrono::hours(1));  // its retry falls due
    world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = " + std::to_string(c.stock));
    world->Queue("MEIA01");
    writes = adapter->Writes("MEIA01");
    world->Pass();
    // taken, its parts are written, which one refused may not reach
    if (!c.restored) EXPECT_EQ(adapter->Writes("MEIA01") - writes, perTry) << Listed(world->Rows());
    if (c.restored) {
      ExpectStock(*adapter, "MEIA01", "", c.stock);
      EXPECT_FALSE(world->Queued("MEIA01")) << Listed(world->Rows());
      writes = adapter->Writes("MEIA01");
      world->Pass();
      EXPECT_EQ(adapter->Writes("MEIA01"), writes) << Listed(world->Rows());
      continue;
    }
    // the next passes try it as any change not taken, once each
    for (int pass = 1; pass < tries; ++pass) {
      writes = adapter->Writes("MEIA01");
      world->Pass();
      EXPECT_EQ(adapter->Writes("MEIA01") - writes, perTry) << "pass " << pass << Listed(world->Rows());
    }
    if (adapter->SendsChanged()) EXPECT_EQ(setAside(), rowsBefore + 1) << Listed(world->Rows());
  }
}

// A product deleted on the platform while the ERP keeps its link is made
// again once, on the next passes, with a row saying so.
TEST_P(CatalogueContract, GoneFromPlatform) {
  if (Lacks(CatalogueScenario::GoneFromPlatform)) return;
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 2);
  adapter->Forget("MEIA01");
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  world->ClearRows();
  world->Pass();
  world->Pass();
  const auto rows = world->Rows();
  ExpectStock(*adapter, "MEIA01", "", 5);
  EXPECT_FALSE(world->Queued("MEIA01")) << Listed(rows);
  if (adapter->LinksProducts()) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) { return r.status == 0 && r.Names("MEIA01"); }))
        << Listed(rows);
  }
  // made once: sent again, it is changed, not made
  world->Queue("MEIA01");
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 5);
}

// Two products of one code on the platform before the ERP sends it: a row
// names both.
TEST_P(CatalogueContract, TwoWithOneCode) {
  if (Lacks(CatalogueScenario::TwoWithOneCode)) return;
  const auto ids = adapter->HoldTwice("MEIA01");
  ASSERT_EQ(ids.size(), 2u);
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 0 && r.Names("MEIA01") && r.Names(ids[0]) && r.Names(ids[1]);
  })) << Listed(rows);
}

// A product without a collection, which the catalogue's query leaves out, is
// not sent and says so: a row names it and PRODUTO.COLECAO (and, where the
// platform needs a brand, one without a brand the same way).
TEST_P(CatalogueContract, NoCollection) {
  if (Lacks(CatalogueScenario::NoCollection)) return;
  // where the platform needs a brand: a product without one waits the same way
  const std::string noBrand = adapter->UnlinkBrand("BONE01");
  if (!noBrand.empty()) {
    world->Run(noBrand);
    world->Queue("BONE01");
  }
  world->Run("update PRODUTO set COLECAO = null where CODIGO = 'MEIA01'");
  world->Queue("MEIA01");
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(adapter->Shown("MEIA01", "").copies, 0) << Listed(rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.status == 0 && r.Names("MEIA01") && r.Names("PRODUTO.COLECAO");
  })) << Listed(rows);
  if (noBrand.empty()) return;
  EXPECT_EQ(adapter->Shown("BONE01", "").copies, 0) << Listed(rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.status == 0 && r.Names("BONE01") && r.Names("PRODUTO_ECOMMERCE.MARCA_ID");
  })) << Listed(rows);
}

// A promotion that starts tomorrow: the buyer pays the list price today and
// the promotion's from tomorrow, with nothing changed in the ERP meanwhile;
// and the list price again the day after it ends.
TEST_P(CatalogueContract, PromotionStartsTomorrow) {
  if (Lacks(CatalogueScenario::PromotionStartsTomorrow)) return;
  if (adapter->NotApplicable(CatalogueScenario::PromotionKept)) return;  // the platform is sent the list price alone
  auto day = [](TDateTime d) { return SqlText(FormatDateTime("dd.mm.yyyy", d)); };
  world->Run("update PRODUTO set INICIO_PROMOCAO = " + day(Date() + 1) + ", TERMINO_PROMOCAO = " + day(Date() + 1) +
             " where CODIGO = 'PROMO1'");
  world->Pass();
  Listing l = adapter->Shown("PROMO1", "");
  EXPECT_DOUBLE_EQ(l.salePrice, 76) << Describe(l);
  world->NextDay();
  world->Pass();
  l = adapter->Shown("PROMO1", "");
  EXPECT_DOUBLE_EQ(l.salePrice, 69.9) << Describe(l) << Listed(world->Rows());
  world->NextDay();
  world->Pass();
  l = adapter->Shown("PROMO1", "");
  EXPECT_DOUBLE_EQ(l.salePrice, 76) << Describe(l) << Listed(world->Rows());
}

// A bounded pass while an ERP screen holds the row of one of the products
// past the bound (a transaction of another attachment) loses none of them:
// the pass writes no product row to keep its place, so nothing waits on the
// held row; every product reaches the platform, and the screen's change once
// it is saved.
TEST_P(CatalogueContract, LeftOverHeld) {
  if (Lacks(CatalogueScenario::LeftOverHeld)) return;
  const int bound = adapter->PassBound().value_or(TOrvFactoryIntegrationBase::kExportProductsPerPass);
  world->Pass();
  const std::vector<std::string> lot = LotCodes(bound + 5);
  world->AddProducts(lot);
  for (const std::string& code : lot) world->Queue(code);  // changed at once
  // the one the screen opens changed last: past the bound in any order the pass may take
  const std::string held = lot.back();
  world->Run("update PRODUTO set EXPORTA = EXPORTA + 0.00001 where CODIGO = '" + held + "'");
  auto screen = world->BeginErpTransaction();
  screen->Run("update PRODUTO set DESCRICAO = 'EM EDICAO' where CODIGO = '" + held + "'");
  world->Pass();
  world->Pass();
  for (const std::string& code : lot) EXPECT_EQ(adapter->Shown(code, "").copies, 1) << code << Listed(world->Rows());

  // the screen saves 7 in stock, and the ERP queues the product
  for (const char* company : {"2", "0"})
    screen->Run("insert into FX_POSICAO_ESTOQUE (PROCEDIMENTO, PRODUTO, FILIAL, TIPO, SALDO_ESTOQUE) values "
                "('P_POSICAO_ESTOQUE_ECOMM', '" + held + "', " + company + ", 'S', 7)");
  screen->Commit();
  world->Queue(held);
  world->Pass();
  ExpectStock(*adapter, held, "", 7);
  EXPECT_EQ(world->QueueLength(), 0) << Listed(world->Rows());
}

// A read-write transaction kept open across passes (an isql session with a
// pending update of another table, a screen that commits retaining) while
// more products than one pass sends change: every change goes within
// bound-sized steps, each product once, and nothing unchanged goes again.
TEST_P(CatalogueContract, OpenTransactionAcrossPasses) {
  if (Lacks(CatalogueScenario::OpenTransactionAcrossPasses)) return;
  const int bound = adapter->PassBound().value_or(TOrvFactoryIntegrationBase::kExportProductsPerPass);
  world->Pass();
  auto session = world->BeginErpTransaction();
  session->Run("update TABELA set NOME = 'VAREJO' where CODIGO = 1");
  // our clock at the database's once the session began: the changes below are stamped after its start
  world->ClockAtDatabase(std::chrono::seconds(0));
  const std::vector<std::string> lot = LotCodes(bound + 5);
  world->AddProducts(lot);
  for (const std::string& code : lot) world->Queue(code);
  // stamps finer than a millisecond, as the database keeps them
  world->Run("update PRODUTO set EXPORTA = EXPORTA + 0.00000001 where CODIGO starting with 'LOTE'");

  std::set<std::string> sent;
  auto before = adapter->Uploads();
  for (int pass = 1; pass <= 4; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    world->Pass();
    const auto now = adapter->Uploads();
    const std::set<std::string> uploaded = UploadedSince(before, now);
    before = now;
    EXPECT_LE(uploaded.size(), static_cast<std::size_t>(bound));
    for (const std::string& product : uploaded) EXPECT_TRUE(sent.insert(product).second) << product << " sent again";
    if (pass == 2) EXPECT_EQ(sent, std::set<std::string>(lot.begin(), lot.end())) << Listed(world->Rows());
  }
  EXPECT_EQ(world->QueueLength(), 0) << Listed(world->Rows());
  session->Commit();
}

using contractworld::OnServerAsOrdinaryUser;

// The service connected as a database user of its own (neither SYSDBA nor
// the owner), which sees no other user's transactions: it says so at start,
// and a change an ERP screen saved after a pass began still goes (the
// selection reaches back by the longest transaction the site expects).
// Needs a Firebird server: the embedded engine has no users.
TEST_P(CatalogueContract, OrdinaryUser) {
  if (Lacks(CatalogueScenario::OrdinaryUser)) return;
  const auto ordinary = OnServerAsOrdinaryUser(GetParam(), adapter, world);
  if (!ordinary) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER) to make a database user on";
  const std::string user = *ordinary;
  // with the grants the README gives, the start names no right missing
  EXPECT_EQ(ServiceTablesStartLines("service_tables.sql"), std::vector<std::string>{});

  const auto horizon = IntegrationRecordsShared()->ChangeHorizon();
  ASSERT_TRUE(horizon);
  EXPECT_FALSE(horizon->SeesEveryTransaction) << horizon->User;
  const auto note = DatabaseUserNote(horizon, std::chrono::minutes(1440));
  ASSERT_TRUE(note);
  EXPECT_NE(note->find(user), std::string::npos) << *note;
  EXPECT_NE(note->find("1440 min antes da última passagem ([Integracao] TransacaoMaisLonga)"), std::string::npos)
      << *note;

  // the screen another user's (SYSDBA's), whose transaction the service cannot see
  ExpectChangeSavedAfterAPassSent(*world, *adapter);
  // the overlap selects again what changed within it; what the platform took unchanged does not go again
  const auto before = adapter->Uploads();
  world->Pass();
  EXPECT_EQ(UploadedSince(before, adapter->Uploads()), std::set<std::string>{}) << Listed(world->Rows());
}

// An ordinary database user whose grants were given before the service's
// tables of the products changed were made (an upgrade that did not run the
// grants again): a pass names the right, the table and the user with the
// GRANT to run, in one row a run; nothing is silent.
TEST_P(CatalogueContract, OrdinaryUserAfterUpgrade) {
  if (Lacks(CatalogueScenario::OrdinaryUserAfterUpgrade)) return;
  const auto ordinary = OnServerAsOrdinaryUser(GetParam(), adapter, world);
  if (!ordinary) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER) to make a database user on";
  const std::string user = *ordinary;
  // the grants older than the tables: none on them
  world->Run("revoke all on ORV_PRODUTOS_PASSAGEM from " + user);
  world->Run("revoke all on ORV_PRODUTOS_ENVIADOS from " + user);
  world->Run("revoke all on ORV_PRODUTOS_DEVIDOS from " + user);
  // the start names it, right and grant
  const auto start = ServiceTablesStartLines("service_tables.sql");
  EXPECT_TRUE(std::any_of(start.begin(), start.end(), [&](const std::string& l) {
    return l.find("O usuário " + user + " do banco de dados não tem o direito SELECT, INSERT, UPDATE, DELETE na "
                  "tabela ORV_PRODUTOS_PASSAGEM") != std::string::npos &&
           l.find("grant select, insert, update, delete on ORV_PRODUTOS_PASSAGEM to " + user + ";") !=
               std::string::npos;
  })) << ::testing::PrintToString(start);
  auto named = [&](const std::vector<LogRow>& rows) {
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.status == 0 && r.Names(user) && r.Names("SELECT") &&
             r.Names("ORV_PRODUTOS_PASSAGEM, onde o serviço guarda em que ponto está a passagem dos produtos "
                     "alterados") &&
             r.Names("grant select, insert, update, delete on ORV_PRODUTOS_PASSAGEM to " + user);
    });
  };
  world->Pass();
  const auto rows = world->Rows();
  if (!adapter->SendsChanged()) {
    // a queue needs none of the pass's tables: it goes on
    ExpectStock(*adapter, "MEIA01", "", 2);
    EXPECT_EQ(named(rows), 0) << Listed(rows);
    return;
  }
  EXPECT_EQ(named(rows), 1) << Listed(rows);
  EXPECT_EQ(SuccessRowsNaming(rows, "MEIA01"), 0) << Listed(rows);
  world->Pass();
  EXPECT_EQ(named(world->Rows()), 1) << Listed(world->Rows());  // once a run
  EXPECT_EQ(world->DayFileLines("não tem o direito SELECT na tabela ORV_PRODUTOS_PASSAGEM"), 1);
  EXPECT_EQ(world->DayFileLines("Erro não informado"), 0);
  // the grants given: the running service sends the change at its next pass, with no restart
  world->Run(ServiceTableGrant("ORV_PRODUTOS_PASSAGEM", user));
  world->Run(ServiceTableGrant("ORV_PRODUTOS_ENVIADOS", user));
  // each table named for what it holds: the one still without its grant next
  world->Pass();
  const auto owedRows = world->Rows();
  EXPECT_EQ(std::count_if(owedRows.begin(), owedRows.end(),
                          [&](const LogRow& r) {
                            return r.status == 0 &&
                                   r.Names("na tabela ORV_PRODUTOS_DEVIDOS, onde o serviço guarda os produtos cuja "
                                           "alteração a plataforma não aceitou:") &&
                                   r.Names("grant select, insert, update, delete on ORV_PRODUTOS_DEVIDOS to " + user);
                          }),
            1)
      << Listed(owedRows);
  world->Run(ServiceTableGrant("ORV_PRODUTOS_DEVIDOS", user));
  world->Pass();
  EXPECT_GT(SuccessRowsNaming(world->Rows(), "MEIA01"), 0) << Listed(world->Rows());
}

// A database upgraded to the service's own tables, whose passes ran before:
// the record of what was sent starts empty, and the first pass sends only
// what changed since the last one, not every product again.
TEST_P(CatalogueContract, UpgradedDatabase) {
  if (Lacks(CatalogueScenario::UpgradedDatabase)) return;
  world->Pass();  // before the upgrade
  world->Run("delete from ORV_PRODUTOS_ENVIADOS");
  world->Run("delete from ORV_PRODUTOS_PASSAGEM");
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 5");
  world->Queue("MEIA01");
  const auto before = adapter->Uploads();
  world->Pass();
  EXPECT_EQ(UploadedSince(before, adapter->Uploads()), std::set<std::string>{"MEIA01"}) << Listed(world->Rows());
  ExpectStock(*adapter, "MEIA01", "", 5);
  if (!adapter->SendsChanged()) return;  // a queue needs none of the pass's tables

  // upgraded without the statement: nothing sent, one row a run naming it,
  // and the change sent once the tables are made
  world->Run("drop table ORV_PRODUTOS_ENVIADOS");
  world->Run("drop table ORV_PRODUTOS_PASSAGEM");
  world->ClearRows();
  world->SetStock("MEIA01", 2, "SALDO_ESTOQUE = 6");
  world->Queue("MEIA01");
  const auto without = adapter->Uploads();
  world->Pass();
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const LogRow& r) {
                            return r.Names("ORV_PRODUTOS_ENVIADOS") && r.Names("ORV_PRODUTOS_PASSAGEM") &&
                                   r.Names("create table");
                          }),
            1)
      << Listed(rows);
  EXPECT_TRUE(UploadedSince(without, adapter->Uploads()).empty());
  for (const TServiceTableGap& gap : MissingServiceTables())
    for (const std::string& statement : gap.Statements()) world->Run(statement);
  world->Pass();
  ExpectStock(*adapter, "MEIA01", "", 6);
}

// More products failing pass after pass than one pass sends do not hold the
// others back: the next pass goes on after the last product handled, and the
// failing ones go again once the selection starts over.
TEST_P(CatalogueContract, FailuresPastTheBound) {
  if (Lacks(CatalogueScenario::FailuresPastTheBound)) return;
  if (!adapter->SendsChanged())
    GTEST_SKIP() << GetParam().name << " sends its queue in the catalogue query's order, with no cursor over it";
  const int bound = adapter->PassBound().value_or(TOrvFactoryIntegrationBase::kExportProductsPerPass);
  world->Pass();
  const std::vector<std::string> lot = LotCodes(bound + 5);
  world->AddProducts(lot);
  for (const std::string& code : lot) world->Queue(code);
  // the first of the pass's order (same stamp, then code) fail every time
  for (int n = 0; n < bound; ++n) adapter->FailUploads(lot[n], Failure::ServerError);
  world->Pass();
  world->Pass();
  for (int n = bound; n < bound + 5; ++n) EXPECT_EQ(adapter->Shown(lot[n], "").copies, 1) << lot[n];
  for (int n = 0; n < bound; ++n) adapter->FailUploads(lot[n], Failure::None);
  world->Pass();
  world->Pass();
  for (const std::string& code : lot) EXPECT_EQ(adapter->Shown(code, "").copies, 1) << code << Listed(world->Rows());
  EXPECT_EQ(world->QueueLength(), 0) << Listed(world->Rows());
}

}  // namespace orv::test

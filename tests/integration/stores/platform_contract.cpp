// The scenarios every store-platform client passes (see platform_contract.h):
// each one runs the integration pass as the service does, against the
// platform's fake, and reads what the ERP kept: quotes, their items and
// links, DATA_UPDATE, the log rows, the invoices marked sent.
#include "platform_contract.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string_view>

#include "background_runner.h"
#include "contract_world.h"
#include "base/dmd_integration_orvadm.h"
#include "base/integration_lookups.h"
#include "base/integration_records.h"
#include "base/quote_saving.h"
#include "base/service_tables.h"
#include "db/quote_saving_db.h"
#include "domain_test_env.h"
#include "fixture_tables.h"
#include "tables/test_schema.h"
#include "fixed_clock.h"
#include "format_settings.h"
#include "integration_fixtures.h"
#include "json_date_time.h"
#include "lib_hash.h"
#include "raw_query.h"
#include "db/service_tables_db.h"
#include "smtp_test_server.h"
#include "sql_text.h"
#include "test_database.h"
#include "url.h"

namespace orv::test {
namespace contract {

const char* ScenarioName(Scenario AScenario) {
  switch (AScenario) {
    case Scenario::MoreThanOnePage: return "MoreThanOnePage";
    case Scenario::ListRefused: return "ListRefused";
    case Scenario::ListUnreadable: return "ListUnreadable";
    case Scenario::ListCut: return "ListCut";
    case Scenario::OneBadOrder: return "OneBadOrder";
    case Scenario::SizedSku: return "SizedSku";
    case Scenario::PushRefused: return "PushRefused";
    case Scenario::ImportVisible: return "ImportVisible";
    case Scenario::ExactlyOnce: return "ExactlyOnce";
    case Scenario::FirstPass: return "FirstPass";
    case Scenario::InvoiceXml: return "InvoiceXml";
    case Scenario::AmountsBalance: return "AmountsBalance";
    case Scenario::ListShiftsWhenPushed: return "ListShiftsWhenPushed";
    case Scenario::BeyondThePageBound: return "BeyondThePageBound";
    case Scenario::DetailRefused: return "DetailRefused";
    case Scenario::DetailCut: return "DetailCut";
    case Scenario::NoAnswer: return "NoAnswer";
    case Scenario::KeyOverPlainHttp: return "KeyOverPlainHttp";
    case Scenario::StopWhileReading: return "StopWhileReading";
    case Scenario::FullAnswerOfOneInstant: return "FullAnswerOfOneInstant";
    case Scenario::RefusedEveryPass: return "RefusedEveryPass";
    case Scenario::VariationSize: return "VariationSize";
    case Scenario::LineDiscount: return "LineDiscount";
    case Scenario::SizeSwitchedOff: return "SizeSwitchedOff";
    case Scenario::TotalDisagrees: return "TotalDisagrees";
    case Scenario::AmountsOutOfReach: return "AmountsOutOfReach";
    case Scenario::SettingRefused: return "SettingRefused";
    case Scenario::StatusListEntryEmpty: return "StatusListEntryEmpty";
    case Scenario::TokenRefused: return "TokenRefused";
    case Scenario::CredentialEchoed: return "CredentialEchoed";
    case Scenario::UnchangedNotRewritten: return "UnchangedNotRewritten";
    case Scenario::RestartKeepsEdits: return "RestartKeepsEdits";
    case Scenario::SetBackToWaiting: return "SetBackToWaiting";
    case Scenario::ChangeTakenOrTold: return "ChangeTakenOrTold";
    case Scenario::OperatorAndPlatformBothChanged: return "OperatorAndPlatformBothChanged";
    case Scenario::UpgradeWithoutRecord: return "UpgradeWithoutRecord";
    case Scenario::CrashBetweenQuoteAndRecord: return "CrashBetweenQuoteAndRecord";
    case Scenario::CrashBetweenQuoteAndStatus: return "CrashBetweenQuoteAndStatus";
    case Scenario::AdoptedHeaderChanged: return "AdoptedHeaderChanged";
    case Scenario::DeletedQuote: return "DeletedQuote";
    case Scenario::StatusLostByAnOlderRelease: return "StatusLostByAnOlderRelease";
    case Scenario::SettingsEditedDuringPass: return "SettingsEditedDuringPass";
    case Scenario::TokensRenewedWhileTheRowIsHeldSurviveARestart: return "TokensRenewedWhileTheRowIsHeldSurviveARestart";
    case Scenario::TokensOwedGiveWayToTheOperatorsNewKey: return "TokensOwedGiveWayToTheOperatorsNewKey";
    case Scenario::RefusedGrantOnAServiceTable: return "RefusedGrantOnAServiceTable";
  }
  return "?";
}

double Line::Gross() const { return std::round(quantity * price * 100) / 100; }

double Order::Products() const {
  double sum = 0;
  for (const Line& l : lines) sum += l.Gross();
  return sum;
}

double Order::AllDiscounts() const {
  double sum = discount;
  for (const Line& l : lines) sum += l.discount;
  return sum;
}

void PlatformAdapter::FailLists(std::optional<ListFailure> AFailure) {
  std::lock_guard lock(mutex_);
  listFailure_ = AFailure;
}

void PlatformAdapter::RefuseTokens(bool ARefused) { tokensRefused_ = ARefused; }

bool PlatformAdapter::TokensRefused() const { return tokensRefused_.load(); }

void PlatformAdapter::WhileAnswering(std::function<void()> AEdit) {
  auto once = std::make_shared<std::once_flag>();
  Server().answerFirst([once, AEdit = std::move(AEdit)](const RecordedRequest&) -> std::optional<FakeReply> {
    std::call_once(*once, AEdit);
    return std::nullopt;
  });
}

void PlatformAdapter::FailPushes(PushFailure AFailure) {
  std::lock_guard lock(mutex_);
  pushFailure_ = AFailure;
}

void PlatformAdapter::FailDetail(std::int64_t AOrder, std::optional<DetailFailure> AFailure) {
  std::lock_guard lock(mutex_);
  if (AFailure)
    detailFailures_[AOrder] = *AFailure;
  else
    detailFailures_.erase(AOrder);
}

std::optional<DetailFailure> PlatformAdapter::DetailFailureOf(std::int64_t AOrder) const {
  std::lock_guard lock(mutex_);
  const auto it = detailFailures_.find(AOrder);
  if (it == detailFailures_.end()) return std::nullopt;
  return it->second;
}

FakeReply PlatformAdapter::DetailReply(std::int64_t AOrder, FakeReply ANormal) const {
  std::lock_guard lock(mutex_);
  const auto it = detailFailures_.find(AOrder);
  if (it == detailFailures_.end()) return ANormal;
  switch (it->second) {
    case DetailFailure::Refused403:
      return FakeReply(403, R"({"message":"Forbidden"})");
    case DetailFailure::ServerError:
      return FakeReply(500, R"({"message":"Internal Server Error"})");
    case DetailFailure::CutJson:
      ANormal.body.resize(ANormal.body.size() / 2);
      return ANormal;
    case DetailFailure::NoAnswer:
      return FakeReply::Dropped();
  }
  return ANormal;
}

const char* FieldName(Field AField) {
  switch (AField) {
    case Field::BillingAddress: return "billing address";
    case Field::ShippingAddress: return "shipping address";
    case Field::Recipient: return "recipient";
    case Field::Payment: return "payment";
    case Field::Carrier: return "carrier";
    case Field::Status: return "status";
  }
  return "?";
}

std::string PlatformAdapter::PaymentMapping(const Order& AOrder, const std::string& ACharge) const {
  return "insert into INTEGRACOES_FORMAS_PGTOS (FILIAL, ENVIRONMENT, FORMA_PGTO_ID, TIPO_COBRANCA) values (1, 4, '" +
         AOrder.payment + "', '" + ACharge + "')";
}

int PlatformAdapter::PushesTaken(std::int64_t AOrder) const {
  std::lock_guard lock(mutex_);
  const auto it = pushesTaken_.find(AOrder);
  return it == pushesTaken_.end() ? 0 : it->second;
}

bool PlatformAdapter::IsImportRow(const std::string& AMessage) const {
  return AMessage.find("Registrado com Sucesso") != std::string::npos;
}

std::vector<std::string> PlatformAdapter::InvoiceUploads(std::int64_t AOrder) const {
  std::lock_guard lock(mutex_);
  const auto it = invoices_.find(AOrder);
  return it == invoices_.end() ? std::vector<std::string>{} : it->second;
}

void PlatformAdapter::InvoiceTaken(std::int64_t AOrder, std::string AXml) {
  std::lock_guard lock(mutex_);
  invoices_[AOrder].push_back(std::move(AXml));
}

double PlatformAdapter::LineDiscount(const Order& AOrder, std::size_t ALine) const {
  return AOrder.lines[ALine].discount + (DiscountOnLines() && ALine == 0 ? AOrder.discount : 0);
}

FakeReply PlatformAdapter::ListReply(FakeReply ANormal) const {
  std::lock_guard lock(mutex_);
  if (!listFailure_) return ANormal;
  switch (*listFailure_) {
    case ListFailure::Refused401:
      return FakeReply(401, R"({"message":"Unauthorized","causes":["Invalid access token"]})");
    case ListFailure::HtmlPage: {
      FakeReply page(200, "<html><body><h1>Loja em manuten\xC3\xA7\xC3\xA3o</h1><p>Voltamos logo.</p></body></html>");
      page.contentType = "text/html; charset=utf-8";
      return page;
    }
    case ListFailure::CutJson:
      ANormal.body.resize(ANormal.body.size() / 2);
      return ANormal;
    case ListFailure::ServerError:
      return FakeReply(500, R"({"message":"Internal Server Error"})");
    case ListFailure::NoAnswer:
      return FakeReply::Dropped();
  }
  return ANormal;
}

void PlatformAdapter::OnKilled(std::function<void(std::int64_t)> AHook) {
  std::lock_guard lock(mutex_);
  onKilled_ = std::move(AHook);
}

FakeReply PlatformAdapter::PushReply(std::int64_t AOrder, FakeReply ATaken) {
  std::unique_lock lock(mutex_);
  switch (pushFailure_) {
    case PushFailure::None:
      ++pushesTaken_[AOrder];
      return ATaken;
    case PushFailure::Refused:
      return FakeReply(500, R"({"message":"Internal Server Error"})");
    case PushFailure::KilledWhileSending: {
      // What is durable now, while the client waits for this answer, is
      // what the kill leaves.
      const auto hook = onKilled_;
      lock.unlock();
      if (hook) hook(AOrder);
      killed_ = true;  // the service dies with the request on the wire
      return FakeReply::Dropped();
    }
  }
  return ATaken;
}

std::string PlatformName(const ::testing::TestParamInfo<Platform>& AInfo) { return AInfo.param.name; }

std::string Quoted(const std::string& AText) {
  std::string out = "\"";
  for (const char c : AText) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Money(double AValue) {
  if (!std::isfinite(AValue)) return AValue < 0 ? "-1e400" : "1e400";  // a figure no double holds
  char text[32];
  std::snprintf(text, sizeof text, std::fabs(AValue) < 1e15 ? "%.2f" : "%.17g", AValue);
  return text;
}

std::string QueryValue(const RecordedRequest& ARequest, const std::string& AName) {
  auto decode = [](std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size()) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  };
  std::string_view query = ARequest.query;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (decode(pair.substr(0, eq)) == AName) return eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return {};
}

std::string DateTimeText(TDateTime AValue) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", AValue); }

TDateTime QueryDateTime(const RecordedRequest& ARequest, const std::string& AName) {
  TDateTime value = 0;
  return TryISO8601ToDate(QueryValue(ARequest, AName), value, true) ? value : 0;
}

}  // namespace contract

using namespace contract;

namespace {

constexpr std::int16_t kPlatformContractEnvironment = 4;
const TDateTime kPlatformContractNow = EncodeDateTime(2026, 3, 10, 10, 0, 0);
const TDateTime kLastRun = EncodeDateTime(2026, 3, 9, 10, 0, 0);  // the stamp before every scenario
constexpr const char* kCpf = "12345678909";
constexpr const char* kRefusedSku = "NAOEXISTE";

// The catalogue of platform_contract.h (sold on the e-commerce, every size
// enabled), the price table (its prices above every platform's, which the
// quotes keep) and quotes numbered from 70001 (a number no other row holds).
const char* const kPlatformContractRows = R"(
insert into GRADE (CODIGO, DESCRICAO, GRADE01, GRADE02, GRADE03) values (1, 'PMG', 'P', 'M', 'G');
insert into GRADE (CODIGO, DESCRICAO, GRADE01, GRADE02, GRADE03, GRADE04) values (2, 'CALCADOS', '38', '40', '42', '44');
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, GRADE) values ('MEIA01', 'MEIA SOQUETE', 'PC', 'S', 0);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, GRADE) values ('CAM001', 'CAMISETA BASICA', 'PC', 'S', 1);
insert into PRODUTO (CODIGO, DESCRICAO, UNIDADE, ATIVO, GRADE) values ('CAL003', 'TENIS CORRIDA', 'PR', 'S', 2);
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000012', 'CAM001', 1, 2, 'M');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000029', 'CAM001', 1, 3, 'G');
insert into CODIGOBARRAS (CODIGOBARRAS, PRODUTO, COD_GRADE, GRADE, TAMANHO) values ('7890000000427', 'CAL003', 2, 3, '42');
insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE02, GRADE03) values ('CAM001', 'S', 'S', 'S');
insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE02, GRADE03, GRADE04) values ('CAL003', 'S', 'S', 'S', 'S');
insert into FX_GRADE_POSICAO values (1, 'P', 1);
insert into FX_GRADE_POSICAO values (1, 'M', 2);
insert into FX_GRADE_POSICAO values (1, 'G', 3);
insert into FX_GRADE_POSICAO values (2, '38', 1);
insert into FX_GRADE_POSICAO values (2, '40', 2);
insert into FX_GRADE_POSICAO values (2, '42', 3);
insert into FX_GRADE_POSICAO values (2, '44', 4);
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('MEIA01', 'S');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('CAM001', 'S');
insert into PRODUTO_ECOMMERCE (PRODUTO, SINCRONIZAR) values ('CAL003', 'S');
insert into TABELA (CODIGO, NOME) values (1, 'VAREJO');
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('1', 'MEIA01', 1, 24.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('2', 'CAM001', 1, 79.9);
insert into PROD_TAB (CODIGO, PRODUTO, TABELA, VALORFMT) values ('3', 'CAL003', 1, 99.5);
set generator GEN_ORCAMENTO to 70000;
)";

// Where a quote's delivery address goes, and the city the fakes' buyers live in.
std::string DeliveryAddressTables() {
  std::string s;
  for (const char* t : {"ENDERECO_ENTREGA", "NFE_ENDERECO_ENTREGA"}) s += std::string(FindTableSchema(t)->ddl);
  // the ERP's charge types (DOCUMENTOS), and the city a second address lies in
  return s + std::string(FindTableSchema("DOCUMENTOS")->ddl) +
         "insert into DOCUMENTOS (CODIGO, DOCUMENTO) values ('PIX', 'PIX');\n"
         "insert into CEP (CODIGO, CIDADE, UF) values (4115200, 'MARINGA', 'PR');\n"
         "insert into CEP (CODIGO, CIDADE, UF) values (4113700, 'LONDRINA', 'PR');\n";
}

using contractworld::Listed;
using contractworld::LogRow;
using contractworld::SqlText;

// The platform's statuses mapped to the quote statuses 3, 4, ..., as an
// installation that uses them maps them (a status not mapped is told).
std::string StatusMappingRows(const PlatformAdapter& AAdapter) {
  const std::vector<std::string> statuses = AAdapter.OrderStatuses();
  std::string rows;
  for (std::size_t n = 0; n < statuses.size(); ++n)
    rows += "update or insert into INTEGRACAO_ORCAMENTO_STATUS values (1, " +
            std::to_string(kPlatformContractEnvironment) + ", " + SqlText(statuses[n]) + ", " + std::to_string(3 + n) +
            ") matching (FILIAL, ENVIRONMENT, STATUS_ID);\n";
  return rows;
}

}  // namespace

// The service the scenarios run: its clock, folders, database, the records,
// lookups and quote writer it installs, and its integration pass.
class PlatformContractWorld {
 public:
  // AServer: the database on that Firebird server, not embedded.
  explicit PlatformContractWorld(PlatformAdapter& AAdapter, const fb::ConnectionParams* AServer = nullptr)
      : adapter_(AAdapter),
        env_(AServer ? std::make_unique<DomainTestEnv>(*AServer, StoreQuotesFixtureScript() + DeliveryAddressTables() + kPlatformContractRows)
                     : std::make_unique<DomainTestEnv>(StoreQuotesFixtureScript() + DeliveryAddressTables() + kPlatformContractRows, false)) {
    SetQuoteSaving(std::make_shared<TQuoteSavingDb>());
    adapter_.Register();
    std::map<std::string, std::string> columns = {
        {"ACTIVE", "1"},
        {"BASE_URL", SqlText(adapter_.Server().baseUrl())},
        {"SYNC_SALESORDER", "1"},
        {"SYNC_INVOICES", "1"},
        {"SYNC_SHIPPING", "0"},
        {"SYNC_TIME_START", "'00:00:00'"},
        {"SYNC_TIME_END", "'23:59:59'"},
        {"TABELA_PRECOS", "1"},
        {"PATH_NFE_BASE", SqlText(nfe_.path())},
        {"DATA_UPDATE", SqlText(FormatDateTime("dd.mm.yyyy hh:nn:ss", kLastRun))}};
    env_->main().run(
        contractworld::SettingsRows(kPlatformContractEnvironment, adapter_.EnviromClass(), "CONTRATO", columns, adapter_.SettingsColumns()) +
        StatusMappingRows(adapter_));
    Restart();
  }
  ~PlatformContractWorld() {
    BackgroundRunner::Instance().Drain(std::chrono::seconds(10));
    pass_.reset();
    SetQuoteSaving(nullptr);
    if (!ordinaryUser_.empty()) contractworld::DropOrdinaryUser(*env_, ordinaryUser_);
  }
  // From now on the service connects as a database user of its own (see
  // contractworld::ConnectAsOrdinaryUser): the user's name.
  std::string ConnectAsOrdinaryUser() { return ordinaryUser_ = contractworld::ConnectAsOrdinaryUser(*env_); }

  // One tick of the integration pass of this run of the service.
  void Pass() { contractworld::RunPass(*pass_); }
  // The service started again (after a stop or a kill): what it reported
  // once it may report again.
  void Restart() {
    adapter_.Killed() = false;
    pass_ = std::make_unique<TDmdIntegrationOrvAdm>(
        nullptr, TIntegrationPassOptions{logs_.path(), {}, [this] {
          // killed, or stopped while the scenario holds a request's answer
          return adapter_.Killed().load() || adapter_.Server().holding();
        }});
  }

  // One pass of a second service on the same database: a run of its own,
  // sharing nothing with this one but the database.
  void PassOfASecondService() {
    TDmdIntegrationOrvAdm other(nullptr, TIntegrationPassOptions{logs_.path(), {}, [this] {
                                  return adapter_.Killed().load() || adapter_.Server().holding();
                                }});
    contractworld::RunPass(other);
  }
  // The clock moved on (it stands still otherwise).
  void Later(std::chrono::minutes AStep) {
    now_ += AStep.count() / (24.0 * 60);
    clock_.set(now_);
  }
  // DATA_UPDATE set back to the stamp before every scenario, so that the
  // next pass reads the same window again.
  void StampBack() const {
    Run("update INTEGRACAO_REST set DATA_UPDATE = " + SqlText(FormatDateTime("dd.mm.yyyy hh:nn:ss", kLastRun)));
  }

  // BASE_URL with its host and port (the fake's) replaced.
  void PointAt(const std::string& AHost, std::optional<int> APort = std::nullopt) {
    RawQuery q(env_->main(), "select BASE_URL from INTEGRACAO_REST where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
    ASSERT_TRUE(q.next());
    std::string url = q.row().getString(0);
    const auto at = url.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << url;
    auto end = at + 10;
    while (end < url.size() && std::isdigit(static_cast<unsigned char>(url[end]))) ++end;
    const std::string port = APort ? std::to_string(*APort) : url.substr(at + 10, end - at - 10);
    url = url.substr(0, at) + AHost + ":" + port + url.substr(end);
    Run("update INTEGRACAO_REST set BASE_URL = " + SqlText(url) + " where ENVIRONMENT = " +
        std::to_string(kPlatformContractEnvironment));
  }
  // What the day files of the log folder hold.
  std::string DayFiles() const {
    std::string all;
    for (const auto& f : std::filesystem::directory_iterator(logs_.path())) {
      std::ifstream in(f.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }
  // The success rows of an order (PEDI, status 1, naming it as imported).
  long long ImportRowsOf(std::int64_t AOrder) const {
    const auto rows = Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PEDI" && r.status == 1 && adapter_.IsImportRow(r.mensagem) && r.Names(std::to_string(AOrder));
    });
  }

  long long Count(const std::string& sql) const { return DomainTestEnv::queryInt(env_->main(), sql); }
  // The first column of the first row as text; "" for none or null.
  std::string Text(const std::string& sql) const {
    RawQuery q(env_->main(), sql);
    return q.next() && !q.row().isNull(0) ? q.row().getString(0) : std::string();
  }
  void Run(const std::string& sql) const { env_->main().run(sql); }
  const TestDatabase& Db() const { return env_->main(); }

  // The quote linked to a platform order (0 for none) and how many links it has.
  long long QuoteOf(std::int64_t AOrder) const {
    return Count("select coalesce(max(LANCAMENTO), 0) from INTEGRACAO_PEDIDOS where MOVIMENTO = 'ORC' and ENVIRONMENT = " +
                 std::to_string(kPlatformContractEnvironment) + " and ID = " + std::to_string(AOrder));
  }
  long long LinksOf(std::int64_t AOrder) const {
    return Count("select count(*) from INTEGRACAO_PEDIDOS where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment) +
                 " and ID = " + std::to_string(AOrder));
  }
  long long Quotes() const { return Count("select count(*) from ORCAMENTO"); }
  TDateTime DataUpdate() const {
    RawQuery q(env_->main(), "select DATA_UPDATE from INTEGRACAO_REST where FILIAL = 1 and ENVIRONMENT = " +
                                std::to_string(kPlatformContractEnvironment));
    return q.next() && !q.row().isNull(0) ? q.row().getDateTime(0) : 0;
  }

  std::vector<LogRow> Rows() const { return contractworld::LogRows(env_->main()); }
  void ClearRows() const { Run("delete from MAGENTO_LOGS"); }

  const std::string& NfeBase() const { return nfe_.path(); }

 private:
  contractworld::InstalledRecords records_;
  PlatformAdapter& adapter_;
  TDateTime now_ = kPlatformContractNow;
  FixedClock clock_{kPlatformContractNow};
  TempDir logs_{"contractlogs"};
  TempDir nfe_{"contractnfe"};
  std::unique_ptr<DomainTestEnv> env_;
  std::unique_ptr<TDmdIntegrationOrvAdm> pass_;
  std::string ordinaryUser_;
};

PlatformContract::PlatformContract()
    : world([this] { return std::make_unique<PlatformContractWorld>(*adapter); }) {}
PlatformContract::~PlatformContract() {
  world.reset();
  adapter.reset();
}

void PlatformContract::SetUp() {
  adapter = GetParam().make();
}

bool PlatformContract::Lacks(Scenario AScenario) {
  auto why = adapter->NotApplicable(AScenario);
  if (!why && (AScenario == Scenario::TokensRenewedWhileTheRowIsHeldSurviveARestart ||
               AScenario == Scenario::TokensOwedGiveWayToTheOperatorsNewKey))
    why = adapter->RenewsNoToken();
  if (!why) {
    (void)*world;  // made before the scenario's first step, as the fixture's own
    return false;
  }
  [&] { GTEST_SKIP() << GetParam().name << " - " << ScenarioName(AScenario) << ": not applicable: " << *why; }();
  return true;
}

namespace {

// Orders 5001, 5002, ... of one plain line each, made yesterday a minute
// apart.
std::vector<Order> PlainOrders(int ACount, std::int64_t AFirst = 5001) {
  std::vector<Order> orders;
  for (int n = 0; n < ACount; ++n) {
    Order o;
    o.id = AFirst + n;
    o.buyer = "Cliente Contrato " + std::to_string(n + 1);
    o.cpf = kCpf;
    o.created = kPlatformContractNow - 1 + n / (24.0 * 60);
    o.lines.push_back({kPlainSku, 803, 1, 19.90});
    orders.push_back(std::move(o));
  }
  return orders;
}

// One order of the three kinds of line: the sized SKU, the bar code alone
// and the plain product, with a discount and freight of the whole order.
Order MixedOrder(std::int64_t AId) {
  Order o;
  o.id = AId;
  o.buyer = "Maria da Concei\xC3\xA7\xC3\xA3o";
  o.cpf = kCpf;
  o.created = kPlatformContractNow - 1;
  o.lines = {{kSizedSku, 801, 2, 59.90}, {kBarCode, 802, 1, 89.50}, {kPlainSku, 803, 3, 19.90}};
  o.discount = 10.00;
  o.freight = 15.30;
  return o;
}

// The product of the catalogue a line is (see platform_contract.h).
std::string ProductOf(const Line& ALine) {
  if (!ALine.parent.empty()) return ALine.parent;
  if (ALine.sku == kSizedSku) return "CAM001";
  if (ALine.sku == kBarCode) return "CAL003";
  return ALine.sku;
}

// What the platform sent of an order's amounts, as the adapter sends them.
SentOrder SentAmounts(const PlatformAdapter& AAdapter, const Order& AOrder) {
  SentOrder sent{{}, AOrder.freight, AOrder.AllDiscounts(), {}};
  for (std::size_t i = 0; i < AOrder.lines.size(); ++i) {
    const Line& l = AOrder.lines[i];
    sent.Lines.push_back({ProductOf(l), l.Gross(), AAdapter.LineDiscount(AOrder, i)});
  }
  return sent;
}

// The quote's row of a product: its quantity and its sizes 1 to 4.
struct SizedRow {
  double quantity = 0;
  double sizes[4] = {};
};
std::optional<SizedRow> RowOf(const PlatformContractWorld& AWorld, long long AQuote, const std::string& AProduct) {
  RawQuery q(AWorld.Db(), "select SAIDA, GD01, GD02, GD03, GD04 from ORC_CORP where NOTA = " + std::to_string(AQuote) +
                              " and PRODUTO = '" + AProduct + "'");
  if (!q.next()) return std::nullopt;
  SizedRow row{q.row().getDouble(0), {q.row().getDouble(1), q.row().getDouble(2), q.row().getDouble(3),
                                      q.row().getDouble(4)}};
  if (q.next()) return std::nullopt;  // one row a product
  return row;
}

// An amount as the rows write it: two decimals and a comma.
std::string RowMoney(double AValue) {
  std::string text = Money(AValue);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The rows of the order that are not its import row, as text.
std::vector<LogRow> OrderRows(const PlatformContractWorld& AWorld, std::int64_t AOrder, int AStatus) {
  std::vector<LogRow> found;
  for (const LogRow& r : AWorld.Rows())
    if (r.tipo == "PEDI" && r.status == AStatus && r.Names(std::to_string(AOrder))) found.push_back(r);
  return found;
}

// The next pass, then another after a restart, each reading the window again.
void PassAgainAndAfterARestart(PlatformContractWorld& AWorld) {
  AWorld.StampBack();
  AWorld.Pass();
  AWorld.Restart();
  AWorld.StampBack();
  AWorld.Pass();
}

// Whether any of the rows names AText.
bool AnyNames(const std::vector<LogRow>& ARows, const std::string& AText) {
  return std::any_of(ARows.begin(), ARows.end(), [&](const LogRow& r) { return r.Names(AText); });
}

}  // namespace

// ---------------------------------------------------------------------------

TEST_P(PlatformContract, MoreThanOnePage) {
  if (Lacks(Scenario::MoreThanOnePage)) return;
  const int waiting = 2 * adapter->PageSize() + 1;
  const auto orders = PlainOrders(waiting);
  adapter->SetOrders(orders);
  world->Pass();  // the docs promise every order in one pass
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
  EXPECT_EQ(world->Quotes(), waiting);
}

namespace {

// A list the platform did not give whole leaves DATA_UPDATE where it was, with
// a row naming the list and why; the next answer brings every order.
void ExpectListFailureLosesNothing(PlatformAdapter& adapter, PlatformContractWorld& world, ListFailure failure,
                                   const std::string& what, const std::vector<std::string>& why,
                                   std::int64_t firstOrder) {
  SCOPED_TRACE(what);
  world.Run("update INTEGRACAO_REST set DATA_UPDATE = '" + FormatDateTime("dd.mm.yyyy hh:nn:ss", kLastRun) + "'");
  world.ClearRows();
  const auto orders = PlainOrders(3, firstOrder);
  adapter.SetOrders(orders);
  adapter.FailLists(failure);
  world.Pass();
  for (const Order& o : orders) EXPECT_EQ(world.LinksOf(o.id), 0) << "order " << o.id;
  EXPECT_DOUBLE_EQ(world.DataUpdate(), kLastRun);
  const auto rows = world.Rows();
  const std::vector<std::string> whyNamed = adapter.ListFailureWhy(failure, why);
  const bool named = std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    if (r.status != 0 || !r.Names(adapter.ListResource())) return false;
    return std::any_of(whyNamed.begin(), whyNamed.end(), [&](const std::string& w) { return r.Names(w); });
  });
  EXPECT_TRUE(named) << "no row names " << adapter.ListResource() << " and why:\n" << Listed(rows);

  adapter.FailLists(std::nullopt);
  world.Pass();
  for (const Order& o : orders) EXPECT_EQ(world.LinksOf(o.id), 1) << "order " << o.id;
  EXPECT_GT(world.DataUpdate(), kLastRun);
}

}  // namespace

TEST_P(PlatformContract, ListRefused) {
  if (Lacks(Scenario::ListRefused)) return;
  ExpectListFailureLosesNothing(*adapter, *world, ListFailure::Refused401, "401", {"401"}, 6001);
}

TEST_P(PlatformContract, ListUnreadable) {
  if (Lacks(Scenario::ListUnreadable)) return;
  ExpectListFailureLosesNothing(*adapter, *world, ListFailure::HtmlPage, "an HTML page with 200",
                                {"Resposta não lida"}, 6101);
}

TEST_P(PlatformContract, ListCut) {
  if (Lacks(Scenario::ListCut)) return;
  ExpectListFailureLosesNothing(*adapter, *world, ListFailure::CutJson, "cut mid-JSON", {"Resposta não lida"},
                                6201);
  ExpectListFailureLosesNothing(*adapter, *world, ListFailure::ServerError, "500", {"500"}, 6301);
  ExpectListFailureLosesNothing(*adapter, *world, ListFailure::NoAnswer, "no answer", {"LOGI"}, 6401);
}

TEST_P(PlatformContract, OneBadOrder) {
  if (Lacks(Scenario::OneBadOrder)) return;
  auto orders = PlainOrders(3);
  orders[1].buyer = "Jo\xE3o da Silva";  // Latin-1, not UTF-8
  adapter->SetOrders(orders);
  world->Pass();
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  EXPECT_EQ(world->LinksOf(orders[1].id), 0);
  EXPECT_EQ(world->LinksOf(orders[2].id), 1);
  world->Pass();
  const auto rows = world->Rows();
  const auto setAside = std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.tipo == "PEDI" && r.status == 0 && r.Names(std::to_string(orders[1].id));
  });
  EXPECT_EQ(setAside, 1) << Listed(rows);
}

TEST_P(PlatformContract, SizedSku) {
  if (Lacks(Scenario::SizedSku)) return;
  const Order order = MixedOrder(5001);
  adapter->SetOrders({order});
  world->Pass();
  const long long quote = world->QuoteOf(order.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  struct Expected {
    const char* product;
    int position;
    double quantity;
  };
  for (const Expected& e : {Expected{"CAM001", 2, 2}, Expected{"CAL003", 3, 1}, Expected{"MEIA01", 0, 3}}) {
    SCOPED_TRACE(e.product);
    RawQuery q(world->Db(), "select SAIDA, GD01, GD02, GD03, GD04 from ORC_CORP where NOTA = " + std::to_string(quote) +
                                " and PRODUTO = '" + e.product + "'");
    ASSERT_TRUE(q.next()) << "no item of " << e.product;
    EXPECT_DOUBLE_EQ(q.row().getDouble(0), e.quantity);
    for (int position = 1; position <= 4; ++position)
      EXPECT_DOUBLE_EQ(q.row().getDouble(position), position == e.position ? e.quantity : 0) << "GD0" << position;
    EXPECT_FALSE(q.next());
  }
  EXPECT_EQ(world->Count("select count(*) from ORC_CORP where NOTA = " + std::to_string(quote)), 3);
}

TEST_P(PlatformContract, PushRefused) {
  if (Lacks(Scenario::PushRefused)) return;
  // Refused by the platform: sent again on later passes until it takes.
  const auto orders = PlainOrders(2);
  adapter->SetOrders(orders);
  adapter->FailPushes(PushFailure::Refused);
  world->Pass();
  for (const Order& o : orders) {
    EXPECT_EQ(world->LinksOf(o.id), 1);
    EXPECT_EQ(adapter->PushesTaken(o.id), 0);
  }
  adapter->FailPushes(PushFailure::None);
  world->Pass();
  world->Pass();
  for (const Order& o : orders) {
    EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
    EXPECT_EQ(adapter->PushesTaken(o.id), 1) << "order " << o.id;
  }

  // The service killed after the quote's commit, while the push is on its
  // way: the started-again service sends it.
  // The success row is durable with the quote: a kill -9 then loses none.
  const auto later = PlainOrders(1, 5101);
  adapter->SetOrders(later);
  adapter->FailPushes(PushFailure::KilledWhileSending);
  std::map<std::int64_t, long long> rowsAtKill;
  adapter->OnKilled([&](std::int64_t order) { rowsAtKill[order] = world->ImportRowsOf(order); });
  world->Pass();
  adapter->OnKilled(nullptr);
  EXPECT_EQ(world->LinksOf(5101), 1);
  EXPECT_EQ(adapter->PushesTaken(5101), 0);
  ASSERT_EQ(rowsAtKill.count(5101), 1u);
  EXPECT_EQ(rowsAtKill[5101], 1) << "no success row of order 5101 when the service died\n" << Listed(world->Rows());
  world->Restart();
  adapter->FailPushes(PushFailure::None);
  world->Pass();
  world->Pass();
  EXPECT_EQ(world->LinksOf(5101), 1);
  EXPECT_EQ(adapter->PushesTaken(5101), 1);
  EXPECT_EQ(world->ImportRowsOf(5101), 1) << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 3);
}

TEST_P(PlatformContract, ImportVisible) {
  if (Lacks(Scenario::ImportVisible)) return;
  auto orders = PlainOrders(3);
  orders[2].lines[0].sku = kRefusedSku;
  orders[2].lines[0].productID = 899;
  adapter->SetOrders(orders);
  auto refusedRows = [&] {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PEDI" && r.status == 0 && r.Names(std::to_string(orders[2].id));
    });
  };
  world->Pass();
  world->Pass();
  const auto rows = world->Rows();
  for (int n = 0; n < 2; ++n) {
    const std::string order = std::to_string(orders[n].id), quote = std::to_string(world->QuoteOf(orders[n].id));
    const auto imported = std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PEDI" && r.status == 1 && adapter->IsImportRow(r.mensagem) && r.Names(order) &&
             r.Names(quote);
    });
    EXPECT_EQ(imported, 1) << "order " << order << " quote " << quote << "\n" << Listed(rows);
  }
  EXPECT_EQ(world->LinksOf(orders[2].id), 0);
  EXPECT_EQ(refusedRows(), 1) << Listed(rows);
  const auto refused = std::find_if(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.tipo == "PEDI" && r.status == 0 && r.Names(std::to_string(orders[2].id));
  });
  if (refused != rows.end()) {
    EXPECT_TRUE(refused->Names(kRefusedSku)) << refused->Text();
  }
  world->Restart();
  world->Pass();
  EXPECT_EQ(refusedRows(), 2) << Listed(world->Rows());
}

TEST_P(PlatformContract, ExactlyOnce) {
  if (Lacks(Scenario::ExactlyOnce)) return;
  // The first link write fails after the quote's own statements ran.
  world->Run(R"(
create generator G_CONTRACT_LINKS;
create exception E_CONTRACT_LINK 'falha injetada depois do orcamento';
set term ^ ;
create trigger TRG_CONTRACT_LINK for INTEGRACAO_PEDIDOS before insert as
begin
  if (gen_id(G_CONTRACT_LINKS, 1) = 1) then exception E_CONTRACT_LINK;
end^
set term ; ^
)");
  const Order order = PlainOrders(1)[0];
  adapter->SetOrders({order});
  world->Pass();
  EXPECT_EQ(world->LinksOf(order.id), 0);
  EXPECT_EQ(world->Quotes(), 0);
  EXPECT_EQ(world->Count("select count(*) from ORC_CORP"), 0);
  world->Pass();
  world->Pass();
  EXPECT_EQ(world->LinksOf(order.id), 1);
  EXPECT_EQ(world->Quotes(), 1);
  EXPECT_EQ(world->Count("select count(*) from ORC_CORP"), 1);
}

TEST_P(PlatformContract, FirstPass) {
  if (Lacks(Scenario::FirstPass)) return;
  world->Run("update INTEGRACAO_REST set DATA_UPDATE = null");
  auto orders = PlainOrders(1);
  orders[0].created = kPlatformContractNow - 3;
  adapter->SetOrders(orders);
  world->Pass();
  const auto since = adapter->ListedSince();
  ASSERT_TRUE(since) << "no order window asked for";
  const TDateTime first = kPlatformContractNow - adapter->FirstPassDays();
  EXPECT_GE(*since, first - 1) << FormatDateTime("yyyy-mm-dd hh:nn:ss", *since);
  EXPECT_LE(*since, first + 1.0 / 24) << FormatDateTime("yyyy-mm-dd hh:nn:ss", *since);
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  EXPECT_GE(world->DataUpdate(), kPlatformContractNow);
}

TEST_P(PlatformContract, InvoiceXml) {
  if (Lacks(Scenario::InvoiceXml)) return;
  namespace fs = std::filesystem;
  const std::string keyWith = "41260312345678000195550010000001231000001234";
  const std::string keyLater = "41260312345678000195550010000001241000001240";
  const fs::path folder = fs::path(world->NfeBase()) / "000000001" / "2026" / "03" / "Email";
  fs::create_directories(folder);
  std::ofstream(folder / (keyWith + "-nfe.xml")) << "<nfeProc versao=\"4.00\"><NFe>123</NFe></nfeProc>\n";
  struct Row {
    int invoice;
    std::int64_t order;
    const char* number;
    const std::string& key;
  };
  for (const Row& r : {Row{700, 5001, "000123", keyWith}, Row{701, 5002, "000124", keyLater}}) {
    world->Run("insert into FX_INTEGRACAO_FATURAS (CODIGO_FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC, CODIGO_PEDIDO, "
               "CODIGO_ORCAMENTO, ORDER_ID, DATA_EMISSAO, NUMERO_FATURA, SERIE_FATURA, TOTAL_FATURA, CHAVE_ACESSO, "
               "FILIAL_FATURA, DATA_EMISSAO_HORA, DOCUMENTO_PEDIDO, FATURA_CFOP) values (1, 4, " +
               std::to_string(r.invoice) + ", 0, " + std::to_string(r.invoice - 100) + ", " +
               std::to_string(r.invoice - 400) + ", " + std::to_string(r.order) +
               ", '05.03.2026', '" + r.number + "', '1', 215.5, '" + r.key +
               "', 1, '05.03.2026 14:30:00', '" + std::to_string(r.order) + "', '5.102')");
    world->Run("insert into INTEGRACAO_FATURAS (FILIAL, ENVIRONMENT, CODIGO_FATURA, SYNC) values (1, 4, " +
               std::to_string(r.invoice) + ", 0)");
  }
  auto sync = [&](int invoice) {
    return world->Count("select SYNC from INTEGRACAO_FATURAS where CODIGO_FATURA = " + std::to_string(invoice));
  };
  const std::string missing = (folder / (keyLater + "-nfe.xml")).string();
  auto missingRows = [&] {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PEDI" && r.status == 0 && r.Names("701") && r.Names(missing);
    });
  };

  world->Pass();
  ASSERT_EQ(adapter->InvoiceUploads(5001).size(), 1u);
  EXPECT_NE(adapter->InvoiceUploads(5001)[0].find("<NFe>123</NFe>"), std::string::npos)
      << adapter->InvoiceUploads(5001)[0];
  EXPECT_EQ(sync(700), 1);
  EXPECT_TRUE(adapter->InvoiceUploads(5002).empty());
  EXPECT_EQ(sync(701), 0);
  world->Pass();
  EXPECT_TRUE(adapter->InvoiceUploads(5002).empty());
  EXPECT_EQ(adapter->InvoiceUploads(5001).size(), 1u);
  EXPECT_EQ(missingRows(), 1) << Listed(world->Rows());

  std::ofstream(missing) << "<nfeProc versao=\"4.00\"><NFe>124</NFe></nfeProc>";
  world->Pass();
  ASSERT_EQ(adapter->InvoiceUploads(5002).size(), 1u);
  EXPECT_NE(adapter->InvoiceUploads(5002)[0].find("<NFe>124</NFe>"), std::string::npos);
  EXPECT_EQ(sync(701), 1);
}

TEST_P(PlatformContract, AmountsBalance) {
  if (Lacks(Scenario::AmountsBalance)) return;
  Order order = MixedOrder(5001);
  order.lines[0].discount = 9.80;  // the shirts' own, besides the order's
  if (!adapter->KeepsLineDiscounts()) {
    order.discount = order.AllDiscounts();  // the platform shows them on the order alone
    for (Line& l : order.lines) l.discount = 0;
  }
  adapter->SetOrders({order});
  world->Pass();
  const long long quote = world->QuoteOf(order.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  EXPECT_AMOUNTS_BALANCE(world->Db(), static_cast<std::int32_t>(quote), SentAmounts(*adapter, order));
}

// Two sizes of one store product sold as its variations, at two prices: one
// row of the product holding each size in its column and both lines'
// amounts; the price table's prices never replace the store's. The same
// when the variations' records name only their parent (the sizes then come
// from what the line and the record name).
TEST_P(PlatformContract, VariationSize) {
  if (Lacks(Scenario::VariationSize)) return;
  for (const bool parentReference : {false, true}) {
    SCOPED_TRACE(parentReference ? "variation records naming the parent" : "variation records of their own");
    Order order;
    order.id = parentReference ? 5002 : 5001;
    order.buyer = "Ana Souza";
    order.cpf = kCpf;
    order.created = parentReference ? kPlatformContractNow - 1.0 / 48 : kPlatformContractNow - 1;  // within the window of the stamp moved
    order.lines = {Line{"CAM001-M", 501, 2, 59.90, 0, "CAM001", "M", 602, "7890000000012", parentReference},
                   Line{"CAM001-G", 501, 1, 64.90, 0, "CAM001", "G", 603, "7890000000029", parentReference},
                   Line{kPlainSku, 803, 1, 21.90}};
    order.freight = 12.00;
    adapter->SetOrders({order});
    world->Pass();
    const long long quote = world->QuoteOf(order.id);
    ASSERT_GT(quote, 0) << Listed(world->Rows());
    const auto shirts = RowOf(*world, quote, "CAM001");
    ASSERT_TRUE(shirts) << "not one row of CAM001";
    EXPECT_DOUBLE_EQ(shirts->quantity, 3);
    const double sizes[4] = {0, 2, 1, 0};
    for (int n = 0; n < 4; ++n) EXPECT_DOUBLE_EQ(shirts->sizes[n], sizes[n]) << "GD0" << n + 1;
    EXPECT_AMOUNTS_BALANCE(world->Db(), static_cast<std::int32_t>(quote), SentAmounts(*adapter, order));
  }
}

// A line discounted on its own: the line keeps its discount, the header
// counts it once with the order's own, and the store's total agrees.
TEST_P(PlatformContract, LineDiscount) {
  if (Lacks(Scenario::LineDiscount)) return;
  ASSERT_TRUE(adapter->KeepsLineDiscounts()) << "a platform that sends a line's discount keeps it on the line";
  Order order;
  order.id = 5001;
  order.buyer = "Ana Souza";
  order.cpf = kCpf;
  order.created = kPlatformContractNow - 1;
  order.lines = {Line{kSizedSku, 801, 2, 59.90, 10.00}, Line{kPlainSku, 803, 1, 19.90}};
  order.discount = 5.00;
  order.freight = 12.00;
  adapter->SetOrders({order});
  world->Pass();
  const long long quote = world->QuoteOf(order.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  EXPECT_AMOUNTS_BALANCE(world->Db(), static_cast<std::int32_t>(quote), SentAmounts(*adapter, order));
  EXPECT_TRUE(OrderRows(*world, order.id, 0).empty()) << Listed(world->Rows());
}

// Amounts the quote cannot take: a price beyond what its columns hold, one
// no number holds, and (where a line carries a discount of its own) a
// discount above the line's gross. Each such order is set aside alone with
// its row; the sound one of the same pass is written, and no statement the
// database cannot read is sent.
TEST_P(PlatformContract, AmountsOutOfReach) {
  if (Lacks(Scenario::AmountsOutOfReach)) return;
  auto order = [](std::int64_t AId, Line ALine) {
    Order o;
    o.id = AId;
    o.buyer = "Ana Souza";
    o.cpf = kCpf;
    o.created = kPlatformContractNow - 1 + (AId - 5000) / (24.0 * 60);
    o.lines = {std::move(ALine)};
    return o;
  };
  std::vector<Order> orders = {order(5001, Line{kPlainSku, 803, 1, 19.90}),
                               order(5002, Line{kPlainSku, 803, 1, 1e200}),
                               order(5003, Line{kPlainSku, 803, 1, HUGE_VAL})};
  if (adapter->KeepsLineDiscounts()) orders.push_back(order(5004, Line{kPlainSku, 803, 2, 100, 500}));
  adapter->SetOrders(orders);
  world->Pass();
  EXPECT_GT(world->QuoteOf(5001), 0) << Listed(world->Rows());
  for (std::size_t i = 1; i < orders.size(); ++i) {
    SCOPED_TRACE(orders[i].id);
    EXPECT_EQ(world->LinksOf(orders[i].id), 0);
    const auto rows = OrderRows(*world, orders[i].id, 0);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("não importado"); }))
        << Listed(world->Rows());
  }
  for (const LogRow& r : world->Rows()) EXPECT_FALSE(r.Names("Dynamic SQL Error")) << r.Text();
}

// A size the ERP switched off: every platform's order waits with a row
// saying so, and comes in once the size is on again.
TEST_P(PlatformContract, SizeSwitchedOff) {
  if (Lacks(Scenario::SizeSwitchedOff)) return;
  world->Run("update PRODUTO_GRADE set GRADE02 = 'N' where PRODUTO = 'CAM001'");
  Order order = MixedOrder(5001);
  adapter->SetOrders({order});
  world->Pass();
  EXPECT_EQ(world->LinksOf(order.id), 0);
  EXPECT_EQ(world->Quotes(), 0);
  const auto rows = OrderRows(*world, order.id, 0);
  const bool said = std::any_of(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.Names("Tamanho \"M\"") && r.Names("CAM001") && r.Names("Inativa");
  });
  EXPECT_TRUE(said) << Listed(world->Rows());
  world->Run("update PRODUTO_GRADE set GRADE02 = 'S' where PRODUTO = 'CAM001'");
  world->Pass();
  EXPECT_EQ(world->LinksOf(order.id), 1) << Listed(world->Rows());

  // No PRODUTO_GRADE row at all: every size is off, and the row names the
  // size as the product's grid does.
  world->Run("delete from PRODUTO_GRADE where PRODUTO = 'CAM001'");
  Order later = MixedOrder(5002);
  later.created = kPlatformContractNow - 1.0 / 48;  // within the window of the stamp moved
  adapter->SetOrders({later});
  world->Pass();
  EXPECT_EQ(world->LinksOf(later.id), 0);
  const auto laterRows = OrderRows(*world, later.id, 0);
  EXPECT_TRUE(std::any_of(laterRows.begin(), laterRows.end(), [](const LogRow& r) {
    return r.Names("Tamanho \"M\"") && r.Names("CAM001") && r.Names("Inativa");
  })) << Listed(world->Rows());
  world->Run("insert into PRODUTO_GRADE (PRODUTO, GRADE01, GRADE02, GRADE03) values ('CAM001', 'S', 'S', 'S')");
  world->Pass();
  EXPECT_EQ(world->LinksOf(later.id), 1) << Listed(world->Rows());
}

// A store total that is not items - discount + freight: the quote is made,
// and a row names the order, the store's figure and the one its parts make.
TEST_P(PlatformContract, TotalDisagrees) {
  if (Lacks(Scenario::TotalDisagrees)) return;
  Order order = MixedOrder(5001);
  order.statedTotal = order.Total() + 25.00;
  adapter->SetOrders({order});
  world->Pass();
  const long long quote = world->QuoteOf(order.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const auto rows = OrderRows(*world, order.id, 0);
  const bool named = std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.Names(RowMoney(*order.statedTotal)) && r.Names(RowMoney(order.Total()));
  });
  EXPECT_TRUE(named) << "no row names " << RowMoney(*order.statedTotal) << " and " << RowMoney(order.Total()) << ":\n"
                     << Listed(world->Rows());
}

// ---------------------------------------------------------------------------
// The balance of a quote (platform_contract.h)

namespace {

// Amounts are compared to the cent; the item's price and total are single
// precision in the table.
constexpr double kCent = 0.005;
// PER_DESC is written with six decimals.
constexpr double kPercent = 1e-5;

struct Row {
  double total = 0, gross = 0, discount = 0, percent = 0;
};

}  // namespace

std::vector<std::string> AmountsBalanceFaults(const TestDatabase& db, std::int32_t quote, const SentOrder& sent) {
  std::vector<std::string> faults;
  auto differ = [&](const std::string& what, double stored, double expected, double within = kCent) {
    if (std::fabs(stored - expected) > within)
      faults.push_back(what + ": " + Money(stored) + " stored, " + Money(expected) + " expected");
  };

  std::map<std::string, Row> rows;  // by product
  {
    RawQuery q(db, "select PRODUTO, TOTAL_PRODUTO, TOTAL_PRODUTO_BRUTO, VLR_DESC, PER_DESC from ORC_CORP where NOTA = " +
                       std::to_string(quote));
    while (q.next()) {
      const std::string product = q.row().getString(0);
      if (rows.count(product)) faults.push_back("product " + product + " in more than one row");
      rows[product] = {q.row().getDouble(1), q.row().getDouble(2), q.row().getDouble(3), q.row().getDouble(4)};
    }
  }
  std::map<std::string, Row> expected;
  double sentGross = 0;
  for (const SentLine& line : sent.Lines) {
    expected[line.Product].gross += line.Gross;
    expected[line.Product].discount += line.Discount;
    sentGross += line.Gross;
  }
  double lineTotals = 0, lineGross = 0;
  for (const auto& [product, row] : rows) {
    lineTotals += std::round(row.total * 100) / 100;
    lineGross += row.gross;
    const auto sentRow = expected.find(product);
    if (sentRow == expected.end()) {
      faults.push_back("row of product " + product + " that the platform did not send");
      continue;
    }
    differ("gross of " + product, row.gross, sentRow->second.gross);
    differ("discount of " + product, row.discount, sentRow->second.discount);
    differ("total of " + product + " against its gross", row.total, row.gross);
    const double percent = row.gross > 0 ? row.discount / row.gross * 100 : 0;
    if (std::fabs(row.percent - percent) > kPercent)
      faults.push_back("discount percentage of " + product + ": " + std::to_string(row.percent) + " stored, " +
                       std::to_string(percent) + " agrees with its discount");
  }
  for (const auto& [product, row] : expected)
    if (!rows.count(product)) faults.push_back("no row of product " + product);
  differ("the lines' gross against the platform's", lineGross, sentGross);

  RawQuery header(db, "select TOTAL_PRODUTO, FRETE, DESCONTO, TOTAL_NOTA from ORCAMENTO where CODIGO = " +
                          std::to_string(quote));
  if (!header.next()) {
    faults.push_back("no quote " + std::to_string(quote));
    return faults;
  }
  const double products = header.row().getDouble(0), freight = header.row().getDouble(1),
               discount = header.row().getDouble(2), total = header.row().getDouble(3);
  differ("products against the lines' gross", products, lineGross);
  differ("products against the lines' totals", products, lineTotals);
  differ("freight", freight, sent.Freight);
  differ("discount", discount, sent.Discount);
  double others = 0;
  std::string named;
  for (const SentCharge& charge : sent.OtherCharges) {
    others += charge.Amount;
    named += " + " + charge.Name;
  }
  differ("total against products - discount + freight" + named, total, products - discount + freight + others);
  differ("total against the platform's", total, sentGross - sent.Discount + sent.Freight + others);
  return faults;
}

std::int32_t QuoteOfPlatformOrder(const TestDatabase& db, std::int32_t environment, std::int64_t order) {
  RawQuery q(db, "select LANCAMENTO from INTEGRACAO_PEDIDOS where MOVIMENTO = 'ORC' and ENVIRONMENT = " +
                     std::to_string(environment) + " and ID = " + std::to_string(order));
  return q.next() ? q.row().getInt32(0) : 0;
}

namespace {

// The settings columns of an adapter that hold a credential, and their values.
std::map<std::string, std::string> CredentialColumns(const PlatformAdapter& AAdapter) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : AAdapter.SettingsColumns()) {
    if (name != "CONSUMER_KEY" && name != "CONSUMER_SECRET" && name != "ACCESS_TOKEN" && name != "REFRESH_TOKEN" &&
        name != "CODE_APP")
      continue;
    if (value.size() > 2 && value.front() == '\'' && value.back() == '\'') out[name] = value.substr(1, value.size() - 2);
  }
  return out;
}

long long FailureRows(const std::vector<LogRow>& ARows) {
  return std::count_if(ARows.begin(), ARows.end(), [](const LogRow& r) { return r.status == 0; });
}

}  // namespace

// Nothing listens at the platform's address: the row and the day-file line
// say why (the connection refused, with the address), and the window is read
// again.
TEST_P(PlatformContract, NoAnswer) {
  if (Lacks(Scenario::NoAnswer)) return;
  const auto orders = PlainOrders(2);
  adapter->SetOrders(orders);
  world->PointAt("127.0.0.1", 1);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 0);
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  const std::string cause = adapter->NoAnswerCause("127.0.0.1", 1);
  const auto rows = world->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) { return r.status == 0 && r.Names(cause); }))
      << "no row says \"" << cause << "\":\n" << Listed(rows);
  for (const LogRow& r : rows) EXPECT_FALSE(r.status == 0 && !r.Names(cause)) << "a row without the cause: " << r.Text();
  EXPECT_NE(world->DayFiles().find(cause), std::string::npos) << world->DayFiles();
}

// The platform's address is plain http to a host that is not loopback: no
// request carries a credential of the settings; a row names the setting.
TEST_P(PlatformContract, KeyOverPlainHttp) {
  if (Lacks(Scenario::KeyOverPlainHttp)) return;
  const auto credentials = CredentialColumns(*adapter);
  ASSERT_FALSE(credentials.empty()) << "the adapter's settings hold no credential";
  adapter->SetOrders(PlainOrders(2));
  world->PointAt("0.0.0.0");  // reaches the fake, but is no loopback name
  world->Pass();
  world->Pass();
  EXPECT_EQ(world->Quotes(), 0);
  for (const RecordedRequest& r : adapter->Server().requests()) {
    EXPECT_TRUE(r.header("Authorization").empty()) << r.target;
    std::string sent = r.target + "\n" + r.body;
    for (const auto& [name, value] : r.headers) sent += "\n" + value;
    for (const auto& [setting, value] : credentials) {
      EXPECT_EQ(sent.find(value), std::string::npos) << setting << " sent in " << sent;
      EXPECT_EQ(sent.find(http::EncodeQueryValue(value)), std::string::npos) << setting << " sent in " << sent;
    }
  }
  const auto rows = world->Rows();
  const bool named = std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 0 && r.Names("http sem criptografia") &&
           std::any_of(credentials.begin(), credentials.end(), [&](const auto& c) { return r.Names(c.first); });
  });
  EXPECT_TRUE(named) << "no row names the credential refused:\n" << Listed(rows);
}

// The service stops while a request waits for its answer, at each request of
// a pass in turn: no failure row is written about it.
TEST_P(PlatformContract, StopWhileReading) {
  if (Lacks(Scenario::StopWhileReading)) return;
  HttpTestServer& server = adapter->Server();
  adapter->SetOrders(PlainOrders(1, 5001));
  std::size_t before = server.requests().size();
  world->Pass();
  ASSERT_EQ(world->LinksOf(5001), 1);
  const std::size_t requests = std::min<std::size_t>(server.requests().size() - before, 12);
  for (std::size_t n = 0; n < requests; ++n) {
    SCOPED_TRACE("stopped at request " + std::to_string(n + 1) + " of the pass");
    world->ClearRows();
    adapter->SetOrders(PlainOrders(1, 5101 + static_cast<std::int64_t>(n)));
    before = server.requests().size();
    server.holdRequestAt(before + n);
    world->Pass();
    const bool cut = server.requests().size() > before + n;
    server.releaseHeld();
    EXPECT_EQ(FailureRows(world->Rows()), 0) << (cut ? "" : "(no request held) ") << Listed(world->Rows());
  }
}

// The same refusal on every pass (a key the platform no longer takes): one
// row when it starts, none while it lasts, one when it ends.
TEST_P(PlatformContract, RefusedEveryPass) {
  if (Lacks(Scenario::RefusedEveryPass)) return;
  const auto orders = PlainOrders(2, 6501);
  adapter->SetOrders(orders);
  adapter->FailLists(ListFailure::Refused401);
  world->Pass();
  const long long first = FailureRows(world->Rows());
  EXPECT_GE(first, 1) << Listed(world->Rows());
  world->Pass();
  world->Pass();
  EXPECT_EQ(FailureRows(world->Rows()), first) << Listed(world->Rows());
  adapter->FailLists(std::nullopt);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
  const auto rows = world->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 1 && r.Names(adapter->ListResource()) && r.Names("voltou a responder");
  })) << Listed(rows);
}

// More orders registered in one instant than one answer holds, where the
// platform cuts an answer and has no page or finer filter: every order the
// answers give is imported, and a row names the instant and what may be
// missing while DATA_UPDATE stays, so nothing is passed over unsaid.
TEST_P(PlatformContract, FullAnswerOfOneInstant) {
  if (Lacks(Scenario::FullAnswerOfOneInstant)) return;
  const int cap = adapter->PageSize();
  auto orders = PlainOrders(3 * cap);
  for (Order& o : orders) o.created = kPlatformContractNow - 1;
  adapter->SetOrders(orders);
  world->Pass();
  const auto imported =
      std::count_if(orders.begin(), orders.end(), [&](const Order& o) { return world->LinksOf(o.id) == 1; });
  EXPECT_GE(imported, cap);
  if (imported == static_cast<long>(orders.size())) return;
  const std::string minute = FormatDateTime("yyyy-mm-dd hh:nn", kPlatformContractNow - 1);
  const auto rows = world->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) { return r.status == 0 && r.Names(minute); }))
      << imported << " of " << orders.size() << " imported and no row names " << minute << ":\n" << Listed(rows);
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
}

namespace {

// The platform changes the order's status (PlatformAdapter::ChangeStatus),
// the settings row naming the new status where the client lists by status;
// false where the client reads no change of an order's status.
bool StatusChanged(PlatformAdapter& AAdapter, const PlatformContractWorld& AWorld, std::int64_t AOrder) {
  if (!AAdapter.ChangeStatus(AOrder)) return false;
  if (const auto setting = AAdapter.StatusSettingOfAChange())
    AWorld.Run("update INTEGRACAO_REST set ORDER_STATUS = " + SqlText(*setting) +
               " where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  return true;
}

// The orders imported by one pass while the platform refuses their pushes,
// so that they stay listed: their quotes (0 for one not imported).
std::vector<long long> ImportedStayingListed(PlatformAdapter& AAdapter, PlatformContractWorld& AWorld,
                                             const std::vector<Order>& AOrders) {
  AAdapter.SetOrders(AOrders);
  AAdapter.FailPushes(PushFailure::Refused);
  AWorld.Pass();
  std::vector<long long> quotes;
  for (const Order& o : AOrders) quotes.push_back(AWorld.QuoteOf(o.id));
  return quotes;
}

}  // namespace

// A linked order listed again (its push refused, or its window read again)
// leaves its quote and its record as they are while the platform's order is
// as it was; the one the platform changed is written again (its record
// holds the change), a change of its status alone too.
TEST_P(PlatformContract, UnchangedNotRewritten) {
  if (Lacks(Scenario::UnchangedNotRewritten)) return;
  auto orders = PlainOrders(2);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  // every write of a linked quote keeps its record again, with its time
  auto unmark = [&] { world->Run("update ORV_PEDIDOS_GRAVADOS set GRAVADO = null"); };
  auto written = [&](long long AQuote) {
    return world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where GRAVADO is not null and ORCAMENTO = " +
                        std::to_string(AQuote)) == 1;
  };
  auto readAgain = [&] {
    world->StampBack();
    world->Pass();
  };
  unmark();
  readAgain();
  EXPECT_FALSE(written(quotes[0])) << "an order listed again as it was wrote its quote again";
  EXPECT_FALSE(written(quotes[1])) << "an order listed again as it was wrote its quote again";
  orders[0].buyer = "Cliente Renomeado";
  adapter->SetOrders(orders);
  readAgain();
  EXPECT_TRUE(written(quotes[0])) << "the order the platform changed was not written again\n" << Listed(world->Rows());
  EXPECT_FALSE(written(quotes[1]));
  EXPECT_EQ(world->Quotes(), 2);

  if (!StatusChanged(*adapter, *world, orders[1].id)) {
    std::cout << "[ note ] " << GetParam().name << " - UnchangedNotRewritten: the client reads no status of an order\n";
    return;
  }
  unmark();
  readAgain();
  EXPECT_TRUE(written(quotes[1])) << "a change of the order's status alone did not reach its quote\n"
                                  << Listed(world->Rows());
  EXPECT_FALSE(written(quotes[0]));
  EXPECT_EQ(world->Quotes(), 2);
}

namespace {

// The operator's edits of quotes in the ERP (OBS_INT noted, every line's
// quantity made 7); whether a quote still holds them.
std::function<bool(long long)> EditInTheErp(PlatformContractWorld& AWorld, const std::vector<long long>& AQuotes) {
  std::string list;
  for (long long q : AQuotes) list += (list.empty() ? "" : ", ") + std::to_string(q);
  AWorld.Run("update ORCAMENTO set OBS_INT = 'CONFERIDO' where CODIGO in (" + list + ")");
  AWorld.Run("update ORC_CORP set SAIDA = 7 where NOTA in (" + list + ")");
  return [&AWorld](long long AQuote) {
    return AWorld.Count("select count(*) from ORCAMENTO where cast(OBS_INT as varchar(20)) = 'CONFERIDO' and CODIGO = " +
                        std::to_string(AQuote)) == 1 &&
           AWorld.Count("select count(*) from ORC_CORP where SAIDA <> 7 and NOTA = " + std::to_string(AQuote)) == 0;
  };
}

}  // namespace

// The operator edits a linked quote in the ERP (OBS_INT, an item's
// quantity) while its order stays listed; the service is started again, and
// a second service on the same database reads the same list: the quote
// stays as the operator left it while the platform's order is as it was.
// What was written is read from the database, not from the run: each
// quote's record is there with what the quote held, and one taken away
// after the restart is made again from the quote as it stands. Once the
// platform changes the order's buyer, its header is written again and the
// operator's note and quantities stay.
TEST_P(PlatformContract, RestartKeepsEdits) {
  if (Lacks(Scenario::RestartKeepsEdits)) return;
  auto orders = PlainOrders(2, 5101);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  const std::string both = std::to_string(quotes[0]) + ", " + std::to_string(quotes[1]);
  EXPECT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where ORC_ITENS is not null and ADOTADO = 0 and "
                         "ORCAMENTO in (" + both + ")"),
            2)
      << "what the quotes were written with is not in the database";
  const auto edited = EditInTheErp(*world, quotes);
  world->Restart();
  world->Run("delete from ORV_PEDIDOS_GRAVADOS where ORCAMENTO = " + std::to_string(quotes[1]));
  world->StampBack();
  world->Pass();
  for (long long q : quotes) EXPECT_TRUE(edited(q)) << "a restart wrote quote " << q << " over the operator's edits";
  // (a platform whose linked orders are not read again keeps no record of them)
  const bool readAgain = !adapter->NotApplicable(Scenario::ChangeTakenOrTold);
  if (readAgain) {
    EXPECT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where ADOTADO = 1 and ORCAMENTO = " +
                           std::to_string(quotes[1])),
              1)
        << "a record taken away was not made again from the quote as it stands";
  }
  world->StampBack();
  world->PassOfASecondService();
  for (long long q : quotes)
    EXPECT_TRUE(edited(q)) << "a second service wrote quote " << q << " over the operator's edits";
  EXPECT_EQ(world->Quotes(), 2);
  if (adapter->NotApplicable(Scenario::UnchangedNotRewritten)) return;  // never written again
  auto header = [&](long long AQuote) {
    RawQuery q(world->Db(), "select CABECALHO from ORV_PEDIDOS_GRAVADOS where ORCAMENTO = " + std::to_string(AQuote));
    return q.next() ? q.row().getString(0) : std::string();
  };
  const std::string before = header(quotes[0]);
  orders[0].buyer = "Cliente Renomeado";
  adapter->SetOrders(orders);
  world->Restart();
  world->StampBack();
  world->Pass();
  EXPECT_NE(header(quotes[0]), before) << "the order the platform changed was not written again\n"
                                       << Listed(world->Rows());
  for (long long q : quotes) EXPECT_TRUE(edited(q)) << "quote " << q << " lost the operator's edits";
  for (const LogRow& r : world->Rows()) EXPECT_FALSE(r.Names("não importado")) << r.Text();
}

// A quantity and the freight changed on the platform after the order was
// imported, while it stays listed: its quote takes them, or one row tells
// the operator what changed and was not taken (not repeated by the next
// pass, nor by a restart).
TEST_P(PlatformContract, ChangeTakenOrTold) {
  if (Lacks(Scenario::ChangeTakenOrTold)) return;
  auto orders = PlainOrders(1, 5301);
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  world->ClearRows();
  orders[0].lines[0].quantity = 3;
  orders[0].freight = 12.5;
  adapter->SetOrders(orders);
  world->StampBack();
  world->Pass();
  const auto row = RowOf(*world, quote, kPlainSku);
  const bool taken = row && row->quantity == 3 &&
                     world->Count("select count(*) from ORCAMENTO where FRETE = 12.5 and CODIGO = " +
                                  std::to_string(quote)) == 1;
  auto told = [&] {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    return std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("mudou na plataforma"); });
  };
  if (taken) {
    EXPECT_EQ(told(), 0) << Listed(world->Rows());
  } else {
    EXPECT_EQ(told(), 1) << "the change was neither taken nor told\n" << Listed(world->Rows());
    const auto rows = OrderRows(*world, orders[0].id, 0);
    EXPECT_TRUE(AnyNames(rows, "12,50")) << "the row does not name the new freight\n" << Listed(rows);
  }
  PassAgainAndAfterARestart(*world);
  EXPECT_EQ(told(), taken ? 0 : 1) << "told again\n" << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 1);
  // the record names its platform order, by which a pass reads it ahead
  EXPECT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where PEDIDO_ID = " +
                         std::to_string(orders[0].id) + " and ORCAMENTO = " + std::to_string(quote)),
            1);

  // then the freight alone: taken, or told as a change of the freight only
  orders[0].freight = 22.5;
  adapter->SetOrders(orders);
  world->StampBack();
  world->Pass();
  if (taken) {
    EXPECT_EQ(world->Count("select count(*) from ORCAMENTO where FRETE = 22.5 and CODIGO = " + std::to_string(quote)),
              1);
    EXPECT_EQ(told(), 0) << Listed(world->Rows());
  } else {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    ASSERT_EQ(told(), 2) << Listed(rows);
    const LogRow& last = rows.back();
    EXPECT_TRUE(last.Names("o frete, de 12,50 para 22,50")) << last.Text();
    EXPECT_FALSE(last.Names("os itens ou seus valores")) << "a change of the freight alone told as one of the items: "
                                                         << last.Text();
  }

  // the operator changes who pays the freight (FRETE_CONTA), the platform
  // the freight: the row names each side's change as it is
  const auto toldBefore = told();
  world->Run("update ORCAMENTO set FRETE_CONTA = 3 where CODIGO = " + std::to_string(quote));
  orders[0].freight = 30;
  adapter->SetOrders(orders);
  world->StampBack();
  world->Pass();
  const auto rows = OrderRows(*world, orders[0].id, 0);
  ASSERT_EQ(told(), toldBefore + 1) << Listed(rows);
  EXPECT_TRUE(rows.back().Names("o frete, de 22,50 para 30,00")) << rows.back().Text();
  EXPECT_TRUE(rows.back().Names("a conta do frete (FRETE_CONTA)")) << rows.back().Text();
  EXPECT_FALSE(rows.back().Names("de 22,50 para 22,50")) << rows.back().Text();
}

// The record's table lacks a column of this release (ORC_FRETE_PARTE, as
// after an upgrade whose statement was not run): the pass imports nothing,
// names the column in one row of its own (none naming the order), takes no
// quote number and keeps DATA_UPDATE; once the column is added the order
// comes in.
TEST_P(PlatformContract, RecordColumnMissing) {
  if (Lacks(Scenario::UpgradeWithoutRecord)) return;
  world->Run("alter table ORV_PEDIDOS_GRAVADOS drop ORC_FRETE_PARTE");
  const auto orders = PlainOrders(1, 5901);
  adapter->SetOrders(orders);
  const std::string generator = "select gen_id(GEN_ORCAMENTO, 0) from RDB$DATABASE";
  const long long number = world->Count(generator);
  const TDateTime stamp = world->DataUpdate();
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(world->Quotes(), 0) << Listed(rows);
  EXPECT_EQ(world->Count(generator), number) << "a quote number was taken";
  EXPECT_EQ(world->DataUpdate(), stamp);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("ORC_FRETE_PARTE"); }), 1)
      << Listed(rows);
  for (const LogRow& r : rows) EXPECT_FALSE(r.Names(std::to_string(orders[0].id))) << r.Text();
  world->Run("alter table ORV_PEDIDOS_GRAVADOS add ORC_FRETE_PARTE varchar(64)");
  world->StampBack();
  world->Pass();
  EXPECT_EQ(world->Quotes(), 1) << Listed(world->Rows());
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
}

// An order the platform sets back to the status the client reads it in
// after its push took (the shop's own doing) is pushed again, once a pass,
// on every platform that pushes a status; its quote is neither written
// again nor made twice.
TEST_P(PlatformContract, SetBackToWaiting) {
  if (Lacks(Scenario::SetBackToWaiting)) return;
  if (adapter->NotApplicable(Scenario::PushRefused)) {
    GTEST_SKIP() << GetParam().name << " - SetBackToWaiting: the client pushes no status";
  }
  const auto orders = PlainOrders(1, 5201);
  adapter->SetOrders(orders);
  world->Pass();
  ASSERT_EQ(adapter->PushesTaken(orders[0].id), 1) << Listed(world->Rows());
  adapter->SetOrders(orders);  // waiting again
  world->StampBack();
  world->Pass();
  EXPECT_EQ(adapter->PushesTaken(orders[0].id), 2) << "an order set back to waiting was not pushed again\n"
                                                   << Listed(world->Rows());
  world->Restart();
  world->StampBack();
  world->Pass();
  EXPECT_EQ(adapter->PushesTaken(orders[0].id), 2) << "pushed again while out of the waiting status";
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  EXPECT_EQ(world->Quotes(), 1);
}

// The operator notes a linked quote (OBS_INT), changes its document type
// and one of its lines in the ERP; the platform changes another line of the
// order: the quote stays as the operator has it (the platform's line is not
// written over the operator's quantities, the note is never written over),
// and one row names the quote, the platform's order and what changed on each
// side (the items, never the header the platform left), not again on the
// next pass nor after a restart.
TEST_P(PlatformContract, OperatorAndPlatformBothChanged) {
  if (Lacks(Scenario::OperatorAndPlatformBothChanged)) return;
  if (const auto why = adapter->NotApplicable(Scenario::ChangeTakenOrTold)) {
    GTEST_SKIP() << GetParam().name << " - OperatorAndPlatformBothChanged: " << *why;
  }
  auto orders = PlainOrders(1, 5351);
  orders[0].lines.push_back({kSizedSku, 801, 2, 59.90});
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  world->Run("update ORCAMENTO set OBS_INT = 'CONFERIDO' where CODIGO = " + q);
  world->Run("update ORC_CORP set SAIDA = 5 where PRODUTO = 'MEIA01' and NOTA = " + q);
  // (and a column of the header, which the platform's change leaves alone)
  world->Run("update ORCAMENTO set TIPO_DOC = 'BOL' where CODIGO = " + q);
  orders[0].lines[1].quantity = 3;
  adapter->SetOrders(orders);
  world->ClearRows();
  world->StampBack();
  world->Pass();
  auto asTheOperatorLeftIt = [&] {
    const auto plain = RowOf(*world, quote, "MEIA01"), sized = RowOf(*world, quote, "CAM001");
    return plain && plain->quantity == 5 && sized && sized->quantity == 2 &&
           world->Count("select count(*) from ORCAMENTO where cast(OBS_INT as varchar(20)) = 'CONFERIDO' and "
                        "TIPO_DOC = 'BOL' and CODIGO = " + q) == 1;
  };
  EXPECT_TRUE(asTheOperatorLeftIt()) << Listed(world->Rows());
  auto told = [&] {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.Names("mudou na plataforma") && r.Names("também foi alterado") && r.Names(q);
    });
  };
  EXPECT_EQ(told(), 1) << "the change on both sides was not told once\n" << Listed(world->Rows());
  for (const LogRow& r : OrderRows(*world, orders[0].id, 0))
    EXPECT_FALSE(r.Names("os dados do")) << "a change of the header told where the platform changed a quantity alone\n"
                                         << r.Text();
  PassAgainAndAfterARestart(*world);
  EXPECT_EQ(told(), 1) << "told again\n" << Listed(world->Rows());
  EXPECT_TRUE(asTheOperatorLeftIt());
  EXPECT_EQ(world->Quotes(), 1);
}

// A database from before the service kept what it wrote: its orders were
// imported, the operator edited their quotes, and the table is not there. The
// new service tells no linked order "não importado", writes no quote over,
// imports nothing it cannot record and names the table once; once the table
// is made from the file shipped with the program, the linked quotes are
// taken as they stand (the edits stay; a later change of the platform is
// written only where the quote still holds what was taken, else told), and
// the new order comes in.
TEST_P(PlatformContract, UpgradeWithoutRecord) {
  if (Lacks(Scenario::UpgradeWithoutRecord)) return;
  auto orders = PlainOrders(2, 5401);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  world->Run("drop table ORV_PEDIDOS_GRAVADOS");
  const std::string both = std::to_string(quotes[0]) + ", " + std::to_string(quotes[1]);
  const auto edited = EditInTheErp(*world, quotes);
  const Order later = PlainOrders(1, 5451)[0];
  orders.push_back(later);
  adapter->SetOrders(orders);
  world->Restart();
  world->ClearRows();
  world->StampBack();
  world->Pass();
  world->Pass();
  const auto rows = world->Rows();
  for (const LogRow& r : rows) {
    EXPECT_FALSE(r.Names("não importado")) << r.Text();
    EXPECT_FALSE(r.Names("não gravado")) << r.Text();
  }
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const LogRow& r) {
                            return r.status == 0 && r.Names("ORV_PEDIDOS_GRAVADOS") && r.Names("create table");
                          }),
            1)
      << Listed(rows);
  EXPECT_EQ(world->LinksOf(later.id), 0) << "imported with nowhere to record it";
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  for (long long q : quotes) EXPECT_TRUE(edited(q)) << "quote " << q << " written over before the upgrade";

  // made as the start names it (the table's block of the shipped file)
  for (const TServiceTableGap& gap : MissingServiceTables())
    for (const std::string& statement : gap.Statements()) world->Run(statement);
  world->ClearRows();
  world->Pass();
  EXPECT_EQ(world->LinksOf(later.id), 1) << Listed(world->Rows());
  for (long long q : quotes) EXPECT_TRUE(edited(q)) << "quote " << q << " written over once the table was made";
  EXPECT_EQ(world->Quotes(), 3);
  if (adapter->NotApplicable(Scenario::ChangeTakenOrTold)) return;  // a linked order is not read again
  EXPECT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where ADOTADO = 1 and ORCAMENTO in (" + both + ")"),
            2);
  // the operator edits the first quote again once it was taken: the
  // platform's change to it is told, never written over the edit
  const std::string first = std::to_string(quotes[0]);
  world->Run("update ORC_CORP set SAIDA = 8 where NOTA = " + first);
  orders[0].lines[0].quantity = 4;
  adapter->SetOrders(orders);
  world->StampBack();
  world->Pass();
  world->Pass();
  EXPECT_EQ(world->Count("select count(*) from ORC_CORP where SAIDA <> 8 and NOTA = " + first), 0)
      << "quote " << first << " written over by the platform's change";
  EXPECT_TRUE(edited(quotes[1]));
  const auto told = OrderRows(*world, orders[0].id, 0);
  EXPECT_EQ(std::count_if(told.begin(), told.end(), [](const LogRow& r) { return r.Names("mudou na plataforma"); }), 1)
      << Listed(world->Rows());
  for (const LogRow& r : world->Rows()) EXPECT_FALSE(r.Names("não importado")) << r.Text();
}


namespace {

// The process ends: nothing after the point that throws it runs.
struct ProcessEnds {};

// The service killed right after the next quote's write of a platform order
// commits (what is durable then is what a kill -9 leaves); let go when
// destroyed. Ended() tells whether it came to that point.
class EndAfterNextCommit {
 public:
  explicit EndAfterNextCommit(PlatformAdapter& AAdapter) {
    SetQuoteCommittedPoint([this, &AAdapter](std::int64_t) {
      if (ended_) return;
      ended_ = true;
      AAdapter.Killed() = true;
      throw ProcessEnds{};
    });
  }
  ~EndAfterNextCommit() { SetQuoteCommittedPoint(nullptr); }
  bool Ended() const { return ended_; }

 private:
  bool ended_ = false;
};

}  // namespace

// The service is killed right after a quote's write commits, on the import
// and on a rewrite, while the order stays listed; the platform changes the
// order meanwhile and a service started again reads it: the change is
// written or told (never taken as if the quote had been written with it),
// and the service's own write is never taken for an operator's edit.
TEST_P(PlatformContract, CrashBetweenQuoteAndRecord) {
  if (Lacks(Scenario::CrashBetweenQuoteAndRecord)) return;
  if (const auto why = adapter->NotApplicable(Scenario::ChangeTakenOrTold)) {
    GTEST_SKIP() << GetParam().name << " - CrashBetweenQuoteAndRecord: " << *why;
  }
  auto orders = PlainOrders(1, 5501);
  orders[0].lines[0].quantity = 2;
  adapter->SetOrders(orders);
  adapter->FailPushes(PushFailure::Refused);
  {
    EndAfterNextCommit end(*adapter);
    world->Pass();
    ASSERT_TRUE(end.Ended()) << Listed(world->Rows());
  }
  const long long quote = world->QuoteOf(orders[0].id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  auto told = [&](const std::string& AWhat) {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    return std::count_if(rows.begin(), rows.end(),
                         [&](const LogRow& r) { return r.Names("mudou na plataforma") && r.Names(AWhat); });
  };
  orders[0].lines[0].quantity = 3;
  adapter->SetOrders(orders);
  world->Restart();
  world->ClearRows();
  world->StampBack();
  world->Pass();
  const auto row = RowOf(*world, quote, kPlainSku);
  ASSERT_TRUE(row.has_value());
  if (row->quantity != 3)
    EXPECT_EQ(told("os itens"), 1) << "a change made while the service was down was neither written nor told\n"
                                   << Listed(world->Rows());
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  EXPECT_EQ(world->Quotes(), 1);
  if (row->quantity != 3) return;  // the items are not written again: nothing to kill it after

  // killed after a rewrite of the items commits
  orders[0].lines[0].quantity = 4;
  adapter->SetOrders(orders);
  world->StampBack();
  {
    EndAfterNextCommit end(*adapter);
    world->Pass();
    ASSERT_TRUE(end.Ended()) << "the items' change was not written\n" << Listed(world->Rows());
  }
  orders[0].lines[0].quantity = 5;
  adapter->SetOrders(orders);
  world->Restart();
  world->ClearRows();
  world->StampBack();
  world->Pass();
  EXPECT_EQ(RowOf(*world, quote, kPlainSku).value_or(SizedRow{}).quantity, 5) << Listed(world->Rows());
  EXPECT_EQ(told("também foi alterado"), 0) << "the service's own write taken for the operator's\n"
                                            << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 1);
}

namespace {

// The platform's statuses, mapped to the quote statuses 3, 4, ... (as the
// world maps them from the start).
std::vector<std::string> MapOrderStatuses(const PlatformAdapter& AAdapter, const PlatformContractWorld& AWorld) {
  if (const std::string rows = StatusMappingRows(AAdapter); !rows.empty()) AWorld.Run(rows);
  return AAdapter.OrderStatuses();
}

}  // namespace

// The database refuses an order's status (its log table missing): the quote,
// its link and the rest of the order stand, one row names the status and the
// database's reason; once the table is back the status is written when it
// is next tried, and nothing more after.
TEST_P(PlatformContract, StatusRefusedLeavesTheQuote) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  if (MapOrderStatuses(*adapter, *world).empty()) {
    std::cout << "[ note ] " << GetParam().name << " - StatusRefusedLeavesTheQuote: the client writes no quote status\n";
    return;
  }
  world->Run("drop table ORCAMENTO_STATUS_LOG");
  const auto orders = PlainOrders(1, 5951);
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  const std::string status = "select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + q;
  EXPECT_EQ(world->Text(status), "");
  const auto rows = world->Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [&](const LogRow& r) {
                            return r.Names("Status do Orçamento: " + q + " não gravado") &&
                                   r.Names("ORCAMENTO_STATUS_LOG");
                          }),
            1)
      << Listed(rows);
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  world->Run(std::string(ddl::kOrcamentoStatusLog));
  const std::string lines = "select count(*) from ORCAMENTO_STATUS_LOG where CODIGO_ORCAMENTO = " + q;
  world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
  for (int pass = 1; pass <= 2; ++pass) {
    world->StampBack();
    world->Pass();
    EXPECT_EQ(world->Text(status), "3") << "pass " << pass << "\n" << Listed(world->Rows());
    EXPECT_EQ(world->Count(lines), 1) << "pass " << pass;
  }
  EXPECT_EQ(world->Quotes(), 1);
}

// The service is killed right after a quote's write commits, on the import
// and on a rewrite that carries a change of the order's status: what goes
// with the quote beside its lines (its status and the status's log line,
// its card payment, its delivery address) is there as a pass not killed
// writes it, and a service started again writes none of it twice.
TEST_P(PlatformContract, CrashBetweenQuoteAndStatus) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  const std::vector<std::string> statuses = MapOrderStatuses(*adapter, *world);
  // what a quote holds beside its lines
  auto beside = [&](long long AQuote) {
    const std::string q = std::to_string(AQuote);
    return "status " + world->Text("select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + q) +
           ", status log lines " +
           std::to_string(world->Count("select count(*) from ORCAMENTO_STATUS_LOG where CODIGO_ORCAMENTO = " + q)) +
           ", payment lines " +
           std::to_string(world->Count("select count(*) from ORCAMENTO_FORMAS_PGTOS where ORCAMENTO = " + q)) +
           ", delivery addresses " +
           std::to_string(world->Count(
               "select count(*) from NFE_ENDERECO_ENTREGA where MOVIMENTO = 'ORC' and LANCAMENTO = " + q));
  };
  auto orders = PlainOrders(2, 5801);
  // the first imported by a pass not killed: what a quote holds beside its lines
  const long long whole = ImportedStayingListed(*adapter, *world, {orders[0]})[0];
  ASSERT_GT(whole, 0) << Listed(world->Rows());
  const std::string expected = beside(whole);
  if (!statuses.empty())
    ASSERT_EQ(world->Text("select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " +
                          std::to_string(whole)),
              "3")
        << Listed(world->Rows());
  std::cout << "[ note ] " << GetParam().name << " - CrashBetweenQuoteAndStatus: a quote holds " << expected << "\n";

  adapter->SetOrders(orders);
  world->StampBack();
  {
    EndAfterNextCommit end(*adapter);
    world->Pass();
    ASSERT_TRUE(end.Ended()) << Listed(world->Rows());
  }
  const long long quote = world->QuoteOf(orders[1].id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  // as a pass not killed leaves it, right after the kill and after a restart
  auto heldAcrossTheRestart = [&](const std::string& AExpected, const char* AKilled) {
    EXPECT_EQ(beside(quote), AExpected) << AKilled;
    world->Restart();
    world->StampBack();
    world->Pass();
    EXPECT_EQ(beside(quote), AExpected) << AKilled << ", then restarted\n" << Listed(world->Rows());
    EXPECT_EQ(world->Quotes(), 2);
  };
  heldAcrossTheRestart(expected, "killed after the import's commit");

  if (!StatusChanged(*adapter, *world, orders[1].id)) {
    std::cout << "[ note ] " << GetParam().name
              << " - CrashBetweenQuoteAndStatus: the client reads no change of an order's status\n";
    return;
  }
  ASSERT_GE(statuses.size(), 2u) << "the adapter changes a status it does not name";
  world->StampBack();
  {
    EndAfterNextCommit end(*adapter);
    world->Pass();
    ASSERT_TRUE(end.Ended()) << "the status's change was not written\n" << Listed(world->Rows());
  }
  std::string changed = expected;
  changed.replace(changed.find("status 3, status log lines 1"), 28, "status 4, status log lines 2");
  heldAcrossTheRestart(changed, "killed after the rewrite's commit");
}

namespace {

// The ERP refuses the quote status AStatus while CONTRACT_RECUSA holds a
// row: a trigger raising an exception with its text, as an ERP's rule does.
void RefuseStatus(const PlatformContractWorld& AWorld, const std::string& AWhy, int AStatus = 3) {
  AWorld.Run(R"(
create table CONTRACT_RECUSA (MOTIVO varchar(100));
create exception E_CONTRACT_STATUS 'status recusado';
create generator G_CONTRACT_HEADER;
set term ^ ;
create trigger TRG_CONTRACT_STATUS for ORCAMENTO_STATUS before insert or update as
declare variable MOTIVO varchar(100);
begin
  select first 1 MOTIVO from CONTRACT_RECUSA into :MOTIVO;
  if (new.STATUS_ORCAMENTO = )" + std::to_string(AStatus) + R"( and MOTIVO is not null) then exception E_CONTRACT_STATUS MOTIVO;
end^
create trigger TRG_CONTRACT_HEADER for ORCAMENTO after update as
begin
  if (gen_id(G_CONTRACT_HEADER, 1) < 0) then exit;
end^
set term ; ^
)");
  AWorld.Run("insert into CONTRACT_RECUSA values (" + SqlText(AWhy) + ")");
}

// The platform's statuses mapped (MapOrderStatuses); false, with a note,
// where the client writes no quote status.
bool StatusesMapped(const PlatformAdapter& AAdapter, const PlatformContractWorld& AWorld, const std::string& APlatform,
                    const char* ATest) {
  if (!MapOrderStatuses(AAdapter, AWorld).empty()) return true;
  std::cout << "[ note ] " << APlatform << " - " << ATest << ": the client writes no quote status\n";
  return false;
}

// Writes of quote headers (ORCAMENTO updated) since the scenario began.
long long HeaderWrites(const PlatformContractWorld& AWorld) {
  return AWorld.Count("select gen_id(G_CONTRACT_HEADER, 0) from RDB$DATABASE");
}

// What the quote holds of its status: the status and its log lines.
std::string StatusOf(const PlatformContractWorld& AWorld, long long AQuote) {
  const std::string q = std::to_string(AQuote);
  return "status '" + AWorld.Text("select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + q) +
         "', log lines " +
         std::to_string(AWorld.Count("select count(*) from ORCAMENTO_STATUS_LOG where CODIGO_ORCAMENTO = " + q));
}

// The rows telling that the quote's status was refused.
std::vector<LogRow> StatusRefusals(const PlatformContractWorld& AWorld, long long AQuote) {
  std::vector<LogRow> found;
  for (const LogRow& r : AWorld.Rows())
    if (r.Names("Status do Orçamento: " + std::to_string(AQuote) + " não gravado")) found.push_back(r);
  return found;
}

}  // namespace

// Orders imported with a status the ERP refuses (a trigger's rule): the
// quote, its link and its record are written and the order acknowledged to
// the platform (taken out of its list where the platform takes a push);
// once the ERP stops refusing, the status is written from the record, once,
// whether or not the platform lists the order again, and the header is not
// written for it.
TEST_P(PlatformContract, AStatusRefusedAtImportIsWrittenWhenItPasses) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  if (!StatusesMapped(*adapter, *world, GetParam().name, "AStatusRefusedAtImportIsWrittenWhenItPasses")) return;
  RefuseStatus(*world, "SITUACAO BLOQUEADA PELA REGRA 12 DO ERP");
  const auto orders = PlainOrders(2, 6501);
  adapter->SetOrders(orders);
  world->Pass();
  std::vector<long long> quotes;
  for (const Order& o : orders) {
    quotes.push_back(world->QuoteOf(o.id));
    ASSERT_GT(quotes.back(), 0) << Listed(world->Rows());
    EXPECT_EQ(StatusOf(*world, quotes.back()), "status '', log lines 0");
  }
  const long long written = HeaderWrites(*world);
  world->Run("delete from CONTRACT_RECUSA");
  for (int pass = 1; pass <= 12; ++pass) {
    world->Later(std::chrono::minutes(1));
    world->Pass();
  }
  for (const long long q : quotes)
    EXPECT_EQ(StatusOf(*world, q), "status '3', log lines 1") << "quote " << q << "\n" << Listed(world->Rows());
  EXPECT_EQ(HeaderWrites(*world), written) << "a header written again for its status alone";
  EXPECT_EQ(world->Quotes(), 2);
}

// An imported order the platform moves to a status the ERP refuses (a
// trigger's rule): the quote keeps the status it had and the new one is owed,
// told once; once the ERP stops refusing, the new status is written from the
// record, once, whether or not the platform lists the order again (a push
// taken may take it out), and the header is not written for it.
TEST_P(PlatformContract, ARefusedStatusChangeIsWrittenWhenItPasses) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  if (!StatusesMapped(*adapter, *world, GetParam().name, "ARefusedStatusChangeIsWrittenWhenItPasses")) return;
  RefuseStatus(*world, "SITUACAO BLOQUEADA PELA REGRA 12 DO ERP", 4);
  const auto orders = PlainOrders(2, 6751);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  for (const long long q : quotes) ASSERT_EQ(StatusOf(*world, q), "status '3', log lines 1") << Listed(world->Rows());
  if (!StatusChanged(*adapter, *world, orders[0].id)) {
    std::cout << "[ note ] " << GetParam().name
              << " - ARefusedStatusChangeIsWrittenWhenItPasses: the client reads no change of an order's status\n";
    return;
  }
  ASSERT_TRUE(StatusChanged(*adapter, *world, orders[1].id));
  ASSERT_GE(adapter->OrderStatuses().size(), 2u) << "the adapter changes a status it does not name";
  world->Later(std::chrono::minutes(1));
  world->StampBack();
  world->Pass();
  for (const long long q : quotes) {
    EXPECT_EQ(StatusOf(*world, q), "status '3', log lines 1") << "quote " << q << "\n" << Listed(world->Rows());
    EXPECT_EQ(StatusRefusals(*world, q).size(), 1u) << "quote " << q << "\n" << Listed(world->Rows());
  }
  // the platform takes the orders' pushes from now on: out of its list where
  // a push takes an order out
  adapter->FailPushes(PushFailure::None);
  world->Later(std::chrono::minutes(1));
  world->StampBack();
  world->Pass();
  const long long written = HeaderWrites(*world);
  world->Run("delete from CONTRACT_RECUSA");
  for (int pass = 1; pass <= 12; ++pass) {
    world->Later(std::chrono::minutes(1));
    world->Pass();
  }
  for (const long long q : quotes)
    EXPECT_EQ(StatusOf(*world, q), "status '4', log lines 2") << "quote " << q << "\n" << Listed(world->Rows());
  EXPECT_EQ(HeaderWrites(*world), written) << "a header written again for its status alone";
  EXPECT_EQ(world->Quotes(), 2);
}

// While the ERP refuses an order's status, passes that read the order again
// neither write its quote's header nor add a row: the refusal is told once
// per order (its quote, the platform's order, that it is tried again, the
// ERP's words) and the status tried again at a bounded pace, told again only
// when the ERP's words change; once the ERP takes it, it is written once.
TEST_P(PlatformContract, ARefusedStatusIsToldOnceAndTriedAtABoundedPace) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  if (!StatusesMapped(*adapter, *world, GetParam().name, "ARefusedStatusIsToldOnceAndTriedAtABoundedPace")) return;
  RefuseStatus(*world, "SITUACAO BLOQUEADA PELA REGRA 12 DO ERP");
  const auto orders = PlainOrders(2, 6601);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  const long long written = HeaderWrites(*world);
  for (int pass = 1; pass <= 20; ++pass) {
    world->StampBack();
    world->Pass();
  }
  for (std::size_t n = 0; n < quotes.size(); ++n) {
    const auto told = StatusRefusals(*world, quotes[n]);
    ASSERT_EQ(told.size(), 1u) << Listed(world->Rows());
    for (const std::string& what :
         {std::to_string(orders[n].id), std::string("REGRA 12"), std::string("gravado de novo a cada")})
      EXPECT_TRUE(told[0].Names(what)) << "the row does not name " << what << ": " << told[0].Text();
    EXPECT_EQ(StatusOf(*world, quotes[n]), "status '', log lines 0");
  }
  EXPECT_EQ(HeaderWrites(*world), written) << "the header written again while only its status is owed";

  // tried again at its pace: the same refusal is not told again, another is
  for (int round = 1; round <= 3; ++round) {
    world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
    world->StampBack();
    world->Pass();
  }
  for (const long long q : quotes) EXPECT_EQ(StatusRefusals(*world, q).size(), 1u) << Listed(world->Rows());
  world->Run("update CONTRACT_RECUSA set MOTIVO = 'ESTOQUE EM INVENTARIO'");
  world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
  world->StampBack();
  world->Pass();
  for (const long long q : quotes) {
    const auto told = StatusRefusals(*world, q);
    ASSERT_EQ(told.size(), 2u) << "the status was not tried again at its pace\n" << Listed(world->Rows());
    EXPECT_TRUE(told[1].Names("INVENTARIO")) << told[1].Text();
  }

  world->Run("delete from CONTRACT_RECUSA");
  world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
  for (int pass = 1; pass <= 3; ++pass) {
    world->StampBack();
    world->Pass();
  }
  for (const long long q : quotes) EXPECT_EQ(StatusOf(*world, q), "status '3', log lines 1") << Listed(world->Rows());
  EXPECT_EQ(HeaderWrites(*world), written);
  EXPECT_EQ(world->Quotes(), 2);
}

// A status refused and owed; a clerk then sets the quote's status by hand;
// the refusal lifted, the owed status is not written over the clerk's: the
// ERP's stands, one row says so, once.
TEST_P(PlatformContract, AnOwedStatusNeverOverwritesTheClerks) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  if (!StatusesMapped(*adapter, *world, GetParam().name, "AnOwedStatusNeverOverwritesTheClerks")) return;
  RefuseStatus(*world, "SITUACAO BLOQUEADA PELA REGRA 12 DO ERP");
  const auto orders = PlainOrders(1, 6651);
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  ASSERT_EQ(StatusRefusals(*world, quote).size(), 1u) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  world->Run("insert into ORCAMENTO_STATUS values (" + q + ", 6)");
  world->Run("delete from CONTRACT_RECUSA");
  for (int pass = 1; pass <= 3; ++pass) {
    world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
    world->StampBack();
    world->Pass();
  }
  EXPECT_EQ(StatusOf(*world, quote), "status '6', log lines 0") << "the owed status written over the clerk's\n"
                                                                  << Listed(world->Rows());
  const auto told = StatusRefusals(*world, quote);
  ASSERT_EQ(told.size(), 2u) << Listed(world->Rows());
  EXPECT_TRUE(told[1].Names("mudou de status no ERP (de 0 para 6)")) << told[1].Text();
  EXPECT_EQ(world->Quotes(), 1);
}

// A platform status no row maps: the quote is written without it (or keeps
// the one it had), and once the operator inserts the row the message names,
// the status reaches the quote within 10 minutes, a restart between, whether
// the quote had a status or none, and whether or not its order is listed
// again.
TEST_P(PlatformContract, AMappingAddedLaterReachesTheQuotesItNames) {
  if (Lacks(Scenario::CrashBetweenQuoteAndStatus)) return;
  const std::vector<std::string> statuses = MapOrderStatuses(*adapter, *world);
  if (statuses.empty()) {
    std::cout << "[ note ] " << GetParam().name
              << " - AMappingAddedLaterReachesTheQuotesItNames: the client writes no quote status\n";
    return;
  }
  auto map = [&](std::size_t AStatus) {
    world->Run("insert into INTEGRACAO_ORCAMENTO_STATUS values (1, " + std::to_string(kPlatformContractEnvironment) +
               ", " + SqlText(statuses[AStatus]) + ", " + std::to_string(3 + AStatus) + ")");
  };
  auto passes = [&](int ACount) {
    for (int pass = 1; pass <= ACount; ++pass) {
      world->Later(std::chrono::minutes(1));
      world->StampBack();
      world->Pass();
    }
  };
  world->Run("delete from INTEGRACAO_ORCAMENTO_STATUS");
  auto orders = PlainOrders(2, 6681);
  const long long none = ImportedStayingListed(*adapter, *world, {orders[0]})[0];
  ASSERT_GT(none, 0) << Listed(world->Rows());
  EXPECT_EQ(StatusOf(*world, none), "status '', log lines 0");
  EXPECT_TRUE(AnyNames(world->Rows(), "até que seja mapeado")) << Listed(world->Rows());
  passes(3);
  world->Restart();
  passes(3);
  EXPECT_EQ(StatusOf(*world, none), "status '', log lines 0");
  map(0);
  for (int pass = 1; pass <= 11; ++pass) {
    world->Later(std::chrono::minutes(1));
    world->Pass();
  }
  EXPECT_EQ(StatusOf(*world, none), "status '3', log lines 1") << "a quote without a status\n"
                                                               << Listed(world->Rows());

  // a quote with a status, its order moved to one no row maps
  world->StampBack();
  const long long had = ImportedStayingListed(*adapter, *world, {orders[1]})[0];
  ASSERT_GT(had, 0) << Listed(world->Rows());
  ASSERT_EQ(StatusOf(*world, had), "status '3', log lines 1") << Listed(world->Rows());
  if (!StatusChanged(*adapter, *world, orders[1].id)) {
    std::cout << "[ note ] " << GetParam().name
              << " - AMappingAddedLaterReachesTheQuotesItNames: the client reads no change of an order's status\n";
    return;
  }
  ASSERT_GE(statuses.size(), 2u) << "the adapter changes a status it does not name";
  passes(3);
  world->Restart();
  passes(3);
  EXPECT_EQ(StatusOf(*world, had), "status '3', log lines 1") << Listed(world->Rows());
  map(1);
  for (int pass = 1; pass <= 11; ++pass) {
    world->Later(std::chrono::minutes(1));
    world->Pass();
  }
  EXPECT_EQ(StatusOf(*world, had), "status '4', log lines 2") << "a quote with a status\n" << Listed(world->Rows());
  passes(12);
  EXPECT_EQ(StatusOf(*world, had), "status '4', log lines 2") << Listed(world->Rows());
  EXPECT_EQ(StatusOf(*world, none), "status '3', log lines 1");
  EXPECT_EQ(world->Quotes(), 2);
}

// The records of quotes done with (a sales order made of one, another
// cancelled) go once they are old; the record of an open quote stays; the
// orders listed again make no quote again.
TEST_P(PlatformContract, RecordsOfQuotesDoneWithArePruned) {
  if (Lacks(Scenario::UnchangedNotRewritten)) return;
  auto orders = PlainOrders(3, 6901);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  auto q = [&](std::size_t n) { return std::to_string(quotes[n]); };
  world->Run("insert into PEDIDO (CODIGO, FILIAL, NUM_OC) values (900, 1, " + q(0) + ")");
  world->Run("update ORCAMENTO set DT_CANCELAR = current_timestamp where CODIGO = " + q(1));
  auto kept = [&](std::size_t n) {
    return world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where ORCAMENTO = " + q(n)) == 1;
  };
  world->Later(std::chrono::minutes(60 * 24));
  world->Restart();
  world->StampBack();
  world->Pass();
  for (std::size_t n = 0; n < 3; ++n) EXPECT_TRUE(kept(n)) << "a record gone before its time: quote " << q(n);
  world->Later(std::chrono::minutes(60 * 24 * TOrvFactoryIntegrationBase::kRecordsKeptDays));
  world->StampBack();
  world->Pass();
  EXPECT_FALSE(kept(0)) << "the record of a quote made a sales order";
  EXPECT_FALSE(kept(1)) << "the record of a cancelled quote";
  EXPECT_TRUE(kept(2)) << "the record of an open quote";
  world->StampBack();
  world->Pass();
  EXPECT_EQ(world->Quotes(), 3);
}

// While the record's table lacks a column, the row naming it comes once a
// run, however many passes and orders meet it.
TEST_P(PlatformContract, AMissingRecordColumnIsToldOnceARun) {
  if (Lacks(Scenario::UpgradeWithoutRecord)) return;
  auto orders = PlainOrders(2, 6861);
  ASSERT_GT(ImportedStayingListed(*adapter, *world, {orders[0]})[0], 0) << Listed(world->Rows());
  world->Run("alter table ORV_PEDIDOS_GRAVADOS drop STATUS_ANTES");
  world->ClearRows();
  adapter->SetOrders(orders);
  for (int pass = 1; pass <= 4; ++pass) {
    world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
    world->StampBack();
    world->Pass();
  }
  const auto rows = world->Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const LogRow& r) { return r.Names("Falta no banco de dados a coluna STATUS_ANTES"); }),
            1)
      << Listed(rows);
  EXPECT_EQ(world->QuoteOf(orders[1].id), 0) << "imported while its record could not be kept";
}

// While the record's table lacks a column (the upgrade window), a linked
// order the platform changed and listed again is not acknowledged (pushed,
// queue entry deleted): nothing of it was checked nor written. Once the
// column is there, its change is written (or told) and then it is pushed.
TEST_P(PlatformContract, NothingIsAcknowledgedThatWasNotWritten) {
  if (Lacks(Scenario::UpgradeWithoutRecord)) return;
  if (const auto why = adapter->NotApplicable(Scenario::PushRefused)) {
    std::cout << "[ note ] " << GetParam().name << " - NothingIsAcknowledgedThatWasNotWritten: " << *why << "\n";
    return;
  }
  auto orders = PlainOrders(1, 6801);
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  world->Run("alter table ORV_PEDIDOS_GRAVADOS drop ORC_FRETE_PARTE");
  orders[0].lines[0].quantity = 3;
  adapter->SetOrders(orders);
  adapter->FailPushes(PushFailure::None);
  world->StampBack();
  world->Pass();
  EXPECT_EQ(adapter->PushesTaken(orders[0].id), 0) << "acknowledged while nothing of it could be written\n"
                                                   << Listed(world->Rows());
  EXPECT_EQ(RowOf(*world, quote, kPlainSku).value_or(SizedRow{}).quantity, 1);

  world->Run("alter table ORV_PEDIDOS_GRAVADOS add ORC_FRETE_PARTE varchar(64)");
  world->StampBack();
  world->Pass();
  const bool taken = RowOf(*world, quote, kPlainSku).value_or(SizedRow{}).quantity == 3;
  const auto rows = OrderRows(*world, orders[0].id, 0);
  // (a platform whose linked orders are not read again sees no change)
  if (!adapter->NotApplicable(Scenario::ChangeTakenOrTold))
    EXPECT_TRUE(taken || AnyNames(rows, "mudou na plataforma"))
        << "the change was neither written nor told once the table was whole\n" << Listed(world->Rows());
  EXPECT_EQ(adapter->PushesTaken(orders[0].id), 1) << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 1);
}

// After the real upgrade from a release that kept no status in its records:
// a quote whose status that release lost at a kill (quote and record
// written, no status) and one whose refused status it kept as a header owed
// ("-"), their orders no longer listed, get the status the platform's order
// has once the record's new columns are made, read from the platform by the
// order's id (or, where the client reads no order by its id, as they are
// listed again); the first without its header being written.
TEST_P(PlatformContract, AStatusLostByThePreviousReleaseIsWrittenAfterTheUpgrade) {
  // (a client that reads no order by its id: the orders are listed again)
  const bool byId = !adapter->NotApplicable(Scenario::StatusLostByAnOlderRelease);
  if (!byId && Lacks(Scenario::ChangeTakenOrTold)) return;
  if (!StatusesMapped(*adapter, *world, GetParam().name, "AStatusLostByThePreviousReleaseIsWrittenAfterTheUpgrade")) return;
  RefuseStatus(*world, "-");
  world->Run("delete from CONTRACT_RECUSA");
  // (still in the status imported: a push taken would have set another)
  const auto orders = PlainOrders(2, 6701);
  ImportedStayingListed(*adapter, *world, orders);
  std::vector<std::string> quotes;
  for (const Order& o : orders) {
    ASSERT_GT(world->QuoteOf(o.id), 0) << Listed(world->Rows());
    quotes.push_back(std::to_string(world->QuoteOf(o.id)));
  }
  // as the previous release left them: no status; the record of its form
  // (no freight part, nothing of the status), the second's header owed
  world->Run("delete from ORCAMENTO_STATUS_LOG");
  world->Run("delete from ORCAMENTO_STATUS");
  world->Run("update ORV_PEDIDOS_GRAVADOS set ORC_FRETE_PARTE = null");
  world->Run("update ORV_PEDIDOS_GRAVADOS set DIGEST = '-', CABECALHO = '-' where ORCAMENTO = " + quotes[1]);
  const char* const added[] = {"ORC_LINHAS varchar(64)",       "STATUS_ID varchar(60)", "STATUS_DESCRICAO varchar(200)",
                               "STATUS_DEVIDO smallint",       "STATUS_PROXIMA timestamp",
                               "STATUS_RECUSA varchar(64)"};
  std::string drop;
  for (const char* c : added)
    drop += std::string(drop.empty() ? "" : ", ") + "drop " + std::string(c).substr(0, std::string(c).find(' '));
  // (as the previous release made it: without the index on the status owed)
  world->Run("drop index ORV_PEDIDOS_GRAVADOS_DEVIDO");
  world->Run("alter table ORV_PEDIDOS_GRAVADOS " + drop);
  // the orders no longer listed: the window moved past them
  auto pastTheWindow = [&] {
    if (!byId) return world->StampBack();
    world->Run("update INTEGRACAO_REST set DATA_UPDATE = " +
               SqlText(FormatDateTime("dd.mm.yyyy hh:nn:ss", kPlatformContractNow + 30)));
  };
  const long long written = HeaderWrites(*world);

  // the new release started before its statements ran: nothing written
  world->Restart();
  pastTheWindow();
  world->Pass();
  for (const std::string& q : quotes) EXPECT_EQ(StatusOf(*world, std::stoll(q)), "status '', log lines 0");

  for (const char* c : added) world->Run(std::string("alter table ORV_PEDIDOS_GRAVADOS add ") + c);
  world->Restart();
  pastTheWindow();
  world->Pass();
  for (const std::string& q : quotes)
    EXPECT_EQ(StatusOf(*world, std::stoll(q)), "status '3', log lines 1") << "quote " << q << "\n"
                                                                          << Listed(world->Rows());
  EXPECT_LE(HeaderWrites(*world), written + 1) << "the header of the quote whose status alone was lost written";
  EXPECT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where STATUS_DEVIDO = 0 and STATUS_ID is not null"),
            2);
  world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
  pastTheWindow();
  world->Pass();
  for (const std::string& q : quotes) EXPECT_EQ(StatusOf(*world, std::stoll(q)), "status '3', log lines 1");
  EXPECT_EQ(world->Quotes(), 2);
}

// After the upgrade from a release that kept no status in its records,
// orders it imported and acknowledged (the platform's status now the one its
// push set) whose quotes lost their status: the status read back from the
// platform is the service's own, not the shop's, and is never written; each
// order is named once, and nothing is written.
TEST_P(PlatformContract, AStatusMendedAfterTheUpgradeIsTheOrdersOwn) {
  const std::optional<std::string> acknowledged = adapter->AcknowledgedStatus();
  if (!acknowledged || adapter->NotApplicable(Scenario::StatusLostByAnOlderRelease)) {
    std::cout << "[ note ] " << GetParam().name
              << " - AStatusMendedAfterTheUpgradeIsTheOrdersOwn: its push sets no status read by id\n";
    return;
  }
  if (!StatusesMapped(*adapter, *world, GetParam().name, "AStatusMendedAfterTheUpgradeIsTheOrdersOwn")) return;
  world->Run("insert into INTEGRACAO_ORCAMENTO_STATUS values (1, " + std::to_string(kPlatformContractEnvironment) +
             ", " + SqlText(*acknowledged) + ", 5)");
  const auto orders = PlainOrders(2, 6751);
  adapter->SetOrders(orders);
  adapter->FailPushes(PushFailure::None);
  world->Pass();
  std::vector<long long> quotes;
  for (const Order& o : orders) {
    quotes.push_back(world->QuoteOf(o.id));
    ASSERT_GT(quotes.back(), 0) << Listed(world->Rows());
    ASSERT_EQ(adapter->PushesTaken(o.id), 1);
  }
  // as the previous release left them: no status, its record of its form
  world->Run("delete from ORCAMENTO_STATUS_LOG");
  world->Run("delete from ORCAMENTO_STATUS");
  world->Run("update ORV_PEDIDOS_GRAVADOS set ORC_FRETE_PARTE = null");
  const char* const added[] = {"ORC_LINHAS varchar(64)",   "STATUS_ID varchar(60)",    "STATUS_DESCRICAO varchar(200)",
                               "STATUS_DEVIDO smallint",   "STATUS_PROXIMA timestamp", "STATUS_RECUSA varchar(64)",
                               "STATUS_ANTES integer"};
  std::string drop;
  for (const char* c : added)
    drop += std::string(drop.empty() ? "" : ", ") + "drop " + std::string(c).substr(0, std::string(c).find(' '));
  world->Run("drop index ORV_PEDIDOS_GRAVADOS_DEVIDO");
  world->Run("alter table ORV_PEDIDOS_GRAVADOS " + drop);
  for (const char* c : added) world->Run(std::string("alter table ORV_PEDIDOS_GRAVADOS add ") + c);
  world->ClearRows();
  for (int run = 1; run <= 2; ++run) {
    world->Restart();
    world->Run("update INTEGRACAO_REST set DATA_UPDATE = " +
               SqlText(FormatDateTime("dd.mm.yyyy hh:nn:ss", kPlatformContractNow + 30)));
    world->Pass();
    world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
    world->Pass();
  }
  for (std::size_t n = 0; n < quotes.size(); ++n) {
    EXPECT_EQ(StatusOf(*world, quotes[n]), "status '', log lines 0")
        << "the status the service pushed taken for the order's\n" << Listed(world->Rows());
    const auto rows = world->Rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const LogRow& r) {
                              return r.Names("(orçamento " + std::to_string(quotes[n]) + ")") &&
                                     r.Names("que o serviço gravou ao importá-lo");
                            }),
              1)
        << Listed(rows);
  }
  EXPECT_EQ(world->Quotes(), 2);
}

// Two quotes taken as they stood (their records made from them, as for
// orders imported before the record); the operator changes the header of
// the second; the platform then changes the header of both (the day of the
// order): the first takes it, the second stays as the operator left it and
// one row tells the change, not again on the next pass.
TEST_P(PlatformContract, AdoptedHeaderChanged) {
  if (Lacks(Scenario::AdoptedHeaderChanged)) return;
  for (const Scenario linked : {Scenario::ChangeTakenOrTold, Scenario::UnchangedNotRewritten})
    if (const auto why = adapter->NotApplicable(linked)) {
      GTEST_SKIP() << GetParam().name << " - AdoptedHeaderChanged: " << *why;
    }
  auto orders = PlainOrders(2, 5601);
  const std::vector<long long> quotes = ImportedStayingListed(*adapter, *world, orders);
  ASSERT_EQ(std::count(quotes.begin(), quotes.end(), 0), 0) << Listed(world->Rows());
  const std::string first = std::to_string(quotes[0]), second = std::to_string(quotes[1]);
  world->Run("delete from ORV_PEDIDOS_GRAVADOS");
  world->StampBack();
  world->Pass();
  ASSERT_EQ(world->Count("select count(*) from ORV_PEDIDOS_GRAVADOS where ADOTADO = 1 and ORCAMENTO in (" + first +
                         ", " + second + ")"),
            2)
      << Listed(world->Rows());
  world->Run("update ORCAMENTO set ADICIONAIS = 'ENTREGAR NA PORTARIA' where CODIGO = " + second);
  for (Order& o : orders) o.created = kPlatformContractNow - 2.0 / 24;
  adapter->SetOrders(orders);
  world->ClearRows();
  world->StampBack();
  world->Pass();
  auto issuedToday = [&](const std::string& AQuote) {
    return world->Count("select count(*) from ORCAMENTO where EMISSAO >= '10.03.2026 00:00:00' and CODIGO = " +
                        AQuote) == 1;
  };
  auto told = [&](std::int64_t AOrder) {
    const auto rows = OrderRows(*world, AOrder, 0);
    return std::count_if(rows.begin(), rows.end(), [](const LogRow& r) {
      return r.Names("mudou na plataforma") && r.Names("os dados do pedido");
    });
  };
  EXPECT_TRUE(issuedToday(first)) << "an adopted quote did not take the platform's change of its header\n"
                                  << world->Text("select EMISSAO from ORCAMENTO where CODIGO = " + first) << "\n"
                                  << Listed(world->Rows());
  EXPECT_EQ(told(orders[0].id), 0) << Listed(world->Rows());
  EXPECT_FALSE(issuedToday(second)) << "written over the operator's header";
  EXPECT_EQ(world->Count("select count(*) from ORCAMENTO where ADICIONAIS containing 'PORTARIA' and CODIGO = " +
                         second),
            1);
  EXPECT_EQ(told(orders[1].id), 1) << "the change of the header was neither written nor told\n"
                                   << Listed(world->Rows());
  world->StampBack();
  world->Pass();
  EXPECT_EQ(told(orders[1].id), 1) << "told again\n" << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 2);
}

// The operator deletes a linked quote in the ERP while its order stays
// listed, and the platform changes the order: the order is not made again
// (no new quote, no second link), one row names the order, the quote and
// what the platform changed, not again on the next passes nor after a
// restart, and DATA_UPDATE moves on.
TEST_P(PlatformContract, DeletedQuote) {
  if (Lacks(Scenario::DeletedQuote)) return;
  auto orders = PlainOrders(1, 5701);
  const long long quote = ImportedStayingListed(*adapter, *world, orders)[0];
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  world->Run("delete from ORC_CORP where NOTA = " + q);
  world->Run("delete from ORCAMENTO where CODIGO = " + q);
  orders[0].lines[0].quantity = 2;
  adapter->SetOrders(orders);
  adapter->FailPushes(PushFailure::None);
  world->ClearRows();
  world->StampBack();
  world->Pass();
  auto told = [&] {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) { return r.Names("apagado") && r.Names(q); });
  };
  EXPECT_EQ(world->Quotes(), 0) << "a quote the operator deleted was made again\n" << Listed(world->Rows());
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
  EXPECT_EQ(told(), 1) << Listed(world->Rows());
  for (const LogRow& r : world->Rows()) EXPECT_FALSE(r.Names("não encontrado")) << r.Text();
  EXPECT_GT(world->DataUpdate(), kLastRun) << "DATA_UPDATE kept for the deleted quote's order";
  if (!adapter->NotApplicable(Scenario::ChangeTakenOrTold)) {
    const auto rows = OrderRows(*world, orders[0].id, 0);
    EXPECT_TRUE(AnyNames(rows, "os itens")) << "the row does not say what the platform changed\n" << Listed(rows);
  }
  PassAgainAndAfterARestart(*world);
  EXPECT_EQ(told(), 1) << "told again\n" << Listed(world->Rows());
  EXPECT_EQ(world->Quotes(), 0);
  EXPECT_EQ(world->LinksOf(orders[0].id), 1);
}
}  // namespace orv::test

namespace orv::test {

using contractworld::OnServerAsOrdinaryUser;

// An upgrade whose grants were not run again once its tables were made: the
// service's database user has no right on ORV_TOKENS_DEVIDOS. That costs no
// more than the table missing: every pass runs (its orders imported), and
// one PROD row a run names the right, the table, the user and the grant.
// Once the grant is given, the running service finds the table again
// without a restart: tokens a restart left owed there are moved into the
// row. Needs a Firebird server: the embedded engine has no users.
TEST_P(PlatformContract, ARefusedGrantOnAServiceTableStopsNoOtherPassAndIsFoundAgain) {
  if (Lacks(Scenario::RefusedGrantOnAServiceTable)) return;
  const auto ordinary = OnServerAsOrdinaryUser(GetParam(), adapter, world);
  if (!ordinary) GTEST_SKIP() << "no Firebird server (ORV_TEST_FB_SERVER) to make a database user on";
  const std::string user = *ordinary;
  world->Run("revoke all on ORV_TOKENS_DEVIDOS from " + user);
  adapter->SetOrders(PlainOrders(2));
  auto named = [&] {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PROD" && r.status == 0 && r.Names(user) && r.Names("SELECT") &&
             r.Names("ORV_TOKENS_DEVIDOS") &&
             r.Names("grant select, insert, update, delete on ORV_TOKENS_DEVIDOS to " + user);
    });
  };
  world->Pass();
  EXPECT_GT(world->QuoteOf(5001), 0) << Listed(world->Rows());
  EXPECT_GT(world->QuoteOf(5002), 0) << Listed(world->Rows());
  EXPECT_EQ(named(), 1) << Listed(world->Rows());
  world->Pass();
  EXPECT_EQ(named(), 1) << Listed(world->Rows());  // once a run

  // tokens a restart left owed to the row, over the tokens it holds now
  RawQuery held(world->Db(), "select coalesce(ACCESS_TOKEN, ''), coalesce(REFRESH_TOKEN, '') from INTEGRACAO_REST "
                             "where FILIAL = 1 and ENVIRONMENT = 4");
  ASSERT_TRUE(held.next());
  const std::string access = held.row().getString(0), refresh = held.row().getString(1);
  world->Run("insert into ORV_TOKENS_DEVIDOS (FILIAL, ENVIRONMENT, ACCESS_TOKEN, REFRESH_TOKEN, SUBSTITUI, GRAVADO) "
             "values (1, 4, " + SqlText(access) + ", " + SqlText(refresh) + ", " +
             SqlText(TOrvLibHash::Sha256Hex(access + "\n" + refresh)) + ", current_timestamp)");
  world->Run(ServiceTableGrant("ORV_TOKENS_DEVIDOS", user));
  world->Pass();
  EXPECT_EQ(world->Count("select count(*) from ORV_TOKENS_DEVIDOS"), 0) << world->DayFiles();
  EXPECT_NE(world->DayFiles().find("INTEGRACAO_REST 4 free again: the tokens owed to it written"), std::string::npos)
      << world->DayFiles();
  EXPECT_EQ(named(), 1) << Listed(world->Rows());
}

// A backlog of two pages and one, made before the window a pass re-reads: a
// push that takes an order out of the listed status shifts no page not yet
// read, so one pass reads them all.
TEST_P(PlatformContract, ListShiftsWhenPushed) {
  if (Lacks(Scenario::ListShiftsWhenPushed)) return;
  world->Run("update INTEGRACAO_REST set DATA_UPDATE = null");
  const int waiting = 2 * adapter->PageSize() + 1;
  auto orders = PlainOrders(waiting);
  for (Order& o : orders) o.created -= adapter->FirstPassDays() - 2;  // a day within the first window
  adapter->SetOrders(orders);
  world->Pass();
  // A platform told nothing when an order becomes a quote has no push to
  // shift its list; its orders are still all read in one pass.
  const bool pushes = !adapter->NotApplicable(Scenario::PushRefused);
  int missing = 0;
  for (const Order& o : orders) {
    missing += world->LinksOf(o.id) == 0;
    if (pushes) EXPECT_EQ(adapter->PushesTaken(o.id), 1) << "order " << o.id;
  }
  EXPECT_EQ(missing, 0) << "of " << waiting;
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
}

// Orders that stay listed (never pushed out: ORDER_SYNC empty) fill more
// than the client's page bound: the next pass goes on past it, not from
// page 1, and the stamp waits until the list was read to its end.
TEST_P(PlatformContract, BeyondThePageBound) {
  if (Lacks(Scenario::BeyondThePageBound)) return;
  const auto bound = adapter->PageBound();
  if (!bound) {
    GTEST_SKIP() << GetParam().name << " - BeyondThePageBound: the client reads its list without a page bound";
  }
  world->Run("update INTEGRACAO_REST set ORDER_SYNC = null");
  const int inBound = adapter->OrdersWithinPageBound();
  const auto orders = PlainOrders(inBound + 2);
  adapter->SetOrders(orders);
  world->Pass();
  int read = 0;
  for (const Order& o : orders) read += world->LinksOf(o.id) > 0;
  EXPECT_EQ(read, inBound);
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
  EXPECT_GT(world->DataUpdate(), kLastRun);
  EXPECT_EQ(world->Quotes(), inBound + 2);

  // Another backlog past the bound, read from another stamp: the row about
  // the bound is written once a run all the same.
  world->Run("update INTEGRACAO_REST set DATA_UPDATE = '" +
             FormatDateTime("dd.mm.yyyy hh:nn:ss", kLastRun + 1.0 / 24) + "'");
  adapter->SetOrders(PlainOrders(inBound + 2, 7001));
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                          [](const LogRow& r) { return r.status == 0 && r.Names("páginas numa passagem"); }),
            1)
      << Listed(rows);
}

namespace {

// One order whose detail fails waits with its own row (PEDI) naming it, and
// the stamp waits with it; the others of the list are imported and pushed;
// once it answers, it is imported once.
void ExpectDetailFailureHoldsOneOrder(PlatformAdapter& adapter, PlatformContractWorld& world, DetailFailure failure,
                                      const std::string& what, std::int64_t first) {
  SCOPED_TRACE(what);
  world.Run("update INTEGRACAO_REST set DATA_UPDATE = '" + FormatDateTime("dd.mm.yyyy hh:nn:ss", kLastRun) + "'");
  world.ClearRows();
  const auto orders = PlainOrders(3, first);
  const std::int64_t held = orders[1].id;
  adapter.SetOrders(orders);
  adapter.FailDetail(held, failure);
  world.Pass();
  EXPECT_EQ(world.LinksOf(held), 0);
  EXPECT_DOUBLE_EQ(world.DataUpdate(), kLastRun) << "the stamp moved while an order of the window waits";
  const bool pushes = !adapter.NotApplicable(Scenario::PushRefused);
  for (const Order& o : {orders[0], orders[2]}) {
    EXPECT_EQ(world.LinksOf(o.id), 1) << "order " << o.id;
    if (pushes) EXPECT_EQ(adapter.PushesTaken(o.id), 1) << "order " << o.id;
  }
  EXPECT_DOUBLE_EQ(world.DataUpdate(), kLastRun);
  const auto rows = world.Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.tipo == "PEDI" && r.status == 0 && r.Names(std::to_string(held));
  })) << Listed(rows);
  adapter.FailDetail(held, std::nullopt);
  world.Pass();
  for (const Order& o : orders) EXPECT_EQ(world.LinksOf(o.id), 1) << "order " << o.id;
  if (pushes) EXPECT_EQ(adapter.PushesTaken(held), 1);
}

}  // namespace

TEST_P(PlatformContract, DetailRefused) {
  if (Lacks(Scenario::DetailRefused)) return;
  if (!adapter->ModelsDetailFailures()) {
    GTEST_SKIP() << GetParam().name << " - DetailRefused: the fake does not answer details through DetailReply";
  }
  ExpectDetailFailureHoldsOneOrder(*adapter, *world, DetailFailure::Refused403, "403", 6501);
  ExpectDetailFailureHoldsOneOrder(*adapter, *world, DetailFailure::ServerError, "500", 6601);
}

TEST_P(PlatformContract, DetailCut) {
  if (Lacks(Scenario::DetailCut)) return;
  if (!adapter->ModelsDetailFailures()) {
    GTEST_SKIP() << GetParam().name << " - DetailCut: the fake does not answer details through DetailReply";
  }
  ExpectDetailFailureHoldsOneOrder(*adapter, *world, DetailFailure::CutJson, "cut mid-JSON", 6701);
  ExpectDetailFailureHoldsOneOrder(*adapter, *world, DetailFailure::NoAnswer, "no answer", 6801);
}

}  // namespace orv::test

namespace orv::test {

// A status setting the platform cannot take: nothing is read, one row a run
// says so, and DATA_UPDATE stays, so that the days it lasted are read once
// the setting is mended.
TEST_P(PlatformContract, SettingRefused) {
  if (Lacks(Scenario::SettingRefused)) return;
  const auto refused = adapter->RefusedStatusSetting();
  ASSERT_TRUE(refused) << "the adapter names no ORDER_STATUS its platform cannot take";
  const auto columns = adapter->SettingsColumns();
  const auto mended = columns.find("ORDER_STATUS");
  const auto orders = PlainOrders(2, 6901);
  adapter->SetOrders(orders);
  world->Run("update INTEGRACAO_REST set ORDER_STATUS = " + SqlText(*refused) +
             " where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  world->Pass();
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 0) << "order " << o.id;
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  const auto rows = world->Rows();
  EXPECT_EQ(FailureRows(rows), 1) << Listed(rows);
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
    return r.status == 0 && r.Names(adapter->SettingRefusalNamed());
  })) << "no row names " << adapter->SettingRefusalNamed() << ":\n" << Listed(rows);

  world->Run("update INTEGRACAO_REST set ORDER_STATUS = " + (mended == columns.end() ? "null" : mended->second) +
             " where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
}

// An ORDER_STATUS list with an empty entry ("2,,3", a separator doubled as
// typed) is refused as every list is read, with its row: nothing read,
// DATA_UPDATE kept; the same list typed with blanks around its entries is
// taken and every order of the window comes in.
TEST_P(PlatformContract, StatusListEntryEmpty) {
  if (Lacks(Scenario::StatusListEntryEmpty)) return;
  const auto separator = adapter->StatusListSeparator();
  ASSERT_TRUE(separator) << "the adapter names no separator of its platform's status list";
  const auto columns = adapter->SettingsColumns();
  const auto setting = columns.find("ORDER_STATUS");
  ASSERT_NE(setting, columns.end());
  ASSERT_GE(setting->second.size(), 2u);
  const std::string status = setting->second.substr(1, setting->second.size() - 2);  // the literal's text
  const auto orders = PlainOrders(2, 6901);
  adapter->SetOrders(orders);
  auto set = [&](const std::string& AValue) {
    world->Run("update INTEGRACAO_REST set ORDER_STATUS = " + SqlText(AValue) +
               " where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  };
  set(status + *separator + *separator);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 0) << "order " << o.id;
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  const auto rows = world->Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) {
    return r.status == 0 && r.Names("ORDER_STATUS") && r.Names("vazio");
  })) << Listed(rows);

  set("  " + status + "  ");
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
}

namespace {

// The rows hold one failure, the token request's, carrying the platform's
// reason.
void ExpectOneTokenRefusalRow(const PlatformAdapter& AAdapter, const PlatformContractWorld& AWorld) {
  const auto rows = AWorld.Rows();
  EXPECT_EQ(FailureRows(rows), 1) << Listed(rows);
  const std::string reason = AAdapter.TokenRefusalReason();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) { return r.status == 0 && r.Names(reason); }))
      << "no row carries \"" << reason << "\":\n" << Listed(rows);
}

}  // namespace

// The platform refuses the key a token is asked with, pass after pass: one
// row for the episode, carrying the platform's reason; no other request goes
// out without a token; DATA_UPDATE stays; once it grants one, the orders
// come in.
TEST_P(PlatformContract, TokenRefused) {
  if (Lacks(Scenario::TokenRefused)) return;
  const auto orders = PlainOrders(2, 6951);
  adapter->SetOrders(orders);
  world->Run("update INTEGRACAO_REST set ACCESS_TOKEN = null, REFRESH_TOKEN = null, EXPIRATION_ACCESS_TOKEN = null, "
             "EXPIRATION_REFRESH_TOKEN = null where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  adapter->RefuseTokens(true);
  const std::size_t before = adapter->Server().requests().size();
  for (int n = 0; n < 3; ++n) world->Pass();
  const auto requests = adapter->Server().requests();
  EXPECT_GT(requests.size(), before) << "no token asked for";
  for (std::size_t n = before; n < requests.size(); ++n)
    EXPECT_TRUE(adapter->IsTokenRequest(requests[n])) << "sent without a token: " << requests[n].method << " "
                                                      << requests[n].target;
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 0) << "order " << o.id;
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  ExpectOneTokenRefusalRow(*adapter, *world);

  adapter->RefuseTokens(false);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
}

// The platform refuses every request and repeats in its refusal the
// credentials it was sent, in plain words as some do ("code invalido: ..."):
// no row and no day-file line holds one, on a pass with the settings' tokens
// and on one that must ask for a token with the settings' code.
TEST_P(PlatformContract, CredentialEchoed) {
  if (Lacks(Scenario::CredentialEchoed)) return;
  const auto credentials = CredentialColumns(*adapter);
  ASSERT_FALSE(credentials.empty()) << "the adapter's settings hold no credential";
  // repeats each credential the request carried, in its path, query, headers
  // (Basic decoded) or body
  adapter->Server().answerFirst([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    std::string sent = r.target + "\n" + r.body;
    for (const auto& [name, value] : r.headers) {
      sent += "\n" + value;
      if (value.rfind("Basic ", 0) == 0) sent += "\n" + DecodeBase64(value.substr(6));
    }
    std::string causes;
    for (const auto& [setting, value] : credentials)
      if (sent.find(value) != std::string::npos || sent.find(http::EncodeQueryValue(value)) != std::string::npos)
        causes += std::string(causes.empty() ? "" : ",") + Quoted("Consumer key ou code invalido: " + value);
    return FakeReply(401, R"({"message":"Unauthorized","causes":[)" + causes + R"(],"code":401})");
  });
  adapter->SetOrders(PlainOrders(2, 6981));
  world->Pass();
  world->Pass();  // the same refusal again: the day file counts it
  world->Run("update INTEGRACAO_REST set ACCESS_TOKEN = null, REFRESH_TOKEN = null, EXPIRATION_ACCESS_TOKEN = null, "
             "EXPIRATION_REFRESH_TOKEN = null where ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment));
  world->Pass();
  world->Pass();
  const auto rows = world->Rows();
  EXPECT_GT(FailureRows(rows), 0) << "no refusal written";
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const LogRow& r) { return r.Names("code invalido"); }))
      << "no row carries the refusal:\n" << Listed(rows);
  const std::string files = world->DayFiles();
  for (const auto& [setting, value] : credentials) {
    for (const LogRow& r : rows) EXPECT_FALSE(r.Names(value)) << setting << " in the row " << r.Text();
    EXPECT_EQ(files.find(value), std::string::npos) << setting << " in the day file:\n" << files;
  }
}

// The platform stops taking the client's token in the middle of a backlog,
// and refuses the key a new one is asked with: one row for the whole
// episode (the token request's, with the platform's reason); no other
// request goes out, no order left waiting gets a row of its own, DATA_UPDATE
// stays. Once a token is granted again every order comes in, once.
TEST_P(PlatformContract, TokenRefusedInBacklog) {
  if (Lacks(Scenario::TokenRefused)) return;
  const auto orders = PlainOrders(2 * adapter->PageSize() + 1, 7201);
  adapter->SetOrders(orders);
  constexpr int kTakenFirst = 3;
  std::atomic<bool> revoked{false}, granting{false};
  std::atomic<int> callsRefused{0};
  adapter->Server().answerFirst([&](const RecordedRequest& r) -> std::optional<FakeReply> {
    if (granting || adapter->IsTokenRequest(r)) return std::nullopt;  // a token is refused while revoked
    if (!revoked) {
      int taken = 0;
      for (const Order& o : orders) taken += adapter->PushesTaken(o.id);
      if (taken < kTakenFirst) return std::nullopt;
      adapter->RefuseTokens(true);
      revoked = true;
    }
    ++callsRefused;
    return FakeReply(401, R"({"message":"Unauthorized","causes":["Invalid access token"],"code":401})");
  });
  world->Pass();
  ASSERT_TRUE(revoked) << "the pass took fewer than " << kTakenFirst << " orders";
  EXPECT_EQ(callsRefused, 1) << "calls went out after the token was refused";
  long long linked = 0;
  for (const Order& o : orders) {
    EXPECT_LE(world->LinksOf(o.id), 1) << "order " << o.id;
    linked += world->LinksOf(o.id);
  }
  EXPECT_EQ(linked, kTakenFirst);
  EXPECT_DOUBLE_EQ(world->DataUpdate(), kLastRun);
  ExpectOneTokenRefusalRow(*adapter, *world);

  granting = true;
  adapter->RefuseTokens(false);
  world->Pass();
  for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
  EXPECT_EQ(FailureRows(world->Rows()), 1) << Listed(world->Rows());
}

// An operator edits the settings row while the client waits for the
// platform's first answer (the token request, where the client asks for a
// token first): what the operator committed stays, and what the pass owns
// is still written, the token granted and the stamp. A DATA_UPDATE the
// operator set meanwhile stays as set.
TEST_P(PlatformContract, SettingsEditedDuringPass) {
  if (Lacks(Scenario::SettingsEditedDuringPass)) return;
  const std::string row = " where FILIAL = 1 and ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment);
  const TDateTime setBack = kLastRun - 30;
  struct Edit {
    const char* what;
    std::string sql;
    bool stamp;  // the operator set DATA_UPDATE
  };
  const std::vector<Edit> edits = {
      {"DATA_UPDATE", "update INTEGRACAO_REST set DATA_UPDATE = " + SqlText(DateTimeText(setBack)) + row, true},
      {"CODE_APP, ORDER_STATUS, CLASSIFICA",
       "update INTEGRACAO_REST set CODE_APP = 'code-do-operador', ORDER_STATUS = 'status do operador', "
       "CLASSIFICA = 'OPERADOR'" + row,
       false}};
  std::int64_t first = 7301;
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    const auto orders = PlainOrders(2, first);
    first += 10;
    adapter->SetOrders(orders);
    world->StampBack();
    // no token in the row: a client that takes one asks for it first (with
    // a code of its own where the platform grants a code once)
    world->Run("update INTEGRACAO_REST set ACCESS_TOKEN = null" + row);
    if (!adapter->RenewsNoToken())
      world->Run("update INTEGRACAO_REST set CODE_APP = 'code-" + std::to_string(first) + "'" + row);
    const std::string tokenBefore =
        world->Text("select coalesce(ACCESS_TOKEN, '') from INTEGRACAO_REST" + row);
    const std::size_t before = adapter->Server().requests().size();
    std::atomic<bool> edited{false};
    adapter->WhileAnswering([&] {
      world->Run(edit.sql);
      edited = true;
    });
    world->Pass();
    ASSERT_TRUE(edited) << "the pass asked the platform nothing";
    for (const Order& o : orders) EXPECT_EQ(world->LinksOf(o.id), 1) << "order " << o.id;
    if (edit.stamp) {
      EXPECT_NEAR(world->DataUpdate(), setBack, 1.0 / 86400) << "the operator's DATA_UPDATE was overwritten";
      continue;
    }
    EXPECT_EQ(world->Text("select CODE_APP || '|' || ORDER_STATUS || '|' || CLASSIFICA from "
                                     "INTEGRACAO_REST" + row),
              "code-do-operador|status do operador|OPERADOR");
    EXPECT_GT(world->DataUpdate(), kLastRun) << "the stamp was not written";
    const auto requests = adapter->Server().requests();
    if (std::any_of(requests.begin() + static_cast<long>(before), requests.end(),
                    [&](const RecordedRequest& r) { return adapter->IsTokenRequest(r); })) {
      const std::string token = world->Text("select coalesce(ACCESS_TOKEN, '') from INTEGRACAO_REST" + row);
      EXPECT_FALSE(token.empty());
      EXPECT_NE(token, tokenBefore) << "the token granted was not written";
    }
  }
}

namespace {

const std::string kContractRow = " where FILIAL = 1 and ENVIRONMENT = " + std::to_string(kPlatformContractEnvironment);

// The row's tokens as "access|refresh".
std::string RowTokens(const PlatformContractWorld& AWorld) {
  return AWorld.Text("select coalesce(ACCESS_TOKEN, '') || '|' || coalesce(REFRESH_TOKEN, '') from INTEGRACAO_REST" +
                     kContractRow);
}

std::string Pair(const std::pair<std::string, std::string>& ATokens) { return ATokens.first + "|" + ATokens.second; }

// An ERP screen open on the settings row: its transaction holds the row
// until it commits.
class SettingsScreen {
 public:
  explicit SettingsScreen(const TestDatabase& ADb) : connection_(ADb.connect()), editing_(connection_->begin()) {
    Edit("update INTEGRACAO_REST set SLEEP = SLEEP" + kContractRow);
  }
  void Edit(const std::string& ASql) { ASSERT_EQ(editing_->execute(ASql), 1) << ASql; }
  void Commit() { editing_->commit(); }

 private:
  std::unique_ptr<fb::Connection> connection_;
  std::unique_ptr<fb::Transaction> editing_;
};

// The row's tokens exchanged for its code once, as a new key is: the code
// is spent from then on.
void FirstGrant(PlatformAdapter& AAdapter, PlatformContractWorld& AWorld, std::int64_t AOrder) {
  AWorld.Run("update INTEGRACAO_REST set ACCESS_TOKEN = null, REFRESH_TOKEN = null, EXPIRATION_ACCESS_TOKEN = null, "
             "EXPIRATION_REFRESH_TOKEN = null" + kContractRow);
  AAdapter.SetOrders(PlainOrders(1, AOrder));
  AWorld.Pass();
  ASSERT_EQ(AWorld.LinksOf(AOrder), 1) << Listed(AWorld.Rows());
  ASSERT_EQ(RowTokens(AWorld), Pair(AAdapter.LiveTokens()));
}

}  // namespace

// The platform rotates its tokens on every renewal and grants a code once.
// While an ERP screen holds the settings row the client renews its token:
// the pair it got is kept in the database, so a restart (a new process on
// the same database) while the row is still held, and after, goes on with
// the latest pair (a renewal of the revoked one would be refused, and the
// spent code too). Once the row is free it holds the latest pair, and
// nothing is owed any more.
TEST_P(PlatformContract, TokensRenewedWhileTheRowIsHeldSurviveARestart) {
  if (Lacks(Scenario::TokensRenewedWhileTheRowIsHeldSurviveARestart)) return;
  FirstGrant(*adapter, *world, 7501);
  {
    SettingsScreen screen(world->Db());
    std::int64_t order = 7502;
    // renewed in this run; renewed again after a restart; used as it is after another
    for (const bool expire : {true, true, false}) {
      SCOPED_TRACE("order " + std::to_string(order));
      if (expire) adapter->ExpireAccessToken();
      adapter->SetOrders(PlainOrders(1, order));
      world->Pass();
      EXPECT_EQ(world->LinksOf(order), 1) << "the platform was not reached:\n" << Listed(world->Rows());
      world->Restart();
      ++order;
    }
    screen.Commit();
  }
  adapter->ExpireAccessToken();
  adapter->SetOrders(PlainOrders(1, 7505));
  world->Pass();
  EXPECT_EQ(world->LinksOf(7505), 1) << Listed(world->Rows());
  EXPECT_EQ(RowTokens(*world), Pair(adapter->LiveTokens()));
  EXPECT_EQ(world->Count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
}

// The tokens owed to a held row give way to a key the operator fetched and
// wrote in that row meanwhile: the operator's key is not undone, the pass
// goes on with it, in this run and after a restart, and nothing is owed
// any more.
TEST_P(PlatformContract, TokensOwedGiveWayToTheOperatorsNewKey) {
  if (Lacks(Scenario::TokensOwedGiveWayToTheOperatorsNewKey)) return;
  FirstGrant(*adapter, *world, 7601);
  {
    SettingsScreen screen(world->Db());
    adapter->ExpireAccessToken();
    adapter->SetOrders(PlainOrders(1, 7602));
    world->Pass();
    ASSERT_EQ(world->LinksOf(7602), 1) << Listed(world->Rows());
    const auto key = adapter->OperatorFetchesANewKey();
    screen.Edit("update INTEGRACAO_REST set ACCESS_TOKEN = " + SqlText(key.first) + ", REFRESH_TOKEN = " +
                SqlText(key.second) + kContractRow);
    screen.Commit();
  }
  for (const std::int64_t order : {7603, 7604}) {
    SCOPED_TRACE("order " + std::to_string(order));
    adapter->SetOrders(PlainOrders(1, order));
    world->Pass();
    EXPECT_EQ(world->LinksOf(order), 1) << "the platform was not reached:\n" << Listed(world->Rows());
    EXPECT_EQ(RowTokens(*world), Pair(adapter->LiveTokens())) << "the operator's key was undone";
    world->Restart();
  }
  EXPECT_EQ(world->Count("select count(*) from ORV_TOKENS_DEVIDOS"), 0);
}

// ---------------------------------------------------------------------------
// Every field of an order to its own column

namespace {

// An order whose buyer and recipient, billing and shipping addresses,
// payment, carrier and status all differ (the shipping one in another city).
Order EveryFieldApart(std::int64_t AId) {
  Order o = PlainOrders(1, AId)[0];
  o.buyer = "Ana Compradora";
  o.billing = {"Rua Sao Joao", "1500", "Apto 12", "Vila Nova", "87030-010", "Maringa", "PR"};
  o.shipping = {"Avenida Brasil", "2020", "Galpao 3", "Centro Historico", "86010-000", "Londrina", "PR"};
  o.recipient = "Bruno Recebedor";
  o.payment = "PIXCONTRATO";
  o.carrier = "Transportadora Contrato";
  return o;
}

std::string Upper(std::string AText) {
  for (char& c : AText) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return AText;
}

std::string Digits(const std::string& AText) {
  std::string digits;
  for (const char c : AText)
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  return digits;
}

bool Holds(const std::string& AText, const std::string& AWhat) {
  return Upper(AText).find(Upper(AWhat)) != std::string::npos;
}

}  // namespace

// A shipping address whose city the ERP's CEP lacks (a city spelt otherwise
// there, or not registered): the quote is written without it and one row
// names the order, the city and the postal code, once, whatever passes and
// restarts follow; once the city is in CEP the address is written to the
// quote, whether or not the order is listed again.
TEST_P(PlatformContract, AnAddressWhoseCityIsUnknownIsToldAndWrittenLater) {
  if (const auto why = adapter->Lacks(Field::ShippingAddress)) {
    std::cout << "[ note ] " << GetParam().name << " - AnAddressWhoseCityIsUnknownIsToldAndWrittenLater: " << *why
              << "\n";
    return;
  }
  world->Run("delete from CEP where CODIGO = 4113700");
  const Order o = EveryFieldApart(6961);
  adapter->SetOrders({o});
  world->Pass();
  const long long quote = world->QuoteOf(o.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  const std::string addresses = "select count(*) from NFE_ENDERECO_ENTREGA where MOVIMENTO = 'ORC' and LANCAMENTO = " + q;
  auto told = [&] {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.Names("endereço de entrega não foi gravado no orçamento " + q) && r.Names("LONDRINA/PR") &&
             r.Names("86.010-000");
    });
  };
  EXPECT_EQ(world->Count(addresses), 0);
  EXPECT_EQ(told(), 1) << Listed(world->Rows());
  for (int run = 1; run <= 2; ++run) {
    world->Restart();
    for (int pass = 1; pass <= 3; ++pass) {
      world->Later(TOrvFactoryIntegrationBase::kStatusRetry);
      world->StampBack();
      world->Pass();
    }
  }
  EXPECT_EQ(world->Count(addresses), 0);
  EXPECT_EQ(told(), 1) << "told again\n" << Listed(world->Rows());

  world->Run("insert into CEP (CODIGO, CIDADE, UF) values (4113700, 'LONDRINA', 'PR')");
  for (int pass = 1; pass <= 11; ++pass) {
    world->Later(std::chrono::minutes(1));
    world->Pass();
  }
  EXPECT_EQ(world->Count(addresses), 1) << Listed(world->Rows());
  EXPECT_EQ(world->Text("select EE.CODIGO_CIDADE || ' ' || EE.LOGRADOURO from NFE_ENDERECO_ENTREGA NEE join "
                        "ENDERECO_ENTREGA EE on (EE.SEQUENCIA = NEE.SEQUENCIA and EE.ORIGEM = NEE.TIPO_PESSOA and "
                        "EE.CODIGO = NEE.CODIGO_PESSOA) where NEE.MOVIMENTO = 'ORC' and NEE.LANCAMENTO = " + q),
            "4113700 " + Upper(o.shipping.street));
  EXPECT_EQ(told(), 1);
  EXPECT_EQ(world->Quotes(), 1);
}

// An order whose billing and shipping addresses, names, numbers, payment,
// carrier and status all differ lands each in its own column: the buyer and
// the billing address in the customer, the shipping address whole (street,
// number, complement, neighbourhood, city, zip code) in the quote's delivery
// address, the recipient and the carrier in the quote's notes (the ERP's
// delivery address holds no name, and no table maps a carrier), the payment
// as the charge type mapped (TIPO_DOC), the status as the quote status
// mapped. A field the platform lacks is named in the table the test prints.
TEST_P(PlatformContract, EveryFieldOfAnOrderReachesItsColumn) {
  (void)*world;
  const Order o = EveryFieldApart(5991);
  auto lacks = [&](Field AField) -> std::optional<std::string> {
    if (auto why = adapter->Lacks(AField)) return why;
    if (AField == Field::Status && adapter->OrderStatuses().empty()) return "the client writes no quote status";
    return std::nullopt;
  };
  MapOrderStatuses(*adapter, *world);
  if (!lacks(Field::Payment)) world->Run(adapter->PaymentMapping(o, "PIX"));
  adapter->SetOrders({o});
  world->Pass();
  const long long quote = world->QuoteOf(o.id);
  ASSERT_GT(quote, 0) << Listed(world->Rows());
  const std::string q = std::to_string(quote);
  const std::string notes = world->Text("select ADICIONAIS from ORCAMENTO where CODIGO = " + q);
  const std::string customer = world->Text("select CLIENTE from ORCAMENTO where CODIGO = " + q);
  auto delivery = [&](const char* AColumn) {
    return world->Text(std::string("select EE.") + AColumn +
                       " from NFE_ENDERECO_ENTREGA NEE join ENDERECO_ENTREGA EE on (EE.SEQUENCIA = NEE.SEQUENCIA and "
                       "EE.ORIGEM = NEE.TIPO_PESSOA and EE.CODIGO = NEE.CODIGO_PESSOA) where NEE.MOVIMENTO = 'ORC' and "
                       "NEE.LANCAMENTO = " + q);
  };
  auto customerColumns = [&](const std::string& AColumns) {
    return world->Text("select " + AColumns + " from CLIENTES where CODIGO = " + customer);
  };

  EXPECT_TRUE(Holds(world->Text("select NOME_CLIENTE from ORCAMENTO where CODIGO = " + q), o.buyer))
      << "the quote's customer is the buyer";
  std::string table = "\n  field              column";
  for (const Field f : {Field::BillingAddress, Field::ShippingAddress, Field::Recipient, Field::Payment,
                        Field::Carrier, Field::Status}) {
    const auto why = lacks(f);
    std::string column;
    switch (f) {
      case Field::BillingAddress:
        column = "CLIENTES.ENDERECO, NUMERO / ENDERECO_COB";
        if (why) break;
        EXPECT_TRUE(Holds(customerColumns("coalesce(ENDERECO, '') || ' ' || coalesce(NUMERO, '') || ' ' || "
                                          "coalesce(ENDERECO_COB, '')"),
                          o.billing.street))
            << "the billing street in the customer";
        EXPECT_FALSE(Holds(delivery("LOGRADOURO"), o.billing.street)) << "the billing street is no delivery address";
        break;
      case Field::ShippingAddress:
        column = "ENDERECO_ENTREGA (NFE_ENDERECO_ENTREGA ORC)";
        if (why) break;
        EXPECT_EQ(delivery("LOGRADOURO"), Upper(o.shipping.street));
        EXPECT_EQ(delivery("LOGRADOURO_NUMERO"), o.shipping.number);
        EXPECT_EQ(delivery("LOGRADOURO_COMPLEM"), Upper(o.shipping.complement));
        EXPECT_EQ(delivery("BAIRRO"), Upper(o.shipping.neighborhood));
        EXPECT_EQ(Digits(delivery("CEP")), Digits(o.shipping.zip));
        EXPECT_EQ(delivery("CODIGO_CIDADE"), "4113700") << "Londrina";
        break;
      case Field::Recipient:
        column = "ORCAMENTO.ADICIONAIS";
        if (why) break;
        EXPECT_TRUE(Holds(notes, o.recipient)) << notes;
        break;
      case Field::Payment:
        column = "ORCAMENTO.TIPO_DOC";
        if (why) break;
        EXPECT_EQ(world->Text("select TIPO_DOC from ORCAMENTO where CODIGO = " + q), "PIX");
        break;
      case Field::Carrier:
        column = "ORCAMENTO.ADICIONAIS";
        if (why) break;
        EXPECT_TRUE(Holds(notes, o.carrier)) << notes;
        break;
      case Field::Status:
        column = "ORCAMENTO_STATUS";
        if (why) break;
        EXPECT_EQ(world->Text("select STATUS_ORCAMENTO from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + q), "3");
        break;
    }
    char line[64];
    std::snprintf(line, sizeof line, "\n  %-18s ", FieldName(f));
    table += line + (why ? "lacks: " + *why : column);
  }
  std::cout << "[ note ] " << GetParam().name << " - EveryFieldOfAnOrderReachesItsColumn:" << table << "\n";
  // all of it mapped: nothing told
  for (const LogRow& r : world->Rows())
    EXPECT_FALSE(r.Names("não tem tipo de cobrança") || r.Names("não tem status do orçamento")) << r.Text();
}

// A payment form or a status the ERP does not map is imported as it was
// (the quote without its charge type or its status), and told once a run
// for the order and kind, with where to map it: not again on the passes
// that list the order again. A form mapped to a charge type DOCUMENTOS lacks
// is written as mapped, and told the same way.
TEST_P(PlatformContract, AnUnmappedStatusOrPaymentIsToldOnce) {
  (void)*world;
  const bool status = !adapter->Lacks(Field::Status) && !adapter->OrderStatuses().empty();
  const bool payment = !adapter->Lacks(Field::Payment);
  if (!status && !payment) {
    std::cout << "[ note ] " << GetParam().name << " - AnUnmappedStatusOrPaymentIsToldOnce: the client maps neither\n";
    return;
  }
  world->Run("delete from INTEGRACAO_ORCAMENTO_STATUS");
  Order unmapped = EveryFieldApart(5993), unknown = EveryFieldApart(5994);
  unmapped.payment = "FORMASEMMAPA";
  unknown.payment = "FORMAZZZ";
  if (payment) world->Run(adapter->PaymentMapping(unknown, "ZZZ"));
  const auto quotes = ImportedStayingListed(*adapter, *world, {unmapped, unknown});
  ASSERT_GT(quotes[0], 0) << Listed(world->Rows());
  ASSERT_GT(quotes[1], 0) << Listed(world->Rows());
  for (int pass = 2; pass <= 8; ++pass) {
    world->StampBack();
    world->Pass();
  }
  auto told = [&](const Order& AOrder, const std::string& AWhat) {
    const auto rows = world->Rows();
    return std::count_if(rows.begin(), rows.end(), [&](const LogRow& r) {
      return r.tipo == "PEDI" && r.status == 0 && r.Names(AWhat) && r.Names(std::to_string(AOrder.id));
    });
  };
  const std::string listed = Listed(world->Rows());
  for (std::size_t n = 0; n < 2; ++n) {
    const Order& o = n == 0 ? unmapped : unknown;
    const std::string q = std::to_string(quotes[n]);
    if (status) {
      EXPECT_EQ(told(o, "não tem status do orçamento em INTEGRACAO_ORCAMENTO_STATUS"), 1) << o.id << "\n" << listed;
      EXPECT_EQ(world->Count("select count(*) from ORCAMENTO_STATUS where CODIGO_ORCAMENTO = " + q), 0);
    }
    if (payment) {
      EXPECT_EQ(told(o, n == 0 ? "não tem tipo de cobrança" : "que não existe em DOCUMENTOS"), 1)
          << o.id << "\n" << listed;
      EXPECT_EQ(world->Text("select TIPO_DOC from ORCAMENTO where CODIGO = " + q), n == 0 ? "" : "ZZZ");
    }
  }
  EXPECT_EQ(world->Quotes(), 2);
}

}  // namespace orv::test

#include "integration_service.h"

#include <algorithm>

#include "base/changed_products_pass.h"
#include "base/integration_records.h"
#include "dmd_conexao.h"
#include "event_loop.h"
#include "ini_file.h"

namespace orv {

std::chrono::minutes ReadLongestTransaction(const std::string& AIniPath, std::string* ANote) {
  const std::chrono::minutes fallback = TOrvFactoryIntegrationBase::kDefaultChangeOverlap;
  const auto text = TIniFile(AIniPath).Read("Integracao", "TransacaoMaisLonga");
  if (!text) return fallback;
  const auto minutes = ParseIniInteger(*text);
  const int ceiling = TIntegrationService::kMaxLongestTransactionMinutes;
  std::chrono::minutes used = fallback;
  if (minutes && *minutes >= 1) used = std::chrono::minutes(std::min(*minutes, ceiling));
  if ((!minutes || *minutes < 1 || *minutes > ceiling) && ANote)
    *ANote = "[Integracao] TransacaoMaisLonga=" + *text + " recusado: deve ser um inteiro de 1 a " +
             std::to_string(ceiling) + " min; usado " + std::to_string(used.count());
  return used;
}

TIntegrationService::TIntegrationService(EventLoop& loop, const std::string& folder)
    : FOverlap(ReadLongestTransaction(
          folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kArquivoConfiguracao, &FSettingNote)),
      FModule(nullptr, TIntegrationPassOptions{folder, http::HttpSettings{}, [&loop] { return loop.StopPending(); },
                                               FOverlap}),
      FTimer(std::make_unique<TTimer>(loop, "TmrIntegration", TDmdIntegrationOrvAdm::kInterval,
                                      [this] { FModule.TmrIntegrationTimer(); })) {}

TIntegrationService::~TIntegrationService() { FTimer->SetEnabled(false); }

std::vector<std::string> TIntegrationService::StartLines() const {
  std::vector<std::string> lines;
  if (!FSettingNote.empty()) lines.push_back(FSettingNote);
  try {
    if (const auto records = IntegrationRecordsShared())
      if (auto note = DatabaseUserNote(records->ChangeHorizon(), FOverlap)) lines.push_back(std::move(*note));
  } catch (const std::exception&) {
    // the database out of reach: the passes say so themselves
  }
  return lines;
}

}  // namespace orv

#include "integration_service.h"

#include <algorithm>

#include "base/changed_products_pass.h"
#include "base/integration_records.h"
#include "dmd_conexao.h"
#include "event_loop.h"
#include "ini_file.h"

namespace orv {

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

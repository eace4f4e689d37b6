#include "integration_service.h"

#include "event_loop.h"

namespace orv {

TIntegrationService::TIntegrationService(EventLoop& loop, const std::string& folder)
    : FModule(nullptr, TIntegrationPassOptions{folder, http::HttpSettings{}, [&loop] { return loop.StopPending(); }}),
      FTimer(std::make_unique<TTimer>(loop, "TmrIntegration", TDmdIntegrationOrvAdm::kInterval,
                                      [this] { FModule.TmrIntegrationTimer(); })) {}

TIntegrationService::~TIntegrationService() { FTimer->SetEnabled(false); }

}  // namespace orv

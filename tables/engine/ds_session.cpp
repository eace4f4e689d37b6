#include "ds_session.h"

#include "format_settings.h"

namespace orv {
namespace {

constexpr std::string_view kUserId = "UserID";

}  // namespace

std::int64_t TORVSession::GetUserID() {
  const auto session = CurrentSession();
  if (!session) return -1;
  const auto text = session->GetData(kUserId);
  if (!text) return -1;
  std::int64_t value = 0;
  return TryStrToInt64(*text, value) ? value : -1;
}

void TORVSession::SetUserID(std::int64_t value) {
  if (const auto session = CurrentSession()) session->PutData(kUserId, std::to_string(value));
}

}  // namespace orv

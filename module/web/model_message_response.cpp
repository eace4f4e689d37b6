/*
 * Collects trimmed messages in the order they are added and joins them into one text on request.
 */
#include "model_message_response.h"

namespace orv {

void TOrvModelMessageResponse::AddMessage(std::string_view Value) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const auto first = Value.find_first_not_of(kBlanks);
  // For "  ok " the first kept position is 2 and the last 3, so 3 - 2 + 1 = 2 characters remain.
  Messages.emplace_back(first == std::string_view::npos
                            ? std::string_view()
                            : Value.substr(first, Value.find_last_not_of(kBlanks) - first + 1));
}

std::string TOrvModelMessageResponse::MessageAll() const {
  std::string out;
  // The last message gets its line end too: a and b give "a\r\nb\r\n", and an empty list gives an
  // empty text.
  for (const auto& m : Messages) out += m + "\r\n";
  return out;
}

void TOrvModelMessageResponse::Clear() {
  TOrvModelBaseObject::Clear();
  Success = false;
  Messages.clear();
  Id.clear();
}

}  // namespace orv

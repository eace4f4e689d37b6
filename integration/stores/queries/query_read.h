#pragma once
// Opening a query object for one answer: a read that failed is no "none", the
// caller would act on a wrong answer.
#include <stdexcept>

namespace orv {

// True when the query gave a row, False when it gave none; a failure throws
// with the query's message.
template <class Q>
bool FoundRow(Q& q) {
  if (q.Open()) return true;
  if (!q.MessageResult().empty()) throw std::runtime_error(q.FailureText());
  return false;
}

}  // namespace orv

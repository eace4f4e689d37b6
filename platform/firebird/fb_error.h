#pragma once
// Errors of the Firebird access layer: the database's full text, its codes and a kind.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::fb {

enum class ErrorKind {
  UniqueKey,     // primary or unique key violation
  ForeignKey,
  Check,
  NotNull,
  LockConflict,  // lock conflict, deadlock, update conflict, a row deleted by the writer waited for
  NotFound,      // table, column, procedure or other object unknown
  Connection,    // cannot reach or open the database, login refused, connection lost
  Other,
};

const char* errorKindName(ErrorKind kind);

class FbError : public std::runtime_error {
 public:
  FbError(std::string text, std::vector<std::intptr_t> codes, int sqlCode, ErrorKind kind)
      : std::runtime_error(text), codes_(std::move(codes)), sqlCode_(sqlCode), kind_(kind) {}

  // Every gds code of the status vector, outermost first.
  const std::vector<std::intptr_t>& codes() const { return codes_; }
  int sqlCode() const { return sqlCode_; }
  ErrorKind kind() const { return kind_; }
  bool hasCode(std::intptr_t code) const;

 private:
  std::vector<std::intptr_t> codes_;
  int sqlCode_;
  ErrorKind kind_;
};

// Kind of an error from its gds codes.
ErrorKind classifyCodes(const std::vector<std::intptr_t>& codes);

}  // namespace orv::fb

#pragma once
// Named statement parameters (":Name" in the text) of the domain layer's
// queries and commands, and the binding of them to the access layer's
// positional parameters.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "date_time.h"
#include "fb_connection.h"

namespace orv {

enum class TOrvParamType { ptInput, ptOutput };

class TOrvParam {
 public:
  enum class Kind { Null, Integer, Float, Text, Blob, DateTime, Boolean };

  explicit TOrvParam(std::string name, TOrvParamType type = TOrvParamType::ptInput)
      : name_(std::move(name)), paramType_(type) {}

  const std::string& Name() const { return name_; }
  TOrvParamType ParamType() const { return paramType_; }
  Kind DataKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }

  void Clear() { kind_ = Kind::Null; }
  void SetAsLargeInt(std::int64_t v) {
    kind_ = Kind::Integer;
    int_ = v;
  }
  void SetAsFloat(double v) {
    kind_ = Kind::Float;
    float_ = v;
  }
  void SetAsString(std::string v) {
    kind_ = Kind::Text;
    text_ = std::move(v);
  }
  // Bytes written as they stand, into a BLOB.
  void SetAsBlob(std::string bytes) {
    kind_ = Kind::Blob;
    text_ = std::move(bytes);
  }
  void SetAsDateTime(TDateTime v) {
    kind_ = Kind::DateTime;
    float_ = v;
  }
  void SetAsBoolean(bool v) {
    kind_ = Kind::Boolean;
    int_ = v ? 1 : 0;
  }

  // Reads; a null reads as 0 or the empty text.
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  std::string AsString() const;

  // Binds the value to a positional parameter of a statement.
  void BindTo(fb::Statement& st, std::size_t index) const;
  // Takes column `index` of a returned row.
  void LoadFrom(const fb::Row& row, std::size_t index);

 private:
  std::string name_;
  TOrvParamType paramType_;
  Kind kind_ = Kind::Null;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
};

class TOrvParams {
 public:
  // Adds a parameter (names are matched without regard to case); throws
  // std::invalid_argument when the name is not a plain identifier.
  TOrvParam& Add(const std::string& name, TOrvParamType type = TOrvParamType::ptInput);
  TOrvParam* FindParam(std::string_view name);
  const TOrvParam* FindParam(std::string_view name) const;
  // Throws std::out_of_range when there is no such parameter.
  TOrvParam& ParamByName(std::string_view name);
  std::size_t Count() const { return items_.size(); }
  TOrvParam& operator[](std::size_t i) { return *items_[i]; }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TOrvParam>> items_;
};

// A statement text made ready for the access layer: each ":Name" of an input
// parameter of the list (outside quotes and comments) becomes "?", in order;
// other ":Name" texts (variables of a PSQL block) stay. The escape
// "{ into :A, :B }" after a returning clause is taken out: the returned values
// go to those output parameters.
//
// The database refuses a text literal over kMaxSqlLiteralBytes and a statement
// over kMaxSqlStatementBytes. A literal over the first, and then the largest
// literals until the statement fits the second, become "?" bound to their
// text, so long audit details or e-mail bodies still go. A statement within
// both limits is left exactly as written.
inline constexpr std::size_t kMaxSqlLiteralBytes = 65535;
inline constexpr std::size_t kMaxSqlStatementBytes = 10485760;

struct TOrvPreparedSql {
  std::string text;
  std::vector<std::string> inputs;    // parameter name of each "?"; empty for a literal taken out
  std::vector<std::string> literals;  // the texts of the literals taken out, in order
  std::vector<std::string> outputs;   // parameter name of each returned column
};
TOrvPreparedSql PrepareSqlText(std::string_view sql, const TOrvParams& params);

// Prepares the text on the transaction and binds the input parameters.
std::unique_ptr<fb::Statement> PrepareStatement(fb::Transaction& tx, const TOrvPreparedSql& sql, const TOrvParams& params);

}  // namespace orv

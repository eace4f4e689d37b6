#include "orv_command.h"

#include "sql_text.h"

namespace orv {

std::int64_t TOrvCommand::Execute() {
  rowsAffected_ = 0;
  const TOrvPreparedSql sql = PrepareSqlText(JoinSqlLines(text_), params_);
  for (const auto& name : sql.outputs) {
    TOrvParam* p = params_.FindParam(name);
    if (!p) p = &params_.Add(name, TOrvParamType::ptOutput);
    p->Clear();
  }
  auto run = [&](fb::Transaction& tx) {
    auto st = PrepareStatement(tx, sql, params_);
    const std::int64_t rows = st->execute();
    if (st->hasReturning()) {
      for (std::size_t i = 0; i < sql.outputs.size() && i < st->columnCount(); ++i) {
        params_.FindParam(sql.outputs[i])->LoadFrom(*st, i);
      }
    }
    return rows;
  };
  if (fb::Transaction* tx = conn_.ActiveTransaction()) {
    rowsAffected_ = run(*tx);
  } else {
    auto own = conn_.BeginOwn();
    const std::int64_t rows = run(*own);
    own->commit();
    rowsAffected_ = rows;
  }
  return rowsAffected_;
}

std::int64_t TOrvCommand::IdentitySequence() const {
  if (kind_ != TOrvCommandKind::skInsert) return -1;
  const TOrvParam* p = params_.FindParam("Identity");
  return p && !p->IsNull() ? p->AsLargeInt() : -1;
}

}  // namespace orv

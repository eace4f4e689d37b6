#include "qry_catalog_base.h"

#include "debug_files.h"
#include "sql_text.h"

namespace orv {

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string TOrvQryCatalogBase::Trimmed(std::size_t index) const { return TrimText(Fields(index).AsString()); }

void TOrvQryCatalogBase::SaveStatement(const std::string& fileName) {
  if (DebugFilesOn()) SaveDebugFile(fileName, JoinSqlLines(SQL()));
}

}  // namespace orv

#include "db/service_tables_db.h"

#include <exception>
#include <utility>

#include "database_manager.h"
#include "orv_query.h"
#include "sql_text.h"

namespace orv {

std::vector<TServiceTableGap> MissingServiceTables() {
  std::string names;
  for (const TServiceTable& t : ServiceTables()) names += (names.empty() ? "" : ", ") + SqlQuoted(t.Name);
  std::vector<std::pair<std::string, std::vector<std::string>>> found;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery q(*connection);
  q.SQL() = {"select trim(RF.RDB$RELATION_NAME), trim(RF.RDB$FIELD_NAME)", "from RDB$RELATION_FIELDS RF",
             "where RF.RDB$RELATION_NAME in (" + names + ")", "order by RF.RDB$RELATION_NAME"};
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const std::string table = q.Fields(0).AsString(), column = q.Fields(1).AsString();
    if (found.empty() || found.back().first != table) found.push_back({table, {}});
    found.back().second.push_back(column);
  }
  return ServiceTableGaps(found);
}

std::vector<std::string> ServiceTablesStartLines(const std::string& AFile) {
  std::vector<TServiceTableGap> gaps;
  try {
    gaps = MissingServiceTables();
  } catch (const std::exception& e) {
    return {"As tabelas próprias do serviço (" + AFile + ") não puderam ser conferidas no banco de dados: " +
            e.what()};
  }
  std::vector<std::string> lines;
  for (const TServiceTableGap& gap : gaps) {
    lines.push_back(std::string(gap.MissingColumns.size() > 1 ? "Faltam" : "Falta") + " no banco de dados " +
                    gap.What() + ", própria do serviço: o que a usa fica parado até que exista. Execute " + AFile +
                    " no banco (isql-fb ... -i " + AFile + ") ou estas instruções:");
    for (const std::string& statement : gap.Statements())
      for (std::size_t from = 0; from < statement.size();) {
        const auto end = statement.find('\n', from);
        lines.push_back("  " + statement.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? statement.size() : end + 1;
      }
  }
  return lines;
}

}  // namespace orv

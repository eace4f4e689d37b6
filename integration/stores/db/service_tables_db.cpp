#include "db/service_tables_db.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "database_manager.h"
#include "orv_query.h"
#include "sql_text.h"
#include "text_utils.h"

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

std::vector<TServiceTableRightsGap> MissingServiceRights() {
  std::string names;
  for (const TServiceTable& t : ServiceTables()) names += (names.empty() ? "" : ", ") + SqlQuoted(t.Name);
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  TOrvQuery q(*connection);
  // SYSDBA, RDB$ADMIN, the database's owner and a table's own have every right on it
  q.SQL() = {"select trim(R.RDB$RELATION_NAME), trim(current_user), trim(P.RDB$PRIVILEGE)",
             "from RDB$RELATIONS R",
             "left join RDB$USER_PRIVILEGES P on (P.RDB$RELATION_NAME = R.RDB$RELATION_NAME and",
             "  P.RDB$USER in (current_user, current_role, 'PUBLIC') and P.RDB$PRIVILEGE in ('S', 'I', 'U', 'D'))",
             "where R.RDB$RELATION_NAME in (" + names + ") and R.RDB$OWNER_NAME <> current_user",
             "and current_user <> 'SYSDBA' and current_role <> 'RDB$ADMIN'",
             "and current_user <> (select D.RDB$OWNER_NAME from RDB$RELATIONS D where D.RDB$RELATION_NAME = "
             "'RDB$DATABASE')",
             "order by 1"};
  q.Open();
  std::vector<TServiceTableRightsGap> gaps;
  std::vector<std::string> held;
  auto close = [&] {
    if (gaps.empty()) return;
    std::vector<std::string>& missing = gaps.back().Missing;
    for (const auto& [code, name] : {std::pair<const char*, const char*>{"S", "SELECT"}, {"I", "INSERT"},
                                     {"U", "UPDATE"}, {"D", "DELETE"}})
      if (std::find(held.begin(), held.end(), code) == held.end()) missing.push_back(name);
    if (missing.empty()) gaps.pop_back();
    held.clear();
  };
  for (; !q.Eof(); q.Next()) {
    const std::string table = q.Fields(0).AsString();
    if (gaps.empty() || gaps.back().Table != table) {
      close();
      gaps.push_back({table, q.Fields(1).AsString(), {}});
    }
    if (!q.Fields(2).IsNull()) held.push_back(q.Fields(2).AsString());
  }
  close();
  return gaps;
}

std::vector<const TServiceIndex*> MissingServiceIndexes() {
  std::vector<const TServiceIndex*> missing;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  for (const TServiceIndex& index : ServiceIndexesOnErpTables()) {
    TOrvQuery q(*connection);
    q.SQL() = {"select (select count(*) from RDB$RELATIONS R where R.RDB$RELATION_NAME = " + SqlQuoted(index.Table) +
                   "),",
               "(select count(*) from RDB$INDICES I join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME",
               "  where I.RDB$RELATION_NAME = " + SqlQuoted(index.Table) + " and S.RDB$FIELD_POSITION = 0",
               "  and trim(S.RDB$FIELD_NAME) = " + SqlQuoted(index.Column) + ")",
               "from RDB$DATABASE"};
    q.Open();
    if (q.Fields(0).AsInteger() > 0 && q.Fields(1).AsInteger() == 0) missing.push_back(&index);
  }
  return missing;
}

std::vector<TServiceTableIndexGap> MissingServiceTableIndexes() {
  std::vector<TServiceTableIndexGap> missing;
  auto connection = TOrvDatabaseManager::NewConnectionMain();
  for (const TServiceTable& table : ServiceTables())
    for (const TServiceTable::TIndex& index : table.Indexes) {
      TOrvQuery q(*connection);
      q.SQL() = {"select (select count(*) from RDB$RELATIONS R where R.RDB$RELATION_NAME = " + SqlQuoted(table.Name) +
                     "),",
                 "(select count(*) from RDB$INDICES I where I.RDB$INDEX_NAME = " + SqlQuoted(index.Name) + ")",
                 "from RDB$DATABASE"};
      q.Open();
      if (q.Fields(0).AsInteger() > 0 && q.Fields(1).AsInteger() == 0) missing.push_back({&table, &index});
    }
  return missing;
}

std::string TServiceTableRightsGap::Grant() const { return ServiceTableGrant(Table, User); }

std::vector<std::string> ServiceTablesStartLines(const std::string& AFile) {
  std::vector<TServiceTableGap> gaps;
  try {
    gaps = MissingServiceTables();
  } catch (const std::exception& e) {
    return {"As tabelas próprias do serviço (" + AFile + ") não puderam ser conferidas no banco de dados: " +
            OneLine(e.what())};
  }
  std::vector<std::string> lines;
  try {
    for (const TServiceTableRightsGap& gap : MissingServiceRights()) {
      std::string rights;
      for (const std::string& r : gap.Missing) rights += (rights.empty() ? "" : ", ") + r;
      lines.push_back("O usuário " + gap.User + " do banco de dados não tem o direito " + rights + " na tabela " +
                      gap.Table + ", própria do serviço: o que a usa fica parado até que o tenha. Execute como "
                      "SYSDBA: " + gap.Grant());
    }
  } catch (const std::exception& e) {
    lines.push_back("Os direitos do usuário do banco de dados nas tabelas próprias do serviço não puderam ser "
                    "conferidos: " + OneLine(e.what()));
  }
  for (const TServiceTableGap& gap : gaps) {
    const std::string missing =
        std::string(gap.MissingColumns.size() > 1 ? "Faltam" : "Falta") + " no banco de dados " + gap.What();
    if (gap.KeyGrows())
      lines.push_back(missing + ", própria do serviço, que entra na sua chave: a tabela, que guarda só o que o "
                      "serviço refaz, é feita de novo. Execute como SYSDBA ou o dono do banco estas instruções:");
    else
      lines.push_back(missing + ", própria do serviço: o que a usa fica parado até que exista. Execute " + AFile +
                      " no banco (isql-fb ... -i " + AFile + ") ou estas instruções:");
    for (const std::string& statement : gap.Statements())
      for (std::size_t from = 0; from < statement.size();) {
        const auto end = statement.find('\n', from);
        lines.push_back("  " + statement.substr(from, end == std::string::npos ? std::string::npos : end - from));
        from = end == std::string::npos ? statement.size() : end + 1;
      }
  }
  try {
    for (const TServiceIndex* index : MissingServiceIndexes()) {
      lines.push_back("Falta no banco de dados um índice da tabela " + index->Table + " por " + index->Column +
                      ", que o serviço lê por ele: sem o índice cada leitura percorre a tabela inteira. Execute "
                      "como SYSDBA: " + index->Statement);
    }
  } catch (const std::exception& e) {
    lines.push_back("Os índices que o serviço usa nas tabelas do ERP não puderam ser conferidos: " +
                    OneLine(e.what()));
  }
  try {
    for (const TServiceTableIndexGap& gap : MissingServiceTableIndexes())
      lines.push_back("Falta no banco de dados o índice " + gap.Index->Name + " da tabela " + gap.Table->Name +
                      ", própria do serviço: sem ele cada leitura por ele percorre a tabela inteira. Execute como "
                      "SYSDBA ou o dono do banco: " + gap.Index->Statement);
  } catch (const std::exception& e) {
    lines.push_back("Os índices das tabelas próprias do serviço não puderam ser conferidos: " + OneLine(e.what()));
  }
  return lines;
}

}  // namespace orv

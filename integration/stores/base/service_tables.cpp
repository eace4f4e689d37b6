#include "base/service_tables.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

#include "service_tables_sql.h"

namespace orv {
namespace {

std::string Upper(std::string_view AText) {
  std::string out(AText);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Trimmed(std::string_view AText) {
  const auto b = AText.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = AText.find_last_not_of(" \t\r\n");
  return std::string(AText.substr(b, e - b + 1));
}

// The script without its "--" comments, its statements split at ";".
std::vector<std::string> Statements(std::string_view ASql) {
  std::vector<std::string> out;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < ASql.size(); ++i) {
    const char c = ASql[i];
    if (!quoted && c == '-' && i + 1 < ASql.size() && ASql[i + 1] == '-') {
      while (i < ASql.size() && ASql[i] != '\n') ++i;
      current += '\n';
      continue;
    }
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == ';') {
      if (std::string s = Trimmed(current); !s.empty()) out.push_back(std::move(s));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!Trimmed(current).empty()) throw std::invalid_argument("statement without its \";\": " + Trimmed(current));
  return out;
}

// The words of a statement's start, upper case.
std::vector<std::string> Words(std::string_view AText, std::size_t ACount) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (words.size() < ACount && i < AText.size()) {
    while (i < AText.size() && std::isspace(static_cast<unsigned char>(AText[i]))) ++i;
    const std::size_t b = i;
    while (i < AText.size() && !std::isspace(static_cast<unsigned char>(AText[i])) && AText[i] != '(') ++i;
    if (i > b) words.push_back(Upper(AText.substr(b, i - b)));
    if (i < AText.size() && AText[i] == '(') break;
  }
  return words;
}

// The items of a create table's list, split at the commas outside parentheses.
std::vector<std::string> ListItems(std::string_view ABody) {
  std::vector<std::string> items;
  std::string current;
  int depth = 0;
  for (const char c : ABody) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.push_back(Trimmed(current));
      current.clear();
      continue;
    }
    current += c;
  }
  if (!Trimmed(current).empty()) items.push_back(Trimmed(current));
  return items;
}

TServiceTable ParseCreateTable(const std::string& AStatement, const std::string& AName) {
  TServiceTable table;
  table.Name = AName;
  const auto open = AStatement.find('(');
  const auto close = AStatement.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    throw std::invalid_argument("create table " + AName + " without its columns");
  for (const std::string& item : ListItems(std::string_view(AStatement).substr(open + 1, close - open - 1))) {
    const auto words = Words(item, 1);
    if (words.empty()) continue;
    static const char* const kConstraints[] = {"CONSTRAINT", "PRIMARY", "UNIQUE", "FOREIGN", "CHECK"};
    if (std::any_of(std::begin(kConstraints), std::end(kConstraints), [&](const char* w) { return words[0] == w; })) {
      const auto open = item.find('('), close = item.rfind(')');
      const bool primary = Upper(item).find("PRIMARY KEY") != std::string::npos;
      if (primary && open != std::string::npos && close != std::string::npos && close > open)
        for (const std::string& column : ListItems(std::string_view(item).substr(open + 1, close - open - 1)))
          table.Key.push_back(Upper(column));
      continue;
    }
    const auto name = item.find_first_of(" \t\r\n");
    table.Columns.push_back({words[0], name == std::string::npos ? std::string() : Trimmed(item.substr(name))});
  }
  if (table.Columns.empty()) throw std::invalid_argument("create table " + AName + " without its columns");
  return table;
}

// The table an index is made on ("create [unique] [asc|desc] index X on T (...)").
std::string IndexTable(const std::string& AStatement) {
  const std::string upper = Upper(AStatement);
  const auto on = upper.find(" ON ");
  if (on == std::string::npos) throw std::invalid_argument("index without its table: " + AStatement);
  const auto words = Words(std::string_view(AStatement).substr(on + 4), 1);
  if (words.empty()) throw std::invalid_argument("index without its table: " + AStatement);
  return words[0];
}

}  // namespace

std::vector<TServiceTable> ParseServiceTables(std::string_view ASql) {
  std::vector<TServiceTable> tables;
  for (const std::string& statement : Statements(ASql)) {
    const auto words = Words(statement, 6);
    if (words.size() >= 3 && words[0] == "CREATE" && words[1] == "TABLE") {
      tables.push_back(ParseCreateTable(statement, words[2]));
      tables.back().Statements.push_back(statement + ";");
      continue;
    }
    const bool index = words.size() >= 2 && words[0] == "CREATE" &&
                       std::find(words.begin() + 1, words.end(), "INDEX") != words.end();
    if (!index) throw std::invalid_argument("neither a table nor an index: " + statement);
    const std::string on = IndexTable(statement);
    const auto owner = std::find_if(tables.begin(), tables.end(), [&](const TServiceTable& t) { return t.Name == on; });
    if (owner == tables.end()) throw std::invalid_argument("index before its table " + on + ": " + statement);
    const auto name = std::find(words.begin() + 1, words.end(), "INDEX") + 1;
    if (name == words.end() || *name == "ON") throw std::invalid_argument("index without its name: " + statement);
    owner->Statements.push_back(statement + ";");
    owner->Indexes.push_back({*name, statement + ";"});
  }
  return tables;
}

const std::vector<TServiceTable>& ServiceTables() {
  static const std::vector<TServiceTable> tables = ParseServiceTables(kServiceTablesSql);
  return tables;
}

const std::vector<TServiceIndex>& ServiceIndexesOnErpTables() {
  static const std::vector<TServiceIndex> indexes = {
      {"EMAILS_PARA", "EMAIL", "create index ORV_EMAILS_PARA_EMAIL on EMAILS_PARA (EMAIL);"},
      {"PROD_TAB", "PRODUTO", "create index ORV_PROD_TAB_PRODUTO on PROD_TAB (PRODUTO);"},
      {"CLIENTES_VENDEDOR_FILIAL", "VENDEDOR",
       "create index ORV_CLI_VENDEDOR_FILIAL_VEND on CLIENTES_VENDEDOR_FILIAL (VENDEDOR);"}};
  return indexes;
}

const TServiceTable* FindServiceTable(const std::string& AName) {
  for (const TServiceTable& t : ServiceTables())
    if (t.Name == AName) return &t;
  return nullptr;
}

std::string ServiceTableGrant(const std::string& ATable, const std::string& AUser) {
  return "grant select, insert, update, delete on " + ATable + " to " + AUser + ";";
}

std::optional<TServiceTableRefusal> ServiceTableRefusal(std::string_view AFailure) {
  static const std::regex kDenied(R"(no permission for (\w+) access to TABLE (\w+))", std::regex::icase);
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(AFailure.begin(), AFailure.end(), m, kDenied)) return std::nullopt;
  TServiceTableRefusal refusal{Upper(m[1].str()), Upper(m[2].str())};
  if (!FindServiceTable(refusal.Table)) return std::nullopt;
  return refusal;
}

std::string ServiceTableRefusalText(const TServiceTableRefusal& ARefusal, const std::string& AUser,
                                    const std::string& AKept, const std::string& AUntil,
                                    const std::string& AFailure) {
  return "O usuário " + AUser + " do banco de dados não tem o direito " + ARefusal.Right + " na tabela " +
         ARefusal.Table + ", onde o serviço guarda " + AKept + ": até que o tenha, " + AUntil +
         ". Execute como SYSDBA: " + ServiceTableGrant(ARefusal.Table, AUser) +
         " (ou o bloco de direitos do README de novo). Banco de dados: " + AFailure;
}

std::string TServiceTableGap::What() const {
  if (MissingColumns.empty()) return "a tabela " + Table->Name;
  std::string columns;
  for (const std::string& c : MissingColumns) columns += (columns.empty() ? "" : ", ") + c;
  return (MissingColumns.size() == 1 ? "a coluna " : "as colunas ") + columns + " da tabela " + Table->Name;
}

bool TServiceTableGap::KeyGrows() const {
  return std::any_of(MissingColumns.begin(), MissingColumns.end(), [this](const std::string& c) {
    return std::find(Table->Key.begin(), Table->Key.end(), c) != Table->Key.end();
  });
}

std::vector<std::string> TServiceTableGap::Statements() const {
  if (MissingColumns.empty()) return Table->Statements;
  std::vector<std::string> out;
  if (KeyGrows()) {
    out.push_back("drop table " + Table->Name + ";");
    out.insert(out.end(), Table->Statements.begin(), Table->Statements.end());
    return out;
  }
  for (const std::string& name : MissingColumns) {
    const auto column = std::find_if(Table->Columns.begin(), Table->Columns.end(),
                                     [&](const TServiceTable::TColumn& c) { return c.Name == name; });
    std::string type = column == Table->Columns.end() ? std::string() : column->Type;
    if (const auto notNull = Upper(type).find(" NOT NULL"); notNull != std::string::npos) type.erase(notNull, 9);
    out.push_back("alter table " + Table->Name + " add " + name + " " + type + ";");
  }
  return out;
}

std::vector<TServiceTableGap> ServiceTableGaps(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& AColumnsOfTables) {
  std::vector<TServiceTableGap> gaps;
  for (const TServiceTable& table : ServiceTables()) {
    const auto found = std::find_if(AColumnsOfTables.begin(), AColumnsOfTables.end(),
                                    [&](const auto& t) { return t.first == table.Name; });
    TServiceTableGap gap{&table, {}};
    if (found == AColumnsOfTables.end()) {
      gaps.push_back(std::move(gap));
      continue;
    }
    for (const TServiceTable::TColumn& column : table.Columns)
      if (std::find(found->second.begin(), found->second.end(), column.Name) == found->second.end())
        gap.MissingColumns.push_back(column.Name);
    if (!gap.MissingColumns.empty()) gaps.push_back(std::move(gap));
  }
  return gaps;
}

}  // namespace orv

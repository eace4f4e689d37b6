#pragma once
// The service's own tables as shipped (sql/service_tables.sql, compiled in):
// one block per table, its create statement and the indexes after it. The
// start-up check and the order passes name from here what a database lacks,
// with the statement that makes it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct TServiceTable {
  struct TColumn {
    std::string Name;  // upper case
    std::string Type;  // as declared ("varchar(64)", "integer not null")
  };
  std::string Name;  // upper case
  std::vector<TColumn> Columns;
  std::vector<std::string> Key;  // the primary key's columns, upper case
  // The block's statements as written, each ending in ";" on a line of its own.
  std::vector<std::string> Statements;
  // Its indexes, as the block makes them.
  struct TIndex {
    std::string Name;       // upper case
    std::string Statement;  // ending in ";"
  };
  std::vector<TIndex> Indexes;
};

// The blocks of a script of create statements (comments dropped); a
// statement that is neither a table's nor one of its indexes' throws
// std::invalid_argument, as does a table without columns.
std::vector<TServiceTable> ParseServiceTables(std::string_view ASql);
// The shipped tables.
const std::vector<TServiceTable>& ServiceTables();
// An index the service's reads need on a table of the ERP's. It is not in
// the shipped file: a database whose table has its foreign keys has one
// already, and a second would only slow the ERP's writes, so the start-up
// names the statement only where the table has no index starting with the
// column.
struct TServiceIndex {
  std::string Table;      // upper case
  std::string Column;     // its first column, upper case
  std::string Statement;  // ending in ";"
};
// EMAILS_PARA by EMAIL (the addresses of a receivables reminder, read at
// each send and deleted when the server refused them); PROD_TAB by PRODUTO
// (each product's prices in the reps' price reads and the module's items);
// CLIENTES_VENDEDOR_FILIAL by VENDEDOR (a salesman's linked customers in the
// reps' reads and their reach).
const std::vector<TServiceIndex>& ServiceIndexesOnErpTables();

// The table named (upper case), or null.
const TServiceTable* FindServiceTable(const std::string& AName);

// What a database lacks of one table: the whole table (no columns named),
// or the columns a table made before them lacks.
struct TServiceTableGap {
  const TServiceTable* Table = nullptr;
  std::vector<std::string> MissingColumns;
  // "a tabela X" or "as colunas A, B da tabela X"
  std::string What() const;
  // The statements that mend it: the table's block, or one "alter table"
  // for each column (nullable: rows already there hold none); where a column
  // missing is of the table's key, the table dropped and its block (the
  // tables whose key grows hold only what the service makes again).
  std::vector<std::string> Statements() const;
  bool KeyGrows() const;
};

// The statement SYSDBA runs to give AUser every right the service needs on
// one of its tables.
std::string ServiceTableGrant(const std::string& ATable, const std::string& AUser);

// A right the database refused on one of the shipped tables, read from its
// words ("no permission for SELECT access to TABLE ORV_TOKENS_DEVIDOS"): the
// right and the table; none for another failure or another table.
struct TServiceTableRefusal {
  std::string Right;
  std::string Table;
};
std::optional<TServiceTableRefusal> ServiceTableRefusal(std::string_view AFailure);
// The row telling it: AUser lacks the right on the table where the service
// keeps AKept; AUntil what stays off until the grant; the grant to run and
// the database's words (AFailure).
std::string ServiceTableRefusalText(const TServiceTableRefusal& ARefusal, const std::string& AUser,
                                    const std::string& AKept, const std::string& AUntil,
                                    const std::string& AFailure);

// The gaps of a database whose tables hold the columns given (table name ->
// its columns, upper case; a table absent from the map is missing).
std::vector<TServiceTableGap> ServiceTableGaps(
    const std::vector<std::pair<std::string, std::vector<std::string>>>& AColumnsOfTables);

}  // namespace orv

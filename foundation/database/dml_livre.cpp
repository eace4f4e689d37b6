/*
 * Builds the four statements for one LIVRE row and leaves running them to the base class. Update,
 * Delete and Select find their row through the shared key clause, while Insert names the same two
 * columns in its matching clause. Every value comes from the holder, whose setters have already
 * cut and trimmed the texts.
 */
#include "dml_livre.h"

namespace orv {

// Must come last in a statement, after the set list or the from line. CODIGO is compared in its
// stored form, trimmed and at most 20 characters long.
void TOrvDMLLivre::AddKey(std::vector<std::string>& sql, const TOrvDMLLivreValues& values) {
  sql.push_back("where CODIGO = " + SqlString(values.CODIGO()));
  sql.push_back("and FILIAL = " + SqlInteger(values.FILIAL()));
}

bool TOrvDMLLivre::Insert(const TOrvDMLLivreValues& values, bool isUpdateOrInsert) {
  SetIsUpdateOrInsert(isUpdateOrInsert);
  return DMLInsert([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.insert(sql.end(), {InsertVerb() + " into LIVRE(", "CODIGO,", "FORM,", "EMP,", "DESCRICAO,", "DESCRICAO1,",
                           "DESCRICAO2,", "DESCRICAO3,", "FILIAL)", "values("});
    sql.push_back(SqlString(values.CODIGO()) + ",");
    sql.push_back(SqlString(values.FORM()) + ",");
    sql.push_back(SqlInteger(values.EMP()) + ",");
    sql.push_back(SqlString(values.DESCRICAO()) + ",");
    sql.push_back(SqlString(values.DESCRICAO1()) + ",");
    sql.push_back(SqlString(values.DESCRICAO2()) + ",");
    sql.push_back(SqlString(values.DESCRICAO3()) + ",");
    sql.push_back(SqlInteger(values.FILIAL()) + ")");
    // A plain insert gets an empty line here; update-or-insert gets the two key columns, so an
    // existing row with that code and branch is updated instead of duplicated.
    sql.push_back(MatchingClause("CODIGO, FILIAL"));
  });
}

bool TOrvDMLLivre::Update(const TOrvDMLLivreValues& values) {
  return DMLUpdate([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back("update LIVRE set");
    // The key columns are assigned the same values that the where clause looks for, so this cannot
    // move a row to another code or branch; that takes a Delete and an Insert.
    sql.push_back("CODIGO = " + SqlString(values.CODIGO()));
    sql.push_back(",FORM = " + SqlString(values.FORM()));
    sql.push_back(",EMP = " + SqlInteger(values.EMP()));
    sql.push_back(",DESCRICAO = " + SqlString(values.DESCRICAO()));
    sql.push_back(",DESCRICAO1 = " + SqlString(values.DESCRICAO1()));
    sql.push_back(",DESCRICAO2 = " + SqlString(values.DESCRICAO2()));
    sql.push_back(",DESCRICAO3 = " + SqlString(values.DESCRICAO3()));
    sql.push_back(",FILIAL = " + SqlInteger(values.FILIAL()));
    AddKey(sql, values);
  });
}

bool TOrvDMLLivre::Delete(const TOrvDMLLivreValues& values) {
  return DMLDelete([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back("delete from LIVRE");
    AddKey(sql, values);
  });
}

bool TOrvDMLLivre::Select(TOrvDMLLivreValues& values) {
  return DMLSelect(
      [&](std::vector<std::string>& sql, TOrvParams*) {
        sql.insert(sql.end(), {"select", "CODIGO", ",FORM", ",EMP", ",DESCRICAO", ",DESCRICAO1", ",DESCRICAO2",
                               ",DESCRICAO3", ",FILIAL", "from LIVRE"});
        AddKey(sql, values);
      },
      [&](TOrvQuery& dataSet) {
        // Positions follow the select list. CODIGO at 0 and FILIAL at 7 are not read back, because
        // the holder already has them as the search key. When no row is found this is not called
        // and the holder keeps its old values.
        values.SetFORM(dataSet.Fields(1).AsString());
        values.SetEMP(dataSet.Fields(2).AsInteger());
        values.SetDESCRICAO(dataSet.Fields(3).AsString());
        values.SetDESCRICAO1(dataSet.Fields(4).AsString());
        values.SetDESCRICAO2(dataSet.Fields(5).AsString());
        values.SetDESCRICAO3(dataSet.Fields(6).AsString());
      });
}

}  // namespace orv

/*
 * Writes and reads rows of AUDITORIA by handing statement builders to the base class, which
 * supplies the connection and runs them. Values pass through the holder's setters on the way in
 * and again when a row is read, so the same cuts and trims apply in both directions. The column
 * order is repeated in the insert list, the values and the select, and they must change together.
 */
#include "dml_auditoria.h"

#include "sql_text.h"
#include "codepage.h"

namespace orv {

void TOrvDMLAuditoriaValues::SetDETALHES(std::string_view value) { FDETALHES = TrimText(value); }

std::string TOrvDMLAuditoriaValues::CutText(std::string_view s, std::size_t len) { return text::utf8Left(s, len); }

bool TOrvDMLAuditoria::Insert(const TOrvDMLAuditoriaValues& values, bool isUpdateOrInsert) {
  // Set before the builder runs, because InsertVerb reads the flag inside it.
  SetIsUpdateOrInsert(isUpdateOrInsert);
  return DMLInsert([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back(InsertVerb() + " into AUDITORIA(");
    sql.push_back("CODIGO,");
    sql.push_back("EMISSAO,");
    sql.push_back("HORA,");
    sql.push_back("USUARIO,");
    sql.push_back("ACAO,");
    sql.push_back("FORMULARIO,");
    sql.push_back("CONTROLE,");
    sql.push_back("DETALHES)");
    sql.push_back("values(");
    // SQL pairs values with columns by position, so these lines keep the order of the list above.
    sql.push_back(std::to_string(values.CODIGO()) + ",");
    sql.push_back(SqlDateTime(values.EMISSAO()) + ",");
    sql.push_back(SqlDateTime(values.HORA()) + ",");
    sql.push_back(SqlString(values.USUARIO()) + ",");
    sql.push_back(SqlString(values.ACAO()) + ",");
    sql.push_back(SqlString(values.FORMULARIO()) + ",");
    sql.push_back(SqlString(values.CONTROLE()) + ",");
    sql.push_back(SqlString(values.DETALHES()) + ")");
  });
}

bool TOrvDMLAuditoria::Select(TOrvDMLAuditoriaValues& values) {
  // With no where and no order by, the database decides which row comes first.
  return DMLSelect(
      [](std::vector<std::string>& sql, TOrvParams*) {
        sql.insert(sql.end(), {"select", "CODIGO", ",EMISSAO", ",HORA", ",USUARIO", ",ACAO", ",FORMULARIO",
                               ",CONTROLE", ",DETALHES", "from AUDITORIA"});
      },
      [&](TOrvQuery& dataSet) {
        values.SetCODIGO(dataSet.Fields(0).AsInteger());
        values.SetEMISSAO(dataSet.Fields(1).AsDateTime());
        values.SetHORA(dataSet.Fields(2).AsDateTime());
        values.SetUSUARIO(dataSet.Fields(3).AsString());
        values.SetACAO(dataSet.Fields(4).AsString());
        values.SetFORMULARIO(dataSet.Fields(5).AsString());
        values.SetCONTROLE(dataSet.Fields(6).AsString());
        values.SetDETALHES(dataSet.Fields(7).AsString());
      });
}

}  // namespace orv

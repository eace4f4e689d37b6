#pragma once
// Production and stoppage recording from the shop floor. Each report is
// checked against the programme (the programme, its periods, the operator,
// the operation and the stoppage kind it names must exist; a field the record
// could not keep as sent is refused naming it) and written as one record in
// one transaction: a production record (header, note, product) or a stoppage
// record (header, note, periods) is committed whole or not at all, with its
// audit row, and a write the database refuses answers False with its reason.
// Inside that transaction the programme's row is locked and the duplicate (or
// overlap) check runs again, so simultaneous reports cannot both be written.
#include <cstdint>
#include <string>

#include "dao_base.h"
#include "json_value.h"

namespace orv {

class TOrvDAOAdmPpcpApontam : public TOrvDAOBase {
 public:
  // A production report {"programID", "pgrItemID", "periodoSeq", "operadorID",
  // "operacaoID", "dataRegistro", "notaObs", "quantidade", "produtoID",
  // "loteID"}. True when the record was written; otherwise the reason is in
  // MessageResult. A query the database refuses throws EOrvSelectError.
  bool InsertApontamProduto(const json::Object& Value);

  // A stoppage report {"programID", "operadorID", "ocorrenciaID",
  // "dataRegistro", "notaObs", "periodos": [{"sequencia", "abatimento"}]}.
  // True when the record was written with all its periods. A "periodos" that
  // is not an array of objects throws json::TypeError.
  bool InsertApontamOcorrencias(const json::Object& Value);

 private:
  // Locks the programme's row for the transaction open on the object's
  // connection, so that two reports of one programme are checked and written
  // one after the other (the second one sees the first, or fails on the lock).
  // False, with the refusal in MessageResult, when the programme is gone.
  bool LockProgramme(std::int32_t AProgramID);
  // Inserts the row inside the transaction open on the object's connection;
  // False with the database's reason in MessageResult.
  template <class Dml, class Values>
  bool InsertJoined(const Values& values);
};

}  // namespace orv

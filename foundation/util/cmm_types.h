#pragma once
// Small types shared by the table layer's utilities and filters.
#include "date_time.h"

namespace orv {

// Kinds of filter condition.
enum TOrvSqlWhere {
  swIntervalo,
  swIntervaloNot,
  swConjunto,
  swConjuntoNot,
  swContemInicio,
  swContemFinal,
  swContemTodos,
  swMaior,
  swMaiorNot,
  swMenor,
  swMenorNot,
  swMaiorIgual,
  swMenorIgual,
  swIgual,
  swIgualNot,
  swDiferente,
  swVazio,
  swNaoVazio
};

struct TOrvIntervData {
  TDateTime DataInicial = 0;
  TDateTime DataFinal = 0;
};

// The kind of a column as the database layer sees it, for building literals.
enum TFieldType {
  ftUnknown,
  ftString,
  ftWideString,
  ftFixedChar,
  ftMemo,
  ftWideMemo,
  ftSmallint,
  ftShortint,
  ftInteger,
  ftLargeint,
  ftFloat,
  ftCurrency,
  ftSingle,
  ftExtended,
  ftBCD,
  ftFMTBcd,
  ftBoolean,
  ftDate,
  ftTime,
  ftDateTime,
  ftTimeStamp,
  ftBlob,
  ftStream
};

}  // namespace orv

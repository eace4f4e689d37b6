#include "model_unit_measure.h"

namespace orv {

void TOrvModelFormatValue::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
  Decimal = -1;
  ValueMin = -1;
  ValueMax = -1;
}

void TOrvModelUnitMeasure::Clear() {
  TOrvModelBaseObject::Clear();
  ClearOwnFields();
  Id = -1;
}

}  // namespace orv

#pragma once
// A unit of measurement of the catalogue with the way its quantities are shown.
#include <cstdint>
#include <memory>
#include <string>

#include "domain_model.h"

namespace orv {

class TOrvModelFormatValue : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;
  std::string Description;
  std::string Mask;          // display mask, e.g. "0.###"
  std::int32_t Decimal = 0;  // decimal places
  double ValueMin = 0;       // -1: no limit
  double ValueMax = 0;       // -1: no limit
  std::string Prefix;
  std::string Sufix;

  // Id and Decimal -1, no limits, texts empty.
  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelFormatValue, TOrvModelBaseObject, Id, Description, Mask, Decimal, ValueMin, ValueMax,
                   Prefix, Sufix)
};

class TOrvModelUnitMeasure : public TOrvModelBaseObject {
 public:
  std::int32_t Id = 0;      // the catalogue sends -1
  std::string Initials;     // UNIDADES_MEDIDAS.CODIGO_UNI_MED
  std::string Description;  // DESCRICAO_UNI_MED
  std::unique_ptr<TOrvModelFormatValue> FormatValue = std::make_unique<TOrvModelFormatValue>();

  void Clear() override;
  ORV_DOMAIN_MODEL(TOrvModelUnitMeasure, TOrvModelBaseObject, Id, Initials, Description, FormatValue)
};

}  // namespace orv

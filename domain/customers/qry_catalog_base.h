#pragma once
// What the catalogue's query classes share: typed reads of the current row by
// select-list position (a null column reads as 0, empty text or false), the
// grid positions "01" to "30", and the statement saved as a debug file.
#include <cstdint>
#include <string>

#include "date_time.h"
#include "db_query_base.h"

namespace orv {

// Grid positions run from 1 to 30.
inline constexpr int kGridPositions = 30;

// The number in two digits: 7 gives "07".
std::string TwoDigits(int n);

class TOrvQryCatalogBase : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;

 protected:
  std::int32_t Int(std::size_t index) const { return FieldAsIntegerOrZero(Fields(index)); }
  std::int16_t Small(std::size_t index) const { return static_cast<std::int16_t>(Int(index)); }
  double Dbl(std::size_t index) const { return Fields(index).AsFloat(); }
  TDateTime Date(std::size_t index) const { return Fields(index).AsDateTime(); }
  std::string Text(std::size_t index) const { return Fields(index).AsString(); }
  std::string Trimmed(std::size_t index) const;
  std::string Bytes(std::size_t index) const { return Fields(index).AsBytes(); }

  // The statement as it stands, as the debug file of that name (only when
  // debug files are on).
  void SaveStatement(const std::string& fileName);
};

}  // namespace orv

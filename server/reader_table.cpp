#include "reader_table.h"

namespace orv {
namespace {

using remote::Kind;

Kind KindOf(const fb::FieldInfo& f) {
  switch (f.type) {
    case fb::SqlType::SmallInt: return f.scale == 0 ? Kind::SmallInt : Kind::Double;
    case fb::SqlType::Integer: return f.scale == 0 ? Kind::Integer : Kind::Double;
    case fb::SqlType::BigInt: return f.scale == 0 ? Kind::Int64 : Kind::Double;
    case fb::SqlType::Float:
    case fb::SqlType::Double: return Kind::Double;
    case fb::SqlType::Timestamp:
    case fb::SqlType::Date:
    case fb::SqlType::Time: return Kind::DateTime;
    case fb::SqlType::Blob: return f.subType == 1 ? Kind::String : Kind::Stream;
    case fb::SqlType::Boolean: return Kind::Boolean;
    default: return Kind::String;
  }
}

remote::Cell CellOf(const fb::ResultSet& r, std::size_t i, Kind kind) {
  if (r.isNull(i)) return std::monostate{};
  switch (kind) {
    case Kind::SmallInt: return static_cast<std::int16_t>(r.getInt32(i));
    case Kind::Integer: return r.getInt32(i);
    case Kind::Int64: return r.getInt64(i);
    case Kind::Double: return r.getDouble(i);
    case Kind::DateTime: return remote::DateTime{r.getDateTime(i)};
    case Kind::Stream: return remote::Stream(r.getBytes(i));
    case Kind::Boolean: return r.getBool(i);
    default: return r.getString(i);
  }
}

}  // namespace

remote::Table ReadTable(fb::ResultSet& reader) {
  remote::Table table;
  table.columns.reserve(reader.columnCount());
  for (std::size_t i = 0; i < reader.columnCount(); ++i) {
    table.columns.push_back({reader.field(i).name, KindOf(reader.field(i))});
  }
  while (reader.next()) {
    std::vector<remote::Cell> row;
    row.reserve(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) row.push_back(CellOf(reader, i, table.columns[i].kind));
    table.rows.push_back(std::move(row));
  }
  return table;
}

}  // namespace orv

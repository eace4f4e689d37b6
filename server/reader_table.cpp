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

void StreamTable(fb::ResultSet& reader, remote::RowSink& sink) {
  std::vector<remote::TableColumn> columns;
  columns.reserve(reader.columnCount());
  for (std::size_t i = 0; i < reader.columnCount(); ++i) {
    columns.push_back({reader.field(i).name, KindOf(reader.field(i))});
  }
  std::vector<Kind> kinds;
  for (const auto& c : columns) kinds.push_back(c.kind);
  sink.Columns(std::move(columns));
  std::vector<remote::Cell> row(kinds.size());
  while (reader.next()) {
    for (std::size_t i = 0; i < kinds.size(); ++i) row[i] = CellOf(reader, i, kinds[i]);
    sink.Row(row);
  }
}

remote::Table ReadTable(fb::ResultSet& reader) {
  return remote::ReadWhole({[&reader](remote::RowSink& sink) { StreamTable(reader, sink); }});
}

}  // namespace orv

#pragma once
// A row reader as a remote result: a server class method may return the
// reader of its statement (std::unique_ptr<fb::ResultSet>); the call reads it
// whole, before the reader goes away with the call, into a table of column
// names (the aliases of the statement where it gives them) with their kinds
// and every row. NULL stays null.
#include <memory>

#include "fb_connection.h"
#include "remote_class.h"

namespace orv {

// Reads from the reader's current position to its end.
remote::Table ReadTable(fb::ResultSet& reader);
// The same, handing each row to the sink as it is read (nothing kept).
void StreamTable(fb::ResultSet& reader, remote::RowSink& sink);

}  // namespace orv

namespace orv::remote {

// A method returning a reader answers a Table; no reader (a failed statement) gives no rows or columns.
template <>
struct ValueTraits<std::unique_ptr<fb::ResultSet>> {
  static constexpr Kind kind = Kind::Table;
  static Value To(std::unique_ptr<fb::ResultSet> reader) { return reader ? ReadTable(*reader) : Table(); }
};

}  // namespace orv::remote

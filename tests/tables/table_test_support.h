#pragma once
// Helpers of the table tests: a table's engine opened up for the checks, and the
// test database's DDL of a few defined tables.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "table_classes.h"
#include "remote_value.h"
#include "text_utils.h"
#include "tables/register_tables.h"
#include "tables/test_schema.h"
#include "table_probe.h"

namespace orv::test {

inline std::string SchemaOf(const std::vector<std::string_view>& tables) {
  std::string script;
  for (const auto t : tables) script += FindTableSchema(t)->ddl;
  return script;
}

// Sets a column, found by its name, through its text form.
inline void SetColumnText(TOrvSrvDbaTable& t, std::string_view column, std::string_view text) {
  const auto& columns = t.definition().columns;
  const auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnDef& c) { return c.name == column; });
  ASSERT_NE(it, columns.end()) << column;
  t.setStrAt(static_cast<std::size_t>(it - columns.begin()), text);
}

// What a setter keeps of a text the old tables listed cut to its column:
// the text trimmed and whole, when `cut` is its start (a text longer than its
// column is refused by the statement, naming the column), else `cut`.
inline std::string KeptWhole(std::string_view given, std::string_view cut) {
  const std::string whole(Trim(given));
  return whole.rfind(cut, 0) == 0 ? whole : std::string(cut);
}

// What a round trip through a setter and its getter keeps, or kRefused when
// the setter refuses the text (Set<Prop>Str of a text that is no value of
// its column).
inline constexpr char kRefused[] = "(recusado)";
template <class RoundTrip, class Given>
std::string Kept(const RoundTrip& roundTrip, const Given& given) {
  try {
    return std::string(roundTrip(given));
  } catch (const remote::BadValue&) {
    return kRefused;
  }
}

// The messages of a foreign or unique key test without a label, naming the
// column(s) of the key value the database's text shows.
inline std::string ForeignOf(std::string_view columns) {
  return "\"" + std::string(columns) + "\" não cadastrado(a) e/ou informado(a)!";
}
inline std::string UniqueOf(std::string_view columns) { return "\"" + std::string(columns) + "\" já cadastrado(a)!"; }

// The messages a constraint test gives with an empty label, and the one of a
// Select that finds nothing.
namespace msg {
inline constexpr char kPrimary[] = "Registro já cadastrado(a)!";
inline constexpr char kForeign[] = "\"\" não cadastrado(a) e/ou informado(a)!";
inline constexpr char kCheck[] = "\"\" inválido(a)!";
inline constexpr char kUnique[] = "\"\" já cadastrado(a)!";
inline constexpr char kNotFound[] = "Registro não encontrado!";
}  // namespace msg

struct ClassForm {
  const char* className;
  std::int32_t form;
};

// Each class is registered by its name, and its objects carry its form number.
inline void ExpectRegisteredWithForms(std::initializer_list<ClassForm> cases) {
  RegisterTableClasses();
  for (const auto& c : cases) {
    const auto* info = TableClasses().Find(c.className);
    ASSERT_NE(info, nullptr) << c.className;
    EXPECT_EQ(TableProbe(*info->definition).form(), c.form) << c.className;
  }
}

// An error text naming some of a table's constraints, and the message the
// last matching constraint test leaves.
struct ConstraintMessageCase {
  const TableDef& def;
  std::vector<const char*> names;
  std::string message;
};

inline void ExpectConstraintMessages(std::initializer_list<ConstraintMessageCase> cases) {
  for (const auto& c : cases) {
    std::string text = "violation of constraint";
    for (const auto* name : c.names) text += std::string(" \"") + name + "\"";
    TableProbe p(c.def);
    p.HandleError(text);
    EXPECT_EQ(p.GetMensagem(), c.message) << c.def.table << ": " << text;
  }
}

// A row the database refuses through a constraint of its own, and the message
// the table class gives for it. TableRefusalTest (refusal_test.cpp) runs the
// cases a test file instantiates with INSTANTIATE_TEST_SUITE_P.
struct RefusalCase {
  const char* name;
  std::vector<std::string_view> tables;
  const char* extra;  // stand-in tables, rows and the constraint
  const char* className;
  std::vector<std::pair<const char*, const char*>> values;  // column, text form
  std::string message;
  bool remove = false;  // Delete instead of Insert
};

inline void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TableRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

inline std::string RefusalName(const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; }

}  // namespace orv::test

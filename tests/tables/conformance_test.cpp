// Every defined table class, against the rules all of them share: defaults,
// statement texts and the order of their parameters, the round trips on a real
// database, the text accessors and the constraint messages. A new definition
// is covered here without a line of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "table_classes.h"
#include "codepage.h"
#include "tables/register_tables.h"
#include "tables/test_schema.h"
#include "default_params.h"
#include "raw_query.h"
#include "remote_value.h"
#include "table_probe.h"

namespace orv {
namespace {

using test::TableProbe;

// The parameter generator at the end of the file runs this before any test, so the classes are
// registered here and not in a fixture. The pointers are used for the whole run and compared with
// the address the created objects return.
std::vector<const TableDef*> definitions() {
  RegisterTableClasses();
  std::vector<const TableDef*> out;
  for (const auto& info : TableClasses().All()) out.push_back(info.definition);
  return out;
}


// A value per column, different for every column and every variant.
struct Sample {
  // Only the member that fits the column's kind is filled: number for the numeric and date kinds,
  // text for String and Text, stream for Blob. The others keep these defaults, so Sample{} stands
  // for a cleared column of whatever kind.
  long double number = 0;
  std::string text = {};
  TStream stream = {};
};

// Column 3 of variant 2 gets 2003 as Integer, 203 as SmallInt, 3237.5 as Extended, 205.5 as Single
// and the tag "203". The fractions are halves, exact in float and double alike, so later
// comparisons can ask for equality.
Sample sample(const ColumnDef& c, std::size_t j, int variant) {
  const auto n = static_cast<long double>(j);
  const std::string tag = std::to_string(variant * 100 + static_cast<int>(j));
  switch (c.kind) {
    case ColumnKind::Integer: return {.number = 1000.0L * variant + n};
    case ColumnKind::SmallInt: return {.number = 100.0L * variant + n};
    case ColumnKind::Extended: return {.number = 1234.5L + n + 1000.0L * variant};
    case ColumnKind::Single: return {.number = 2.5L + n + 100.0L * variant};
    case ColumnKind::DateTime: return {.number = EncodeDateTime(2024, 3, 5, 14, 7, 9) + n + 10.0L * variant};
    case ColumnKind::String: return {.text = text::utf8Left(tag + "Çã-abcdefghijklmnopqrstuvwxyz", c.size)};
    case ColumnKind::Text: return {.text = "Observação " + tag};
    case ColumnKind::Blob:
      // The length is given because the bytes begin with a NUL, at which a plain literal would
      // end. Text blobs below hold WIN1252 bytes, unlike Text columns, whose samples are UTF-8.
      if (c.blobRead == BlobRead::Bytes) return {.stream = std::string("\0\x01\xff", 3) + tag};
      return {.stream = text::utf8ToWin1252("Histórico " + tag)};
  }
  return {};
}

// What a column holds once a statement wrote the row from the values of a
// variant: Insert writes a column's fixed insert value where it has one.
Sample written(const ColumnDef& c, std::size_t j, int variant, bool byInsert) {
  // Update has no such exception: the same column then takes the sample, so a caller must say
  // which statement wrote the row last.
  if (byInsert && c.insertFixed) return {.number = c.insertNumber};
  return sample(c, j, variant);
}

void apply(TOrvSrvDbaTable& t, std::size_t j, const Sample& s) {
  switch (t.definition().columns[j].kind) {
    case ColumnKind::Integer: t.setIntegerAt(j, static_cast<std::int32_t>(s.number)); break;
    case ColumnKind::SmallInt: t.setSmallIntAt(j, static_cast<std::int16_t>(s.number)); break;
    case ColumnKind::Extended: t.setExtendedAt(j, s.number); break;
    case ColumnKind::Single: t.setSingleAt(j, static_cast<float>(s.number)); break;
    case ColumnKind::DateTime: t.setDateTimeAt(j, static_cast<TDateTime>(s.number)); break;
    case ColumnKind::String:
    case ColumnKind::Text: t.setTextAt(j, s.text); break;
    case ColumnKind::Blob: t.setStreamAt(j, s.stream); break;
  }
}

void applyAll(TOrvSrvDbaTable& t, int variant, bool keysToo = true) {
  const TableDef& def = t.definition();
  for (std::size_t j = 0; j < def.columns.size(); ++j)
    if (keysToo || !def.isKey(j)) apply(t, j, sample(def.columns[j], j, variant));
}

void expectHolds(const TOrvSrvDbaTable& t, std::size_t j, const Sample& s) {
  const ColumnDef& c = t.definition().columns[j];
  SCOPED_TRACE(std::string(c.prop));
  switch (c.kind) {
    case ColumnKind::Integer: EXPECT_EQ(t.integerAt(j), s.number); break;
    case ColumnKind::SmallInt: EXPECT_EQ(t.smallIntAt(j), s.number); break;
    case ColumnKind::Extended: EXPECT_EQ(t.extendedAt(j), s.number); break;
    case ColumnKind::Single: EXPECT_EQ(t.singleAt(j), static_cast<float>(s.number)); break;
    // The time of day is a binary fraction of a day and seldom exact; 1e-8 of a day is 0.864 ms,
    // far below the whole seconds the samples use.
    case ColumnKind::DateTime: EXPECT_NEAR(t.dateTimeAt(j), static_cast<double>(s.number), 1e-8); break;
    case ColumnKind::String:
    case ColumnKind::Text: EXPECT_EQ(t.textAt(j), s.text); break;
    case ColumnKind::Blob: EXPECT_EQ(t.streamAt(j), s.stream); break;
  }
}

// The stored value of a column, read past the engine.
void expectStored(const fb::Row& row, std::size_t position, const ColumnDef& c, const Sample& s) {
  SCOPED_TRACE(std::string(c.name));
  switch (c.kind) {
    case ColumnKind::Integer:
    case ColumnKind::SmallInt: EXPECT_EQ(row.getInt64(position), s.number); break;
    case ColumnKind::Extended:
    case ColumnKind::Single: EXPECT_EQ(row.getDouble(position), static_cast<double>(s.number)); break;
    case ColumnKind::DateTime: EXPECT_NEAR(row.getDateTime(position), static_cast<double>(s.number), 1e-8); break;
    case ColumnKind::String:
    case ColumnKind::Text: EXPECT_EQ(row.getString(position), s.text); break;
    case ColumnKind::Blob:
      // NULL must match a missing stream, and an empty stream must be stored as not NULL. The
      // assert also leaves the helper before getBytes is tried on a NULL.
      ASSERT_EQ(row.isNull(position), !s.stream);
      if (s.stream) {
        EXPECT_EQ(row.getBytes(position), *s.stream);
      }
      break;
  }
}

// What the error handler leaves for a database text: the last test whose name
// the text holds, else the text upper-cased (a-z) and trimmed, or the linked-record
// message when it names a foreign key.
// A test without a label names the columns of the key value the database's
// text shows.
std::string expectedMessage(const TableDef& def, const std::string& text) {
  // Walking backwards, the first hit is the last match in the definition's order: with tests A and
  // B, a text naming B and then A gives B.
  for (auto it = def.tests.rbegin(); it != def.tests.rend(); ++it) {
    if (text.find(it->name) == std::string::npos) continue;
    if (!it->label.empty()) return ConstraintMessage(*it);
    std::string label;
    const auto at = text.find("Problematic key value is (\"");
    // From ("CODIGO" = 1, "NOME" = 'X') the loop makes the label CODIGO, NOME: it takes a quoted
    // name followed by " = ", jumps to the next comma and looks for a quote again. A closing
    // bracket, or a quoted text without " = " behind it, ends the scan.
    if (at != std::string::npos) {
      for (auto from = at; (from = text.find('"', from)) != std::string::npos;) {
        const auto end = text.find('"', from + 1);
        if (end == std::string::npos || text.compare(end + 1, 3, " = ") != 0) break;
        label += (label.empty() ? "" : ", ") + text.substr(from + 1, end - from - 1);
        from = text.find_first_of(",)", end);
        if (from == std::string::npos || text[from] == ')') break;
      }
    }
    return ConstraintMessage({.name = it->name, .kind = it->kind, .label = label});
  }
  // Only a-z change, so the bytes of accented letters stay as they are. The foreign key test comes
  // after the upper-casing and so matches the words in either case.
  std::string upper = text;
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const auto b = upper.find_first_not_of(" \t\r\n");
  upper = b == std::string::npos ? "" : upper.substr(b, upper.find_last_not_of(" \t\r\n") - b + 1);
  if (upper.find("FOREIGN KEY") != std::string::npos) return std::string(def.table) + ". Registro Vinculado(a).";
  return upper;
}

// Lists the columns in the order of statementColumns(), which lets callers pair result position p
// with columns[p]. The last comma becomes the space before "from".
std::string selectAll(const TableDef& def) {
  std::string sql = "select ";
  for (const auto j : def.statementColumns()) sql += std::string(def.columns[j].name) + ",";
  sql.back() = ' ';
  return sql + "from " + std::string(def.table);
}

fb::SqlType sqlTypeOf(const ColumnDef& c) {
  switch (c.kind) {
    case ColumnKind::Integer: return fb::SqlType::Integer;
    case ColumnKind::SmallInt: return fb::SqlType::SmallInt;
    case ColumnKind::Extended: return fb::SqlType::Double;
    case ColumnKind::Single: return fb::SqlType::Float;
    case ColumnKind::DateTime: return fb::SqlType::Timestamp;
    case ColumnKind::String: return fb::SqlType::VarText;
    default: return fb::SqlType::Blob;
  }
}

class ConformanceTest : public ::testing::TestWithParam<const TableDef*> {
 protected:
  const TableDef& def() const { return *GetParam(); }
  std::vector<std::size_t> keys() const { return {def().keys.begin(), def().keys.end()}; }
  // True when every column is part of the key, so that an update has nothing to set. Such a class
  // still has a valid delete and select.
  bool allKey() const { return !def().keys.empty() && def().nonKeyColumns().empty(); }
};

TEST_P(ConformanceTest, ANewObjectHoldsTheDefaults) {
  auto t = TableClasses().Create(def().className);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(&t->definition(), &def());
  // Default() must undo real values; on an object fresh from Create the checks below could pass
  // even if it did nothing.
  applyAll(*t, 1);
  t->Default();
  EXPECT_EQ(t->GetMensagem(), "");
  for (std::size_t j = 0; j < def().columns.size(); ++j) {
    const ColumnDef& c = def().columns[j];
    expectHolds(*t, j, {.number = c.number, .text = std::string(c.text), .stream = c.noStream ? TStream() : TStream("")});
  }
  TableProbe p(def());
  EXPECT_EQ(p.form(), def().form);
}

// None of the class's statements is executed here: preparing is enough for the engine to check the
// text and describe its parameters and columns.
TEST_P(ConformanceTest, StatementsPrepareWithTheirParametersInOrder) {
  const auto* schema = test::FindTableSchema(def().table);
  ASSERT_NE(schema, nullptr);
  test::TestDatabase db(schema->ddl);
  auto connection = db.connect();
  auto tx = connection->begin();

  // An update binds the SET values first and the WHERE keys last: for columns A, B, C with key A
  // the order is B, C, A.
  auto nonKeyThenKeys = def().nonKeyColumns();
  nonKeyThenKeys.insert(nonKeyThenKeys.end(), def().keys.begin(), def().keys.end());
  const struct {
    std::string text;
    std::vector<std::size_t> params;
    bool valid;
  } statements[] = {
      {InsertText(def()), def().statementColumns(), true},
      {UpdateText(def()), nonKeyThenKeys, !def().keys.empty() && !allKey()},
      {DeleteText(def()), keys(), !def().keys.empty()},
      {SelectText(def()), keys(), !def().keys.empty()},
  };
  for (const auto& s : statements) {
    SCOPED_TRACE(s.text);
    if (!s.valid) {
      // the reason these are never sent
      EXPECT_THROW(fb::Statement(*tx, s.text), fb::FbError);
      continue;
    }
    fb::Statement prepared(*tx, s.text);
    ASSERT_EQ(prepared.paramCount(), s.params.size());
    for (std::size_t p = 0; p < s.params.size(); ++p) {
      const fb::FieldInfo& param = prepared.param(p);
      const ColumnDef& c = def().columns[s.params[p]];
      // a Single amount is the ERP's NUMERIC(15,2): in dialect 1 a double with two decimals
      if (c.kind == ColumnKind::Single && param.type == fb::SqlType::Double) EXPECT_EQ(param.scale, -2) << "parameter " << p;
      else EXPECT_EQ(param.type, sqlTypeOf(c)) << "parameter " << p;
    }
  }
  if (!def().keys.empty()) {
    fb::Statement select(*tx, SelectText(def()));
    const auto columns = def().statementColumns();
    ASSERT_EQ(select.columnCount(), columns.size());
    for (std::size_t p = 0; p < columns.size(); ++p) EXPECT_EQ(select.field(p).field, def().columns[columns[p]].name);
  }
}

// The trip is insert, select, update, delete, with the stored row also read back by plain SQL.
// Variant 1 is what Insert is given and variant 2 what Update is given, so a value left over from
// the wrong step shows.
TEST_P(ConformanceTest, RoundTripsOnTheDatabase) {
  const auto* schema = test::FindTableSchema(def().table);
  ASSERT_NE(schema, nullptr);
  test::TestDatabase db(schema->ddl);
  test::DefaultParamsScope defaults(db.params());
  const auto columns = def().statementColumns();
  // Key columns have a variant of their own, because an update changes the others and leaves the
  // key at variant 1. The second next() makes sure the table holds just one row. A failed ASSERT
  // leaves this lambda, not the test.
  auto expectRow = [&](int variant, int keyVariant, bool byInsert) {
    test::RawQuery raw(db, selectAll(def()));
    ASSERT_TRUE(raw.next());
    for (std::size_t p = 0; p < columns.size(); ++p) {
      const std::size_t j = columns[p];
      const ColumnDef& c = def().columns[j];
      expectStored(raw.row(), p, c, written(c, j, def().isKey(j) ? keyVariant : variant, byInsert));
    }
    EXPECT_FALSE(raw.next());
  };

  auto t = TableClasses().Create(def().className);
  ASSERT_EQ(t->GetMensagem(), "");
  applyAll(*t, 1);
  ASSERT_TRUE(t->Insert()) << t->GetMensagem();
  expectRow(1, 1, true);

  if (def().keys.empty()) {
    // The plus turns each lambda into a plain function pointer; three closures would have no
    // common type for the list.
    for (const auto& op : {+[](TOrvSrvDbaTable& x) { return x.Update(); },
                           +[](TOrvSrvDbaTable& x) { return x.Delete(); },
                           +[](TOrvSrvDbaTable& x) { return x.Select(true); }}) {
      t->Default();
      EXPECT_FALSE(op(*t));
      EXPECT_NE(t->GetMensagem(), "");
    }
    expectRow(1, 1, true);
    return;
  }

  // Ends up with the stored key and values of variant 2 everywhere else. Select(false) must find
  // the row and leave those values alone; Select(true) then replaces them by what Insert wrote.
  auto u = TableClasses().Create(def().className);
  applyAll(*u, 1);
  for (std::size_t j = 0; j < def().columns.size(); ++j)
    if (!def().isKey(j)) apply(*u, j, Sample{});
  applyAll(*u, 2, /*keysToo=*/false);
  EXPECT_TRUE(u->Select(false));
  for (std::size_t j = 0; j < def().columns.size(); ++j)
    expectHolds(*u, j, sample(def().columns[j], j, def().isKey(j) ? 1 : 2));
  ASSERT_TRUE(u->Select(true)) << u->GetMensagem();
  // Checked over the statement columns alone, since the select reads no others. Where a column has
  // a fixed insert value, the row gives that and not the sample.
  for (const auto j : columns) expectHolds(*u, j, written(def().columns[j], j, 1, true));
  EXPECT_EQ(u->GetMensagem(), "");

  applyAll(*u, 2, /*keysToo=*/false);
  if (allKey()) {
    EXPECT_FALSE(u->Update());
    EXPECT_NE(u->GetMensagem(), "");
  } else {
    ASSERT_TRUE(u->Update()) << u->GetMensagem();
    expectRow(2, 1, false);
  }

  ASSERT_TRUE(u->Delete()) << u->GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select count(*) from " + std::string(def().table)), 0);
  EXPECT_FALSE(u->Select(true));
  EXPECT_EQ(u->GetMensagem(), "Registro não encontrado!");
}

TEST_P(ConformanceTest, ARealKeyViolationGivesTheMappedMessage) {
  if (def().keys.empty()) GTEST_SKIP() << "no key";
  const auto* schema = test::FindTableSchema(def().table);
  test::TestDatabase db(schema->ddl);
  test::DefaultParamsScope defaults(db.params());
  auto t = TableClasses().Create(def().className);
  applyAll(*t, 1);
  ASSERT_TRUE(t->Insert()) << t->GetMensagem();
  EXPECT_FALSE(t->Insert());
  // the database's own text of the same violation
  std::string text = {};
  try {
    auto c = db.connect();
    auto tx = c->begin();
    // Copies the one stored row into its own table, which breaks the same key and yields the
    // database's raw text. Nothing is committed.
    tx->execute("insert into " + std::string(def().table) + " " + selectAll(def()) + " rows 1");
  } catch (const fb::FbError& e) {
    text = e.what();
  }
  ASSERT_NE(text, "");
  EXPECT_EQ(t->GetMensagem(), expectedMessage(def(), text));
}

TEST_P(ConformanceTest, EachConstraintTestMapsItsName) {
  TableProbe p(def());
  // The expectation goes through expectedMessage and not straight to this test's own message,
  // because a name can contain the name of a later test, which then wins.
  for (const auto& test : def().tests) {
    const std::string text = "violation of constraint \"" + std::string(test.name) + "\" on table \"" +
                             std::string(def().table) + "\"";
    p.HandleError(text);
    EXPECT_EQ(p.GetMensagem(), expectedMessage(def(), text)) << test.name;
  }
  p.HandleError("  violation of FOREIGN KEY constraint \"FK_ZZ_NONE\"\r\n");
  EXPECT_EQ(p.GetMensagem(), std::string(def().table) + ". Registro Vinculado(a).");
  p.HandleError(" lock conflict on no wait transaction ");
  EXPECT_EQ(p.GetMensagem(), "LOCK CONFLICT ON NO WAIT TRANSACTION");
}

TEST_P(ConformanceTest, TextAccessorsOfEveryColumn) {
  // a text given to Set<Prop>Str and what Get<Prop>Str then gives
  // (nullptr: refused, naming the column, the value kept)
  const struct {
    ColumnKind kind;
    const char* in;
    const char* out;
  } cases[] = {
      {ColumnKind::Integer, "-7", "-7"},
      {ColumnKind::Integer, "12a", nullptr},
      {ColumnKind::Integer, "2147483647", "2147483647"},
      {ColumnKind::SmallInt, "-32768", "-32768"},
      {ColumnKind::SmallInt, "40000", nullptr},
      {ColumnKind::Extended, "1.234,5", "1234,500000"},
      {ColumnKind::Extended, "1234.5", "1234,500000"},
      {ColumnKind::Extended, "abc", nullptr},
      {ColumnKind::Single, "2,5", "2,50"},
      {ColumnKind::Single, "12.5", "12,50"},
      {ColumnKind::DateTime, "31/12/2020 14:05:09", "31/12/2020 14:05:09"},
      {ColumnKind::DateTime, "31/02/2020", nullptr},
      {ColumnKind::Blob, " Olá ", " Olá "},
      {ColumnKind::Blob, " \t ", ""},
  };
  TableProbe p(def());
  for (std::size_t j = 0; j < def().columns.size(); ++j) {
    const ColumnDef& c = def().columns[j];
    if (!c.hasTextAccessors()) continue;
    // Cases run in order on one probe, so a refused text must leave the value of the accepted one
    // before it: SmallInt 40000, beyond 32767, leaves -32768. In an amount with a comma the dot is
    // a thousands mark; alone it is the decimal point, so 1.234,5 and 1234.5 give the same result.
    for (const auto& k : cases) {
      if (k.kind != c.kind) continue;
      if (k.out) {
        p.setStrAt(j, k.in);
        EXPECT_EQ(p.strAt(j), k.out) << c.prop << " given \"" << k.in << '"';
        continue;
      }
      const std::string was = p.strAt(j);
      try {
        p.setStrAt(j, k.in);
        ADD_FAILURE() << c.prop << " took \"" << k.in << '"';
      } catch (const remote::BadValue& e) {
        EXPECT_EQ(std::string(e.what()).rfind(std::string(c.name) + ": ", 0), 0u) << e.what();
      }
      EXPECT_EQ(p.strAt(j), was) << c.prop;
    }
    // Relies on the blank case being the last Blob case in the list; a text added after it would
    // leave a stream here. Blanks around a real text are kept.
    if (c.kind == ColumnKind::Blob) {
      // the last text was blank: no stream, not an empty one
      EXPECT_EQ(p.streamAt(j), std::nullopt) << c.prop;
      p.setStrAt(j, "Olá");
      // In WIN1252 á is the single byte E1, so the stream is three bytes long where the UTF-8 text
      // has four.
      EXPECT_EQ(p.streamAt(j), TStream("Ol\xe1")) << c.prop;
    }
  }
}

// An Extended column has no plain Set and Get in the list, but its Str pair stays. With one
// Integer and one Extended column, both with text accessors, that makes 4 + 2 own names, and 6 + 6
// + 3 = 15 methods.
TEST_P(ConformanceTest, RemoteMethodsAreTheClassesOwnLessExtendedAccessorsAndTheBasesThree) {
  const auto& methods = def().remoteMethods;
  std::vector<std::string> own;
  for (const auto& c : def().columns) {
    if (c.kind != ColumnKind::Extended) own.insert(own.end(), {"Set" + std::string(c.prop), "Get" + std::string(c.prop)});
    if (c.hasTextAccessors()) own.insert(own.end(), {"Set" + std::string(c.prop) + "Str", "Get" + std::string(c.prop) + "Str"});
  }
  // the base's three, less those an accessor of the same name hides (MAGENTO_LOGS.MENSAGEM)
  std::vector<std::string> inherited;
  for (const char* m : {"Close", "GetMensagem", "SequenceStr"})
    if (std::find(own.begin(), own.end(), m) == own.end()) inherited.push_back(m);
  // Stops before the indexing below, which counts from both ends of the list and needs the length
  // to be right.
  ASSERT_EQ(methods.size(), 6 + own.size() + inherited.size());
  const char* head[] = {"Default", "Insert", "Update", "Delete", "Select", "Sequence"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(methods[i].name, head[i]);
  for (std::size_t i = 0; i < inherited.size(); ++i)
    EXPECT_EQ(methods[methods.size() - inherited.size() + i].name, inherited[i]);
  for (const auto& c : def().columns) {
    const std::string getter = "Get" + std::string(c.prop);
    const bool listed = std::any_of(methods.begin(), methods.end(), [&](const RemoteMethod& m) { return m.name == getter; });
    EXPECT_EQ(listed, c.kind != ColumnKind::Extended) << getter;
  }
}

// The table name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, ConformanceTest, ::testing::ValuesIn(definitions()),
                         [](const auto& info) { return std::string(info.param->table); });

}  // namespace
}  // namespace orv

#include "srv_dba_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <vector>

#include "default_params.h"
#include "raw_query.h"
#include "remote_value.h"
#include "table_probe.h"

namespace orv {
namespace {

using test::TableProbe;

// One column of every kind, a member that is no column, and a two-column key.
constexpr ColumnDef kColumns[] = {
    {.name = "ID", .prop = "Id", .kind = ColumnKind::Integer},
    {.name = "NUM", .prop = "Num", .kind = ColumnKind::SmallInt},
    {.name = "VALOR", .prop = "Valor", .kind = ColumnKind::Extended},
    {.name = "PESO", .prop = "Peso", .kind = ColumnKind::Single},
    {.name = "DATA", .prop = "Data", .kind = ColumnKind::DateTime},
    {.name = "NOME", .prop = "Nome", .kind = ColumnKind::String, .size = 3},
    {.name = "OBS", .prop = "Obs", .kind = ColumnKind::Text},
    {.name = "FOTO", .prop = "Foto", .kind = ColumnKind::Blob, .blobRead = BlobRead::Bytes},
    {.name = "HIST", .prop = "Hist", .kind = ColumnKind::Blob, .blobRead = BlobRead::Text},
    {.name = "", .prop = "TipoEntrega", .kind = ColumnKind::Integer},
    {.name = "FILIAL", .prop = "Filial", .kind = ColumnKind::Integer, .number = 1},
};
enum : std::size_t { ID, NUM, VALOR, PESO, DATA, NOME, OBS, FOTO, HIST, TIPO_ENTREGA, FILIAL };
constexpr std::uint16_t kKeys[] = {ID, FILIAL};
constexpr ConstraintTest kTests[] = {
    {"PK_ENGINE_T", ConstraintKind::PrimaryKey},
    {"FK_ENGINE_T_FILIAL", ConstraintKind::ForeignKey},
    {"FK_ENGINE_T", ConstraintKind::ForeignKey, "Agenda"},
    {"CK_ENGINE_T", ConstraintKind::Check},
};
constexpr TableDef kEngine{"ENGINE_T", "TOrvSrvDbaEngineT", "GEN_ENGINE_T", 321, kColumns, kKeys, kTests, {}};
// The same columns over a table whose key the database does not enforce.
constexpr TableDef kLoose{"ENGINE_L", "TOrvSrvDbaEngineL", "GEN_ENGINE_L", 322, kColumns, kKeys, {}, {}};

constexpr ColumnDef kPairColumns[] = {
    {.name = "A", .prop = "A", .kind = ColumnKind::Integer},
    {.name = "B", .prop = "B", .kind = ColumnKind::Integer},
};
constexpr std::uint16_t kPairKeys[] = {0, 1};
constexpr TableDef kNoKey{"ENGINE_K", "TOrvSrvDbaEngineK", "GEN_ENGINE_K", 323, kPairColumns, {}, {}, {}};
constexpr TableDef kAllKey{"ENGINE_A", "TOrvSrvDbaEngineA", "GEN_ENGINE_A", 324, kPairColumns, kPairKeys, {}, {}};

// A small integer that Insert always writes as 0, over a 32-bit column.
constexpr ColumnDef kFixedColumns[] = {
    {.name = "ID", .prop = "Id", .kind = ColumnKind::Integer},
    {.name = "PRIO", .prop = "Prio", .kind = ColumnKind::SmallInt, .noText = true, .insertFixed = true},
};
constexpr std::uint16_t kFixedKeys[] = {0};
constexpr TableDef kFixed{"ENGINE_F", "TOrvSrvDbaEngineF", "GEN_ENGINE_F", 325, kFixedColumns, kFixedKeys, {}, {}};

// A text key.
constexpr ColumnDef kTextKeyColumns[] = {
    {.name = "CHAVE", .prop = "Chave", .kind = ColumnKind::String, .size = 3},
    {.name = "NOME", .prop = "Nome", .kind = ColumnKind::String, .size = 10},
};
constexpr std::uint16_t kTextKeyKeys[] = {0};
constexpr TableDef kTextKey{"ENGINE_S", "TOrvSrvDbaEngineS", "GEN_ENGINE_S", 327, kTextKeyColumns, kTextKeyKeys, {}, {}};

// A column that tells whether the transaction reading it is read-only.
constexpr ColumnDef kAccessColumns[] = {
    {.name = "ID", .prop = "Id", .kind = ColumnKind::Integer},
    {.name = "SO_LEITURA", .prop = "SoLeitura", .kind = ColumnKind::Integer},
};
constexpr std::uint16_t kAccessKeys[] = {0};
constexpr TableDef kAccess{"ENGINE_R", "TOrvSrvDbaEngineR", "GEN_ENGINE_R", 326, kAccessColumns, kAccessKeys, {}, {}};

// The same columns, with the ERP's trigger that writes a name in upper case
// and an amount to the cent.
constexpr TableDef kTriggered{"ENGINE_G", "TOrvSrvDbaEngineG", "GEN_ENGINE_G", 328, kColumns, kKeys, {}, {}};

// A customer whose trigger writes the name in upper case and fills the
// trade name from it when that is empty.
constexpr ColumnDef kFilledColumns[] = {
    {.name = "ID", .prop = "Id", .kind = ColumnKind::Integer},
    {.name = "NOME", .prop = "Nome", .kind = ColumnKind::String, .size = 10},
    {.name = "FANTASIA", .prop = "Fantasia", .kind = ColumnKind::String, .size = 10},
};
enum : std::size_t { H_ID, H_NOME, H_FANTASIA };
constexpr std::uint16_t kFilledKeys[] = {H_ID};
constexpr TableDef kFilled{"ENGINE_H", "TOrvSrvDbaEngineH", "GEN_ENGINE_H", 330, kFilledColumns, kFilledKeys, {}, {}};

// A column of each kind as the ERP declares them (dialect 1: a NUMERIC of
// more than 9 digits is a double).
constexpr ColumnDef kLimitColumns[] = {
    {.name = "ID", .prop = "Id", .kind = ColumnKind::Integer},
    {.name = "INTEIRO", .prop = "Inteiro", .kind = ColumnKind::Integer},
    {.name = "CURTO", .prop = "Curto", .kind = ColumnKind::SmallInt},
    {.name = "DINHEIRO", .prop = "Dinheiro", .kind = ColumnKind::Extended},
    {.name = "GRANDE", .prop = "Grande", .kind = ColumnKind::Extended},
    {.name = "DUPLO", .prop = "Duplo", .kind = ColumnKind::Extended},
    {.name = "PESO", .prop = "Peso", .kind = ColumnKind::Single},
    {.name = "DATA", .prop = "Data", .kind = ColumnKind::DateTime},
};
constexpr std::uint16_t kLimitKeys[] = {0};
constexpr TableDef kLimits{"ENGINE_V", "TOrvSrvDbaEngineV", "GEN_ENGINE_V", 329, kLimitColumns, kLimitKeys, {}, {}};

constexpr const char* kColumnsDdl =
    "ID INTEGER NOT NULL, NUM SMALLINT, VALOR DOUBLE PRECISION, PESO FLOAT, DATA TIMESTAMP, NOME VARCHAR(3), "
    "OBS BLOB SUB_TYPE 1, FOTO BLOB SUB_TYPE 0, HIST BLOB SUB_TYPE 1, FILIAL INTEGER NOT NULL";

const std::string kLimitsDdl =
    "ID INTEGER NOT NULL PRIMARY KEY, INTEIRO INTEGER, CURTO SMALLINT, DINHEIRO NUMERIC(9,2), GRANDE NUMERIC(18,2), "
    "DUPLO DOUBLE PRECISION, PESO FLOAT, DATA TIMESTAMP";

std::string script() {
  return std::string("CREATE TABLE ENGINE_T (") + kColumnsDdl +
         ", CONSTRAINT PK_ENGINE_T PRIMARY KEY (ID, FILIAL));\n"
         "CREATE TABLE ENGINE_L (" + kColumnsDdl + ");\n"
         "CREATE TABLE ENGINE_K (A INTEGER, B INTEGER);\n"
         "CREATE TABLE ENGINE_A (A INTEGER NOT NULL, B INTEGER NOT NULL, CONSTRAINT PK_ENGINE_A PRIMARY KEY (A, B));\n"
         "CREATE TABLE ENGINE_F (ID INTEGER NOT NULL PRIMARY KEY, PRIO INTEGER);\n"
         "CREATE TABLE ENGINE_R (ID INTEGER NOT NULL PRIMARY KEY, SO_LEITURA COMPUTED BY ((select "
         "mon$read_only from mon$transactions where mon$transaction_id = current_transaction)));\n"
         "INSERT INTO ENGINE_R (ID) VALUES (1);\n"
         "CREATE TABLE ENGINE_S (CHAVE VARCHAR(3) NOT NULL PRIMARY KEY, NOME VARCHAR(10));\n"
         "CREATE TABLE ENGINE_G (" + kColumnsDdl + ", CONSTRAINT PK_ENGINE_G PRIMARY KEY (ID, FILIAL));\n"
         "SET TERM ^ ;\n"
         "CREATE TRIGGER ENGINE_G_ERP FOR ENGINE_G BEFORE INSERT OR UPDATE AS BEGIN\n"
         "  NEW.NOME = UPPER(NEW.NOME); NEW.VALOR = ROUND(NEW.VALOR, 2);\n"
         "END^\n"
         "SET TERM ; ^\n"
         "CREATE TABLE ENGINE_H (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10), FANTASIA VARCHAR(10));\n"
         "SET TERM ^ ;\n"
         "CREATE TRIGGER ENGINE_H_ERP FOR ENGINE_H BEFORE INSERT OR UPDATE AS BEGIN\n"
         "  NEW.NOME = UPPER(NEW.NOME);\n"
         "  IF (COALESCE(NEW.FANTASIA, '') = '' AND COALESCE(NEW.NOME, '') <> '') THEN NEW.FANTASIA = NEW.NOME;\n"
         "END^\n"
         "SET TERM ; ^\n"
         "CREATE TABLE ENGINE_V (" + kLimitsDdl + ");\n"
         "CREATE TABLE ENGINE_W (" + kLimitsDdl + ");\n"
         "CREATE GENERATOR GEN_ENGINE_T;\n";
}


// The accessors alone: no database needed.
class TableValuesTest : public ::testing::Test {
 protected:
  TableProbe t{kEngine};
};

TEST_F(TableValuesTest, DefaultGivesEveryColumnItsDefault) {
  t.setIntegerAt(FILIAL, 9);
  t.setStreamAt(FOTO, std::nullopt);
  t.setIntegerAt(TIPO_ENTREGA, 3);
  t.Default();
  EXPECT_EQ(t.form(), 321);
  EXPECT_EQ(t.GetMensagem(), "");
  EXPECT_EQ(t.integerAt(FILIAL), 1);
  EXPECT_EQ(t.integerAt(TIPO_ENTREGA), 0);
  EXPECT_EQ(t.streamAt(FOTO), TStream(""));
  EXPECT_EQ(t.streamAt(HIST), TStream(""));
  EXPECT_EQ(t.textAt(NOME), "");
  EXPECT_EQ(t.extendedAt(VALOR), 0);
}

// Texts are trimmed and otherwise kept whole; one that does not fit its
// column is refused by every statement, naming the column, and never cut,
// changed or matched as another.
TEST_F(TableValuesTest, ATextThatDoesNotFitIsRefused) {
  const struct {
    std::size_t column;
    const char* in;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {NOME, "  ABC ", "ABC"},
      {NOME, "\t\r\nção", "ção"},
      {NOME, "€ur", "€ur"},
      {NOME, "   ", ""},
      {NOME, "  ABCD ", nullptr},
      {NOME, "çãoX", nullptr},
      {NOME, "日本", nullptr},  // not in the code page
      {NOME, "Ł1", nullptr},
      {OBS, "  Observação final \r\n", "Observação final"},
      {OBS, "Łódź 中文 😀", nullptr},
      {OBS, "\xff\xfe", nullptr},  // no UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    t.Default();
    t.setTextAt(c.column, c.in);
    if (c.stored) {
      EXPECT_EQ(t.textAt(c.column), c.stored);
      EXPECT_NO_THROW(t.CheckText(c.column, c.in));
      continue;
    }
    const std::string name = c.column == NOME ? "NOME" : "OBS";
    try {
      t.CheckText(c.column, c.in);
      ADD_FAILURE() << "accepted";
    } catch (const remote::BadValue& e) {
      EXPECT_EQ(std::string(e.what()).rfind(name + ": ", 0), 0u) << e.what();
    }
    // refused by a statement before it is sent: no connection is needed
    EXPECT_FALSE(t.Insert());
    EXPECT_EQ(t.GetMensagem().rfind(name + ": ", 0), 0u) << t.GetMensagem();
  }
}

TEST_F(TableValuesTest, TextFormsOfTheKinds) {
  t.setIntegerAt(ID, -7);
  t.setSmallIntAt(NUM, 12);
  t.setExtendedAt(VALOR, 1234.5L);
  t.setSingleAt(PESO, 2.5f);
  t.setDateTimeAt(DATA, 0);
  EXPECT_EQ(t.strAt(ID), "-7");
  EXPECT_EQ(t.strAt(NUM), "12");
  EXPECT_EQ(t.strAt(VALOR), "1234,500000");
  EXPECT_EQ(t.strAt(PESO), "2,50");
  EXPECT_EQ(t.strAt(DATA), "30/12/1899 00:00:00");
  EXPECT_EQ(t.strAt(FOTO), "");
}

// Set<Prop>Str reads a text that is one value of its column, or refuses it
// naming the column and the form, the value kept as it was.
TEST_F(TableValuesTest, ATextOfEachKindIsReadAsOneValueOrRefused) {
  constexpr long double kRefused = -999;
  const struct {
    std::size_t column;
    const char* text;
    long double stored;
  } cases[] = {
      {ID, "-42", -42},
      {ID, " 17 ", 17},
      {ID, "+5", 5},
      {ID, "2147483647", 2147483647},
      {ID, "-2147483648", -2147483648.0L},
      {ID, "2147483648", kRefused},
      {ID, "12,7", kRefused},
      {ID, "12.0", kRefused},
      {ID, "12a", kRefused},
      {ID, "", kRefused},
      {ID, "1e3", kRefused},
      {NUM, "-32768", -32768},
      {NUM, "32767", 32767},
      {NUM, "40000", kRefused},
      {NUM, "abc", kRefused},
      {VALOR, "1.5", 1.5L},
      {VALOR, "12.50", 12.5L},
      {VALOR, "-0.25", -0.25L},
      {VALOR, "1e39", 1e39L},
      {VALOR, "1234,500000", 1234.5L},  // as Get<Prop>Str gives it
      {VALOR, "1.234,5", 1234.5L},
      {VALOR, "1.234.567,25", 1234567.25L},
      {VALOR, "1.2.3", kRefused},
      {VALOR, "1.23,4", kRefused},
      {VALOR, "1,234.5", kRefused},
      {VALOR, "abc", kRefused},
      {VALOR, "", kRefused},
      {VALOR, "1e400", kRefused},
      {VALOR, " nan ", kRefused},
      {VALOR, "+INF", kRefused},
      {VALOR, "infinito", kRefused},
      {PESO, "2.5", 2.5L},
      {PESO, "3,4e38", 3.4e38f},
      {PESO, "1.5", 1.5L},
      {PESO, "1e39", kRefused},
      {PESO, "-1e39", kRefused},
      {PESO, "NaN", kRefused},
      {PESO, "-Infinity", kRefused},
      {DATA, "31/12/2020", EncodeDate(2020, 12, 31)},
      {DATA, "31/12/2020 14:05", EncodeDateTime(2020, 12, 31, 14, 5, 0)},
      {DATA, "31/12/2020 14:05:09", EncodeDateTime(2020, 12, 31, 14, 5, 9)},
      {DATA, "01/01/0001 00:00:00", EncodeDate(1, 1, 1)},
      {DATA, "2020-12-31T14:05:09.123", EncodeDateTime(2020, 12, 31, 14, 5, 9, 123)},
      {DATA, "garbage", kRefused},
      {DATA, "", kRefused},
      {DATA, "31/02/2020", kRefused},
      {DATA, "31/12/20", kRefused},
      {DATA, "14:05", kRefused},
      {DATA, "31/12/2020 25:00", kRefused},
  };
  const char* names[] = {"ID", "NUM", "VALOR", "PESO", "DATA"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    t.Default();
    t.setExtendedAt(c.column, 7);
    if (c.stored == kRefused) {
      try {
        t.setStrAt(c.column, c.text);
        ADD_FAILURE() << "accepted as " << static_cast<double>(t.extendedAt(c.column));
      } catch (const remote::BadValue& e) {
        EXPECT_EQ(std::string(e.what()).rfind(std::string(names[c.column]) + ": \"", 0), 0u) << e.what();
      }
      EXPECT_EQ(t.extendedAt(c.column), 7);
      continue;
    }
    t.setStrAt(c.column, c.text);
    if (c.column == PESO) EXPECT_EQ(t.singleAt(PESO), static_cast<float>(c.stored));
    else if (c.column == DATA) EXPECT_NEAR(static_cast<double>(t.dateTimeAt(DATA)), static_cast<double>(c.stored), 1e-9);
    else EXPECT_EQ(t.extendedAt(c.column), c.stored);
  }
  // what Get<Prop>Str gives reads back
  for (const std::size_t column : {std::size_t{ID}, std::size_t{NUM}, std::size_t{VALOR}, std::size_t{PESO}, std::size_t{DATA}}) {
    t.setExtendedAt(column, column == DATA ? EncodeDateTime(2024, 3, 5, 14, 7, 9) : -1234.5L);
    if (column == ID || column == NUM) t.setExtendedAt(column, -1234);
    const std::string text = t.strAt(column);
    const long double was = t.extendedAt(column);
    t.setExtendedAt(column, 0);
    t.setStrAt(column, text);
    EXPECT_NEAR(static_cast<double>(t.extendedAt(column)), static_cast<double>(was), 1e-9) << text;
  }
}

// "1.000" is one with "." as decimal point and a thousand as a Brazilian
// writes it: refused, naming both ways to write it. A text that reads one
// way only goes through: "," is always the decimal point, a first group
// never begins with 0, and a group has three digits.
TEST_F(TableValuesTest, AnAmbiguousNumberIsRefused) {
  constexpr long double kRefused = -999;
  const struct {
    const char* text;
    long double stored;
  } cases[] = {
      {"1.000", kRefused},     {"12.500", kRefused},     {"999.999", kRefused},  {"-1.000", kRefused},
      {"+7.250", kRefused},    {" 1.000 ", kRefused},    {"1.5", 1.5L},          {"1.50", 1.5L},
      {"1,000", 1},            {"1.000,00", 1000},       {"1.000,", 1000},       {"0.125", 0.125L},
      {"-0.125", -0.125L},     {"00.125", 0.125L},       {".125", 0.125L},       {"1.0001", 1.0001L},
      {"1234.567", 1234.567L}, {"1.000e3", 1000},        {"1000", 1000},         {"1.", 1},
  };
  for (const std::size_t column : {std::size_t{VALOR}, std::size_t{PESO}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      t.setExtendedAt(column, 7);
      if (c.stored != kRefused) {
        t.setStrAt(column, c.text);
        if (column == PESO) EXPECT_EQ(t.singleAt(PESO), static_cast<float>(c.stored));
        else EXPECT_EQ(t.extendedAt(VALOR), c.stored);
        continue;
      }
      try {
        t.setStrAt(column, c.text);
        ADD_FAILURE() << "accepted as " << static_cast<double>(t.extendedAt(column));
      } catch (const remote::BadValue& e) {
        const std::string name = column == VALOR ? "VALOR" : "PESO";
        EXPECT_EQ(std::string(e.what()).rfind(name + ": \"", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("ambíguo"), std::string::npos) << e.what();
      }
      EXPECT_EQ(t.extendedAt(column), 7);
    }
  }
  try {
    t.setStrAt(VALOR, "12.500");
  } catch (const remote::BadValue& e) {
    EXPECT_STREQ(e.what(), "VALOR: \"12.500\" é ambíguo: escreva \"12,500\" se o ponto é decimal ou \"12.500,00\" "
                           "se separa milhares");
  }
}

// What Get<Prop>Str gives, Set<Prop>Str reads back as the very same value,
// for every kind up to its limits; the forms clients read stay (the decimal
// comma, six decimals for an Extended and two for a Single, the date first).
TEST_F(TableValuesTest, WhatAGetGivesSetsTheSameValue) {
  const struct {
    std::size_t column;
    long double value;
    const char* text;  // nullptr: not looked at
  } cases[] = {
      {ID, 2147483647, "2147483647"},
      {ID, -2147483648.0L, "-2147483648"},
      {NUM, -32768, "-32768"},
      {NUM, 32767, "32767"},
      {VALOR, 0, "0,000000"},
      {VALOR, 1234.5L, "1234,500000"},
      {VALOR, -0.1L, "-0,100000"},
      {VALOR, 1.0L / 3, "0,33333333333333333334"},
      {VALOR, 1e-300L, "1E-300"},
      {VALOR, 123456789.123456789L, "123456789,123456789"},
      {VALOR, 12345678901234.56L, "12345678901234,560000"},
      {VALOR, 0.1L + 0.2L, nullptr},
      {VALOR, 1e-7L, "0,0000001"},
      {VALOR, 9.99e-8L, "9,99E-08"},
      {VALOR, 1e21L, "1E+21"},
      {VALOR, 999999999999999999999.0L, nullptr},
      {VALOR, std::numeric_limits<double>::max(), nullptr},
      {VALOR, -std::numeric_limits<double>::max(), nullptr},
      {VALOR, std::numeric_limits<double>::min(), nullptr},
      {VALOR, std::numeric_limits<double>::denorm_min(), nullptr},
      {PESO, 2.5f, "2,50"},
      {PESO, 0.1f, "0,10"},
      {PESO, 1.0f / 3, "0,33333334"},
      {PESO, 16777216.0f, "16777216,00"},
      {PESO, std::numeric_limits<float>::max(), "3,4028235E+38"},
      {PESO, -std::numeric_limits<float>::max(), "-3,4028235E+38"},
      {PESO, std::numeric_limits<float>::min(), nullptr},
      {PESO, std::numeric_limits<float>::denorm_min(), nullptr},
      {DATA, 0, "30/12/1899 00:00:00"},
      {DATA, EncodeDate(1, 1, 1), "01/01/0001 00:00:00"},
      {DATA, -1.25, "29/12/1899 06:00:00"},
      {DATA, EncodeDateTime(2024, 3, 5, 14, 7, 9, 120), "05/03/2024 14:07:09.12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.value));
    t.Default();
    if (c.column == PESO) t.setSingleAt(PESO, static_cast<float>(c.value));
    else t.setExtendedAt(c.column, c.value);
    const long double was = t.extendedAt(c.column);
    const std::string text = t.strAt(c.column);
    if (c.text) EXPECT_EQ(text, c.text);
    t.setExtendedAt(c.column, 7);
    t.setStrAt(c.column, text);
    EXPECT_EQ(t.extendedAt(c.column), was) << text;
    if (c.column == PESO || c.column == VALOR) EXPECT_EQ(text.find('.'), std::string::npos) << text;
  }

  // a time to the database's tenth of a millisecond, never into the next day
  const struct {
    int year, month, day;
    std::int64_t ticks;  // tenths of a millisecond of the day
    const char* text;
  } times[] = {
      {2024, 12, 31, 863999999, "31/12/2024 23:59:59.9999"},
      {2024, 12, 31, 863999995, "31/12/2024 23:59:59.9995"},
      {9999, 12, 31, 863999999, "31/12/9999 23:59:59.9999"},
      {9999, 12, 31, 863999995, "31/12/9999 23:59:59.9995"},
      {1, 1, 1, 1, "01/01/0001 00:00:00.0001"},
      {1899, 12, 29, 216000010, "29/12/1899 06:00:00.001"},
      {2024, 2, 29, 10000, "29/02/2024 00:00:01"},
  };
  for (const auto& c : times) {
    SCOPED_TRACE(c.text);
    const double day = EncodeDate(c.year, c.month, c.day);
    const double fraction = static_cast<double>(c.ticks) / 864000000.0;
    const TDateTime value = day < 0 ? day - fraction : day + fraction;
    t.setDateTimeAt(DATA, value);
    EXPECT_EQ(t.strAt(DATA), c.text);
    t.setDateTimeAt(DATA, 0);
    t.setStrAt(DATA, c.text);
    EXPECT_EQ(t.dateTimeAt(DATA), value);
  }
  // a value between two tenths of a millisecond at the day's end stays in its day
  t.setDateTimeAt(DATA, EncodeDate(2024, 12, 31) + (864000000.0 - 0.2) / 864000000.0);
  EXPECT_EQ(t.strAt(DATA), "31/12/2024 23:59:59.9999");

  // every float reads back, and a spread of doubles
  for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 0x1234567u) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    for (const float v : {f, -f}) {
      t.setSingleAt(PESO, v);
      t.setStrAt(PESO, t.strAt(PESO));
      EXPECT_EQ(t.singleAt(PESO), v) << t.strAt(PESO);
    }
  }
  for (std::uint64_t bits = 1; bits < 0x7ff0000000000000ull; bits += 0x12345678901ull * 4000) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    t.setExtendedAt(VALOR, d);
    t.setStrAt(VALOR, t.strAt(VALOR));
    EXPECT_EQ(t.extendedAt(VALOR), d) << t.strAt(VALOR);
  }
}

// A text of a Blob column is kept as it stands in the code page; one with a
// character the code page lacks is refused to a remote caller.
TEST_F(TableValuesTest, ABlobTextOutsideTheCodePageIsRefused) {
  t.setStrAt(HIST, "Histórico");
  EXPECT_EQ(t.streamAt(HIST), TStream("Hist\xf3rico"));
  EXPECT_NO_THROW(t.CheckText(HIST, "Histórico"));
  EXPECT_THROW(t.CheckText(HIST, "中文"), remote::BadValue);
}

TEST_F(TableValuesTest, StreamsAreValuesAndNoStreamIsNotAnEmptyStream) {
  t.setStrAt(FOTO, "  ");
  EXPECT_EQ(t.streamAt(FOTO), std::nullopt);
  EXPECT_EQ(t.strAt(FOTO), "");
  t.setStrAt(FOTO, "Olá");
  EXPECT_EQ(t.streamAt(FOTO), TStream("Ol\xe1"));  // held as WIN1252 bytes
  // reading never consumes the stream
  EXPECT_EQ(t.strAt(FOTO), "Olá");
  EXPECT_EQ(t.strAt(FOTO), "Olá");
  TStream given = std::string("\x01\x02", 2);
  t.setStreamAt(FOTO, given);
  given->append("more");
  EXPECT_EQ(t.streamAt(FOTO), TStream(std::string("\x01\x02", 2)));
}

TEST_F(TableValuesTest, ConstraintTestsRunInOrderAndTheLastMatchWins) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"violation of PRIMARY or UNIQUE KEY constraint \"PK_ENGINE_T\" on table \"ENGINE_T\"",
       "Registro já cadastrado(a)!"},
      // FK_ENGINE_T lies inside the longer name and is tested after it
      {"violation of FOREIGN KEY constraint \"FK_ENGINE_T_FILIAL\" on table \"ENGINE_T\"",
       "\"Agenda\" não cadastrado(a) e/ou informado(a)!"},
      // a test without a label names the column the database names
      {"PK_ENGINE_T and CK_ENGINE_T", "\"\" inválido(a)!"},
      {"validation error for column \"ENGINE_T\".\"NUM\", value \"*** null ***\" CK_ENGINE_T",
       "\"NUM\" inválido(a)!"},
      // case-sensitive: the upper-cased text is not what the tests look at
      {"  constraint ck_engine_t failed ", "CONSTRAINT CK_ENGINE_T FAILED"},
      {"violation of FOREIGN KEY constraint \"FK_OTHER\" on table \"CHILD\"\n"
       "-Foreign key references are present for the record\n-Problematic key value is (\"ID\" = 1)",
       "ENGINE_T. Registro Vinculado(a)."},
      // a parent that is not there, of a key no test lists, is no linked record
      {"violation of FOREIGN KEY constraint \"FK_OTHER\" on table \"ENGINE_T\"\n"
       "-Foreign key reference target does not exist\n-Problematic key value is (\"FILIAL\" = 9)",
       "\"FILIAL\" não cadastrado(a) e/ou informado(a)!"},
      {"violation of FOREIGN KEY constraint \"FK_OTHER\" on table \"ENGINE_T\"\n"
       "-Foreign key reference target does not exist\n-Problematic key value is (\"ID\" = 9, \"FILIAL\" = 9)",
       "\"ID, FILIAL\" não cadastrado(a) e/ou informado(a)!"},
  };
  for (const auto& c : cases) {
    t.HandleError(c.text);
    EXPECT_EQ(t.GetMensagem(), c.message) << c.text;
  }
}

class TableEngineTest : public ::testing::Test {
 protected:
  void fill(TableProbe& p, std::int32_t id) {
    p.setIntegerAt(ID, id);
    p.setSmallIntAt(NUM, -12);
    p.setExtendedAt(VALOR, 1.0L / 3);
    p.setSingleAt(PESO, 2.5f);
    p.setDateTimeAt(DATA, EncodeDateTime(2024, 3, 5, 14, 7, 9));
    p.setTextAt(NOME, "Ção");
    p.setTextAt(OBS, "Observação");
    p.setStreamAt(FOTO, std::string("\0\xff", 2));
    p.setStreamAt(HIST, std::string("Hist\xf3rico"));
    p.setIntegerAt(TIPO_ENTREGA, 3);
    p.setIntegerAt(FILIAL, 2);
  }

  test::TestDatabase db{script()};
  test::DefaultParamsScope defaults{db.params()};
};

TEST_F(TableEngineTest, InsertThenSelectCopiesEveryColumnBack) {
  TableProbe p(kEngine);
  fill(p, 1);
  ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  EXPECT_FALSE(p.pending());

  TableProbe q(kEngine);
  q.setIntegerAt(ID, 1);
  q.setIntegerAt(FILIAL, 2);
  ASSERT_TRUE(q.Select(true)) << q.GetMensagem();
  EXPECT_EQ(q.smallIntAt(NUM), -12);
  // an Extended comes back as the shortest decimal of the double its column holds
  EXPECT_EQ(q.extendedAt(VALOR), 0.3333333333333333L);
  EXPECT_EQ(q.singleAt(PESO), 2.5f);
  EXPECT_EQ(q.strAt(DATA), "05/03/2024 14:07:09");
  EXPECT_EQ(q.textAt(NOME), "Ção");
  EXPECT_EQ(q.textAt(OBS), "Observação");
  EXPECT_EQ(q.streamAt(FOTO), TStream(std::string("\0\xff", 2)));
  EXPECT_EQ(q.streamAt(HIST), TStream("Hist\xf3rico"));
  EXPECT_EQ(q.integerAt(TIPO_ENTREGA), 0);  // a member is never read or written
  EXPECT_EQ(q.GetMensagem(), "");
}

TEST_F(TableEngineTest, NoStreamIsWrittenAsNullAndAnEmptyStreamAsAnEmptyBlob) {
  TableProbe p(kEngine);
  fill(p, 1);
  p.setStreamAt(FOTO, std::nullopt);
  p.setStreamAt(HIST, std::string());
  ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  test::RawQuery raw(db, "select FOTO, HIST from ENGINE_T");
  ASSERT_TRUE(raw.next());
  EXPECT_TRUE(raw.row().isNull(0));
  EXPECT_FALSE(raw.row().isNull(1));
  EXPECT_EQ(raw.row().getBytes(1), "");

  // read back: a byte column keeps the difference; a text column reads a
  // blank text as no stream
  p.setStreamAt(FOTO, std::string());
  p.setStreamAt(HIST, std::nullopt);
  ASSERT_TRUE(p.Select(true));
  EXPECT_EQ(p.streamAt(FOTO), std::nullopt);
  EXPECT_EQ(p.streamAt(HIST), std::nullopt);
  p.setStreamAt(FOTO, std::string());
  ASSERT_TRUE(p.Update());
  p.setStreamAt(FOTO, std::nullopt);
  ASSERT_TRUE(p.Select(true));
  EXPECT_EQ(p.streamAt(FOTO), TStream(""));
}

TEST_F(TableEngineTest, NullColumnsReadAsZeroEmptyTextAndNoStream) {
  db.run("INSERT INTO ENGINE_T (ID, FILIAL) VALUES (5, 1);");
  TableProbe p(kEngine);
  fill(p, 5);
  p.setIntegerAt(FILIAL, 1);
  ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
  EXPECT_EQ(p.smallIntAt(NUM), 0);
  EXPECT_EQ(p.extendedAt(VALOR), 0);
  EXPECT_EQ(p.singleAt(PESO), 0);
  EXPECT_EQ(p.dateTimeAt(DATA), 0);
  EXPECT_EQ(p.textAt(NOME), "");
  EXPECT_EQ(p.textAt(OBS), "");
  EXPECT_EQ(p.streamAt(FOTO), std::nullopt);
  EXPECT_EQ(p.streamAt(HIST), std::nullopt);
}

TEST_F(TableEngineTest, SelectWithoutSetObjectOnlyTestsTheKey) {
  db.run("INSERT INTO ENGINE_T (ID, NUM, FILIAL) VALUES (5, 77, 2);");
  TableProbe p(kEngine);
  fill(p, 5);
  EXPECT_TRUE(p.Select(false));
  EXPECT_EQ(p.smallIntAt(NUM), -12);
  EXPECT_EQ(p.GetMensagem(), "");
}

TEST_F(TableEngineTest, AMissingRowLeavesTheValues) {
  TableProbe p(kEngine);
  fill(p, 9);
  EXPECT_FALSE(p.Select(true));
  EXPECT_EQ(p.GetMensagem(), "Registro não encontrado!");
  EXPECT_EQ(p.textAt(NOME), "Ção");
  EXPECT_FALSE(p.pending());
  p.Default();
  EXPECT_EQ(p.GetMensagem(), "");
}

TEST_F(TableEngineTest, AWriteOfAMissingRowIsNotDone) {
  TableProbe p(kEngine);
  fill(p, 9);
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.GetMensagem(), kMsgRegistroNaoEncontrado);
  p.Default();
  p.setIntegerAt(ID, 9);
  EXPECT_FALSE(p.Delete());
  EXPECT_EQ(p.GetMensagem(), kMsgRegistroNaoEncontrado);
  p.Default();
  p.setIntegerAt(ID, 9);
  EXPECT_FALSE(p.Update());  // nothing set: only whether the row is there
  EXPECT_EQ(p.GetMensagem(), kMsgRegistroNaoEncontrado);

  // read, then deleted by another user before the edit
  db.run("INSERT INTO ENGINE_T (ID, FILIAL, NOME) VALUES (3, 1, 'A');");
  TableProbe q(kEngine);
  q.setIntegerAt(ID, 3);
  ASSERT_TRUE(q.Select(true)) << q.GetMensagem();
  db.run("DELETE FROM ENGINE_T WHERE ID = 3;");
  q.setTextAt(NOME, "B");
  EXPECT_FALSE(q.Update());
  EXPECT_EQ(q.GetMensagem(), kMsgRegistroNaoEncontrado);
  EXPECT_FALSE(q.Delete());
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_T"), 0);
}

// A row the ERP wrote with most columns NULL, edited through the engine: only
// the column set changes, read or not read first.
TEST_F(TableEngineTest, AnEditLeavesTheColumnsItDidNotSetAsTheyWere) {
  const auto row = [this](int id) {
    test::RawQuery raw(db, "select NUM, VALOR, PESO, DATA, NOME, OBS, FOTO, HIST from ENGINE_T where ID = " +
                               std::to_string(id));
    std::string out;
    if (!raw.next()) return out;
    for (std::size_t i = 0; i < 8; ++i) out += raw.row().isNull(i) ? "null|" : raw.row().getString(i) + "|";
    return out;
  };
  db.run("INSERT INTO ENGINE_T (ID, FILIAL, OBS) VALUES (1, 1, 'x');"
         "INSERT INTO ENGINE_T (ID, FILIAL, OBS) VALUES (2, 1, 'x');");
  TableProbe p(kEngine);
  p.setIntegerAt(ID, 1);
  ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
  p.setTextAt(NOME, "Z");
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  EXPECT_EQ(row(1), "null|null|null|null|Z|x|null|null|");
  // every other kind, one at a time, the rest kept NULL
  p.setSmallIntAt(NUM, 4);
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  p.setStreamAt(FOTO, std::nullopt);
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  EXPECT_EQ(row(1), "4|null|null|null|Z|x|null|null|");

  // blind: no Select, only what was set
  TableProbe b(kEngine);
  b.setIntegerAt(ID, 2);
  b.setDateTimeAt(DATA, EncodeDate(2024, 3, 5));
  ASSERT_TRUE(b.Update()) << b.GetMensagem();
  EXPECT_EQ(row(2), "null|null|null|2024-03-05 00:00:00|null|x|null|null|");
}

// Two editors of one row each write the columns they set over what they read:
// changes to different columns both stay; a change to a column someone else
// changed since it was read is refused, nothing written.
TEST_F(TableEngineTest, TwoUsersEditingOneRowLoseNothing) {
  TableProbe seed(kEngine);
  fill(seed, 1);
  ASSERT_TRUE(seed.Insert()) << seed.GetMensagem();
  const auto read = [](TableProbe& t) {
    t.setIntegerAt(ID, 1);
    t.setIntegerAt(FILIAL, 2);
    return t.Select(true);
  };
  TableProbe a(kEngine), b(kEngine);
  ASSERT_TRUE(read(a));
  ASSERT_TRUE(read(b));
  a.setTextAt(NOME, "A");
  b.setTextAt(OBS, "B");
  EXPECT_TRUE(a.Update()) << a.GetMensagem();
  EXPECT_TRUE(b.Update()) << b.GetMensagem();
  test::RawQuery both(db, "select NOME, OBS from ENGINE_T where ID = 1");
  ASSERT_TRUE(both.next());
  EXPECT_EQ(both.row().getString(0), "A");
  EXPECT_EQ(both.row().getString(1), "B");
  // the same column: the later one is told
  b.setTextAt(NOME, "B");
  EXPECT_FALSE(b.Update());
  EXPECT_EQ(b.GetMensagem(), kMsgAlteradoPorOutro);
  // the writer's own second edit goes over what it wrote
  a.setTextAt(NOME, "A2");
  EXPECT_TRUE(a.Update()) << a.GetMensagem();

  // the ERP commits between a Select and an Update, column by column of each kind
  const struct {
    std::size_t column;
    const char* erp;
  } kinds[] = {
      {NUM, "NUM = 5"},          {NUM, "NUM = null"},       {VALOR, "VALOR = 0.1"},
      {PESO, "PESO = 0.5"},      {DATA, "DATA = '2000-01-01'"}, {NOME, "NOME = 'ERP'"},
      {OBS, "OBS = 'ERP'"},      {FOTO, "FOTO = 'ERP'"},    {HIST, "HIST = null"},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.erp);
    TableProbe c(kEngine);
    ASSERT_TRUE(read(c));
    db.run(std::string("UPDATE ENGINE_T SET ") + k.erp + " WHERE ID = 1;");
    fill(c, 1);  // every column set again, the one the ERP changed among them
    EXPECT_FALSE(c.Update());
    EXPECT_EQ(c.GetMensagem(), kMsgAlteradoPorOutro);
    EXPECT_EQ(test::QueryInt(db, std::string("select count(*) from ENGINE_T where ") +
                                     (std::string(k.erp).find("null") != std::string::npos
                                          ? std::string(k.erp).substr(0, std::string(k.erp).find(' ')) + " is null"
                                          : std::string(k.erp))),
              1);
  }
}

// What Select read goes back as the guard exactly as the database holds it:
// values no setter would give (a double of 17 digits, a time under the
// millisecond, blanks around a text) do not read as a change.
TEST_F(TableEngineTest, AnEditOverWhatWasReadIsNotRefused) {
  const std::string values =
      "3, 0.1e0 + 0.2e0, 0.1, '2024-03-05 14:07:09.1234', ' a ', ' obs ', 'ab', ' hist ');";
  db.run("INSERT INTO ENGINE_T (ID, FILIAL, NUM, VALOR, PESO, DATA, NOME, OBS, FOTO, HIST) VALUES (1, 1, " + values +
         "INSERT INTO ENGINE_T (ID, FILIAL, NUM, VALOR, PESO, DATA, NOME, OBS, FOTO, HIST) VALUES (2, 1, " + values);
  // each column set again to what it read, one at a time
  for (const std::size_t column : {std::size_t{NUM}, std::size_t{VALOR}, std::size_t{PESO}, std::size_t{DATA},
                                   std::size_t{NOME}, std::size_t{OBS}, std::size_t{FOTO}, std::size_t{HIST}}) {
    SCOPED_TRACE(column);
    TableProbe p(kEngine);
    p.setIntegerAt(ID, 1);
    ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
    if (column == NOME || column == OBS) p.setTextAt(column, p.textAt(column));
    else if (column == FOTO || column == HIST) p.setStreamAt(column, p.streamAt(column));
    else p.setExtendedAt(column, p.extendedAt(column));
    EXPECT_TRUE(p.Update()) << p.GetMensagem();
  }
  // and every column at once
  TableProbe all(kEngine);
  all.setIntegerAt(ID, 2);
  ASSERT_TRUE(all.Select(true)) << all.GetMensagem();
  fill(all, 2);
  all.setIntegerAt(FILIAL, 1);
  EXPECT_TRUE(all.Update()) << all.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select NUM from ENGINE_T where ID = 2"), -12);
}

// The message is the last failure's until an operation succeeds: one that
// answers true leaves none, whatever failed before it.
TEST_F(TableEngineTest, ASuccessLeavesNoOldMessage) {
  db.run("INSERT INTO ENGINE_T (ID, FILIAL, NOME) VALUES (1, 2, 'A');");
  int fresh = 100;
  const auto key = [](TableProbe& p, int id) {
    p.setIntegerAt(ID, id);
    p.setIntegerAt(FILIAL, 2);
  };
  const struct {
    const char* failure;
    std::function<bool(TableProbe&)> fail;
  } failures[] = {
      {"Update of a missing key", [&](TableProbe& p) { return key(p, 9), p.Update(); }},
      {"Delete of a missing key", [&](TableProbe& p) { return key(p, 9), p.Delete(); }},
      {"Select of a missing key", [&](TableProbe& p) { return key(p, 9), p.Select(true); }},
      {"Insert of a key there is", [&](TableProbe& p) { return key(p, 1), p.Insert(); }},
      {"a text that does not fit", [&](TableProbe& p) { return key(p, 1), p.setTextAt(OBS, "Ł"), p.Insert(); }},
  };
  const struct {
    const char* success;
    std::function<bool(TableProbe&)> succeed;
  } successes[] = {
      {"Select", [&](TableProbe& p) { return key(p, 1), p.Select(true); }},
      {"Select without the row", [&](TableProbe& p) { return key(p, 1), p.Select(false); }},
      {"Update", [&](TableProbe& p) { return key(p, 1), p.setTextAt(OBS, "y"), p.Update(); }},
      {"Insert", [&](TableProbe& p) { return key(p, ++fresh), p.setTextAt(OBS, "x"), p.Insert(); }},
      {"Delete",
       [&](TableProbe& p) {
         db.run("INSERT INTO ENGINE_T (ID, FILIAL) VALUES (" + std::to_string(++fresh) + ", 2);");
         return key(p, fresh), p.Delete();
       }},
  };
  for (const auto& f : failures) {
    for (const auto& s : successes) {
      SCOPED_TRACE(std::string(f.failure) + ", then " + s.success);
      TableProbe p(kEngine);
      EXPECT_FALSE(f.fail(p));
      EXPECT_NE(p.GetMensagem(), "");
      EXPECT_TRUE(s.succeed(p)) << p.GetMensagem();
      EXPECT_EQ(p.GetMensagem(), "");
    }
  }
  // a sequence drawn is a success too
  TableProbe q(kEngine);
  key(q, 9);
  EXPECT_FALSE(q.Update());
  q.Sequence(1);
  EXPECT_EQ(q.GetMensagem(), "");
}

// An ERP trigger rewrites what the object wrote (a name in upper case, an
// amount to the cent): the same object's next edit goes over what the row
// holds then, and still stops at another user's change.
TEST_F(TableEngineTest, AnEditAfterATriggerRewroteTheColumnIsTaken) {
  db.run("INSERT INTO ENGINE_G (ID, FILIAL, NOME, VALOR) VALUES (1, 1, 'X', 1);");
  const auto row = [this] {
    test::RawQuery raw(db, "select NOME, VALOR from ENGINE_G where ID = 1");
    return raw.next() ? raw.row().getString(0) + "|" + raw.row().getString(1) : std::string();
  };
  TableProbe p(kTriggered);
  p.setIntegerAt(ID, 1);
  p.setIntegerAt(FILIAL, 1);
  ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
  p.setTextAt(NOME, "ana");
  p.setExtendedAt(VALOR, 1.234L);
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  EXPECT_EQ(row(), "ANA|1.23");
  // each column again, alone and together
  p.setTextAt(NOME, "bia");
  EXPECT_TRUE(p.Update()) << p.GetMensagem();
  p.setExtendedAt(VALOR, 2.345L);
  EXPECT_TRUE(p.Update()) << p.GetMensagem();
  p.setTextAt(NOME, "cid");
  p.setExtendedAt(VALOR, 3.456L);
  EXPECT_TRUE(p.Update()) << p.GetMensagem();
  EXPECT_EQ(row(), "CID|3.46");
  // another user's change since is still told
  db.run("UPDATE ENGINE_G SET NOME = 'ERP' WHERE ID = 1;");
  p.setTextAt(NOME, "dan");
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.GetMensagem(), kMsgAlteradoPorOutro);
  EXPECT_EQ(row(), "ERP|3.46");
}

// A trigger that fills another column than those written (the trade name
// from the name): the object gives the row as the write left it, and its
// next edit of that column is taken, read first or not; another user's
// change since is still told.
TEST_F(TableEngineTest, AnEditAfterATriggerFilledAnotherColumnIsTaken) {
  const auto row = [this] {
    test::RawQuery raw(db, "select NOME || '|' || FANTASIA from ENGINE_H where ID = 1");
    return raw.next() ? raw.row().getString(0) : std::string();
  };
  for (const bool selected : {true, false}) {
    SCOPED_TRACE(selected ? "read first" : "unread");
    db.run("DELETE FROM ENGINE_H; INSERT INTO ENGINE_H (ID) VALUES (1);");
    TableProbe p(kFilled);
    p.setIntegerAt(H_ID, 1);
    if (selected) ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
    p.setTextAt(H_NOME, "jo\xC3\xA3o");
    ASSERT_TRUE(p.Update()) << p.GetMensagem();
    EXPECT_EQ(row(), "JO\xC3\x83O|JO\xC3\x83O");
    // the object gives what the row holds
    EXPECT_EQ(p.textAt(H_NOME), "JO\xC3\x83O");
    EXPECT_EQ(p.textAt(H_FANTASIA), "JO\xC3\x83O");
    p.setTextAt(H_FANTASIA, "loja");
    EXPECT_TRUE(p.Update()) << p.GetMensagem();
    EXPECT_EQ(row(), "JO\xC3\x83O|loja");
    EXPECT_EQ(p.GetMensagem(), "");
    // another user's change since is still told
    db.run("UPDATE ENGINE_H SET FANTASIA = 'ERP' WHERE ID = 1;");
    p.setTextAt(H_FANTASIA, "outra");
    if (selected) {
      EXPECT_FALSE(p.Update());
      EXPECT_EQ(p.GetMensagem(), kMsgAlteradoPorOutro);
      EXPECT_EQ(row(), "JO\xC3\x83O|ERP");
    }
  }
}

// A row of each kind's limits read, each column's text set again and the row
// updated: the database holds what it held (compared with a copy made before).
TEST_F(TableEngineTest, WhatAGetGivesSetsTheSameValueThroughTheDatabase) {
  using Row = std::array<const char*, std::size(kLimitColumns)>;
  const Row rows[] = {
      // (the largest values the database's conversions take)
      {"1", "2147483647", "32767", "21474836.47", "12345678901234.56", "0.30000000000000004",
       "3.4028232635611926e38", "'9999-12-31 23:59:59.9995'"},
      {"2", "-2147483648", "-32768", "-21474836.48", "-99999999999999.98", "1e-300", "1.401298464324817e-45",
       "'2024-12-31 23:59:59.9999'"},
      {"3", "0", "0", "0.01", "0.01", "123456789.12345679", "0.10000000149011612", "'0001-01-01 00:00:00.0001'"},
      {"4", "1", "1", "1000.1", "1e15", "-1.7976931348623157e308", "16777216", "'1899-12-29 06:00:00.0010'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row[0]);
    std::string values;
    for (std::size_t c = 0; c < row.size(); ++c) values += std::string(c ? ", " : "") + row[c];
    db.run("INSERT INTO ENGINE_V VALUES (" + values + ");"
           "INSERT INTO ENGINE_W SELECT * FROM ENGINE_V WHERE ID = " + row[0] + ";");
    TableProbe p(kLimits);
    p.setIntegerAt(0, std::stoi(row[0]));
    ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
    for (std::size_t column = 1; column < row.size(); ++column) p.setStrAt(column, p.strAt(column));
    ASSERT_TRUE(p.Update()) << p.GetMensagem();
    for (std::size_t c = 1; c < row.size(); ++c) {
      const std::string column(kLimitColumns[c].name);
      EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_V v join ENGINE_W w on w.ID = v.ID where v.ID = " +
                                       std::string(row[0]) + " and v." + column + " = w." + column),
                1)
          << column << " " << p.strAt(c);
    }
  }
}

// An amount given as a double (an app's 10.005) goes to a NUMERIC(9,2) as
// written, rounded half away from zero, not as the double just below it; a
// DOUBLE PRECISION column takes the double whole.
TEST_F(TableEngineTest, AnAmountIsWrittenAsItReads) {
  const struct {
    double value;
    const char* dinheiro;  // "": not written
  } cases[] = {
      {10.005, "10.01"}, {2.675, "2.68"}, {-1.115, "-1.12"}, {0.1 + 0.2, "0.30"}, {123456789.123456789, ""},
  };
  int id = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    TableProbe p(kLimits);
    p.setIntegerAt(0, ++id);
    if (*c.dinheiro) p.setExtendedAt(3, c.value);
    p.setExtendedAt(5, c.value);
    ASSERT_TRUE(p.Insert()) << p.GetMensagem();
    const std::string where = " from ENGINE_V where ID = " + std::to_string(id);
    if (*c.dinheiro) {
      EXPECT_EQ(test::QueryInt(db, "select count(*)" + where + " and DINHEIRO = " + c.dinheiro), 1);
    }
    test::RawQuery duplo(db, "select DUPLO" + where);
    ASSERT_TRUE(duplo.next());
    EXPECT_EQ(duplo.row().getDouble(0), c.value);
  }
}

// A text key that does not fit its column names no row: never the row whose
// key it would be cut or changed to.
TEST_F(TableEngineTest, AKeyThatDoesNotFitActsOnNoRow) {
  db.run("INSERT INTO ENGINE_S VALUES ('ABC', 'cut');"
         "INSERT INTO ENGINE_S VALUES ('?1', 'changed');");
  for (const char* key : {"ABCD", "Ł1"}) {
    SCOPED_TRACE(key);
    TableProbe p(kTextKey);
    p.setTextAt(0, key);
    EXPECT_FALSE(p.Select(true));
    EXPECT_EQ(p.GetMensagem().rfind("CHAVE: ", 0), 0u) << p.GetMensagem();
    EXPECT_FALSE(p.Delete());
    p.setTextAt(1, "x");
    EXPECT_FALSE(p.Update());
    EXPECT_FALSE(p.Insert());
    EXPECT_EQ(p.GetMensagem().rfind("CHAVE: ", 0), 0u) << p.GetMensagem();
  }
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_S where NOME in ('cut', 'changed')"), 2);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_S"), 2);
}

TEST_F(TableEngineTest, UpdateInWritesOnlyTheGivenColumnsInTheCallersTransaction) {
  TableProbe p(kEngine);
  fill(p, 1);
  ASSERT_TRUE(p.Insert());
  const auto row = [this] {
    test::RawQuery raw(db, "select NOME, NUM, OBS from ENGINE_T where ID = 1 and FILIAL = 2");
    return raw.next() ? raw.row().getString(0) + "|" + raw.row().getString(1) + "|" + raw.row().getString(2) : "";
  };

  TableProbe q(kEngine);
  q.setIntegerAt(ID, 1);
  q.setIntegerAt(FILIAL, 2);
  q.setTextAt(NOME, "Z");
  q.setSmallIntAt(NUM, 7);  // not among the columns: stays as stored
  auto connection = db.connect();
  {
    auto tx = connection->begin();
    EXPECT_EQ(q.UpdateIn(*tx, {NOME}), std::optional<std::int64_t>(1));
    tx->rollback();  // the caller's to end
  }
  EXPECT_EQ(row(), "Ção|-12|Observação");
  auto tx = connection->begin();
  EXPECT_EQ(q.UpdateIn(*tx, {NOME, OBS}), std::optional<std::int64_t>(1));
  q.setIntegerAt(ID, 9);
  EXPECT_EQ(q.UpdateIn(*tx, {NOME}), std::optional<std::int64_t>(0));  // no such row
  EXPECT_EQ(q.UpdateIn(*tx, {}), std::optional<std::int64_t>(0));
  tx->commit();
  EXPECT_EQ(row(), "Z|-12|");

  auto other = connection->begin();
  EXPECT_THROW(q.UpdateIn(*other, {ID}), std::invalid_argument);
  EXPECT_THROW(q.UpdateIn(*other, {TIPO_ENTREGA}), std::invalid_argument);  // a member, no column
  TableProbe noKey(kNoKey);
  EXPECT_THROW(noKey.UpdateIn(*other, {1}), std::invalid_argument);
  EXPECT_EQ(q.ColumnIndex("OBS"), std::size_t{OBS});
  EXPECT_THROW(q.ColumnIndex("NADA"), std::invalid_argument);
}

TEST_F(TableEngineTest, ARealKeyViolationIsMapped) {
  TableProbe p(kEngine);
  fill(p, 1);
  ASSERT_TRUE(p.Insert());
  EXPECT_FALSE(p.Insert());
  EXPECT_EQ(p.GetMensagem(), "Registro já cadastrado(a)!");
  EXPECT_FALSE(p.pending());
}

TEST_F(TableEngineTest, SeveralRowsWithTheKeyLeaveTheLastOne) {
  db.run("INSERT INTO ENGINE_L (ID, NUM, FILIAL) VALUES (1, 10, 1);"
         "INSERT INTO ENGINE_L (ID, NUM, FILIAL) VALUES (1, 20, 1);");
  TableProbe p(kLoose);
  p.setIntegerAt(ID, 1);
  ASSERT_TRUE(p.Select(true));
  EXPECT_EQ(p.smallIntAt(NUM), 20);
}

// Neither an Extended nor a Single column holds an infinity or a NaN.
TEST_F(TableEngineTest, AValueItsColumnCannotHoldFailsBeforeExecutionAndRollsBack) {
  const struct {
    std::size_t column;
    long double value;
  } cases[] = {
      {VALOR, std::numeric_limits<Extended>::infinity()},
      {PESO, std::numeric_limits<float>::infinity()},
      {PESO, -std::numeric_limits<float>::infinity()},
      {PESO, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& c : cases) {
    TableProbe p(kEngine);
    fill(p, 1);
    if (c.column == PESO) p.setSingleAt(PESO, static_cast<float>(c.value));
    else p.setExtendedAt(c.column, c.value);
    EXPECT_THROW(p.Insert(), std::domain_error) << c.column;
    EXPECT_FALSE(p.pending());
    EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_T"), 0);
  }
}

TEST_F(TableEngineTest, ASequenceComesFromTheTablesGenerator) {
  TableProbe p(kEngine);
  EXPECT_EQ(p.Sequence(1), 1);
  EXPECT_EQ(p.SequenceStr(0), "2");
  EXPECT_EQ(p.Sequence(1), 2);
}

TEST_F(TableEngineTest, WithoutAKeyNothingButInsertIsSent) {
  db.run("INSERT INTO ENGINE_K VALUES (1, 1);");
  TableProbe p(kNoKey);
  p.setIntegerAt(0, 2);
  const std::string refused = "Operação não permitida: a tabela ENGINE_K não possui chave primária.";
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.GetMensagem(), refused);
  p.Default();
  EXPECT_FALSE(p.Delete());
  EXPECT_EQ(p.GetMensagem(), refused);
  p.Default();
  EXPECT_FALSE(p.Select(true));
  EXPECT_EQ(p.GetMensagem(), refused);
  EXPECT_TRUE(p.Insert());
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_K where A = 1 and B = 1"), 1);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_K"), 2);
}

TEST_F(TableEngineTest, WhenEveryColumnIsAKeyUpdateIsRefused) {
  db.run("INSERT INTO ENGINE_A VALUES (1, 2);");
  TableProbe p(kAllKey);
  p.setIntegerAt(0, 1);
  p.setIntegerAt(1, 2);
  EXPECT_FALSE(p.Update());
  EXPECT_EQ(p.GetMensagem(),
            "Operação não permitida: todas as colunas da tabela ENGINE_A fazem parte da chave primária.");
  EXPECT_TRUE(p.Select(false));
  EXPECT_TRUE(p.Delete());
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_A"), 0);
}

TEST_F(TableEngineTest, AFixedInsertValueIsWrittenByInsertOnlyAndAWideValueReadsAsItsLow16Bits) {
  TableProbe p(kFixed);
  p.setIntegerAt(0, 1);
  p.setSmallIntAt(1, 7);
  ASSERT_TRUE(p.Insert()) << p.GetMensagem();
  EXPECT_EQ(p.smallIntAt(1), 7);
  EXPECT_EQ(test::QueryInt(db, "select PRIO from ENGINE_F"), 0);
  ASSERT_TRUE(p.Update()) << p.GetMensagem();
  EXPECT_EQ(test::QueryInt(db, "select PRIO from ENGINE_F"), 7);
  for (const auto& [stored, read] : {std::pair{65538, 2}, std::pair{40000, -25536}, std::pair{-1, -1}}) {
    db.run("UPDATE ENGINE_F SET PRIO = " + std::to_string(stored) + ";");
    ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
    EXPECT_EQ(p.smallIntAt(1), read) << stored;
  }
}

// A Select runs alone in a transaction of its own, so it reads in a
// read-only one; the statements that write keep theirs read-write.
TEST_F(TableEngineTest, ASelectReadsInAReadOnlyTransaction) {
  TableProbe p(kAccess);
  p.setIntegerAt(0, 1);
  ASSERT_TRUE(p.Select(true)) << p.GetMensagem();
  EXPECT_EQ(p.integerAt(1), 1);
  EXPECT_FALSE(p.pending());
  // the committed work of another connection is seen by the next Select
  TableProbe w(kEngine);
  fill(w, 5);
  ASSERT_TRUE(w.Insert()) << w.GetMensagem();
  TableProbe r(kEngine);
  r.setIntegerAt(ID, 5);
  r.setIntegerAt(FILIAL, 2);
  EXPECT_TRUE(r.Select(false));
  ASSERT_TRUE(w.Delete()) << w.GetMensagem();
  EXPECT_FALSE(r.Select(false));
  EXPECT_EQ(r.GetMensagem(), kMsgRegistroNaoEncontrado);
}

// Table objects kept after a statement each, as idle sessions keep theirs,
// hold no attachment between them; each takes one again for its next one.
TEST_F(TableEngineTest, IdleTableObjectsHoldNoAttachment) {
  std::vector<std::unique_ptr<TableProbe>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<TableProbe>(kEngine));
    fill(*idle.back(), i);
    ASSERT_TRUE(idle.back()->Insert()) << idle.back()->GetMensagem();
    ASSERT_TRUE(idle.back()->Select(true)) << idle.back()->GetMensagem();
  }
  const auto others = [&] {
    return test::QueryInt(db, "select count(*) from mon$attachments "
                              "where mon$system_flag = 0 and mon$attachment_id <> current_connection");
  };
  EXPECT_LE(others(), 1);
  for (auto& t : idle) {
    t->setTextAt(OBS, "again");
    EXPECT_TRUE(t->Update()) << t->GetMensagem();
  }
  EXPECT_LE(others(), 1);
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_T where OBS = 'again'"), 12);
}

// Six users edit one row at once, each a column of its own: Firebird 3 may
// pass over a row another writer is changing at that very moment, yet no
// Select misses the row and no edit is told the row changed or is gone.
TEST_F(TableEngineTest, EditorsOfOneRowAtOnceAreNeverToldWrongly) {
  db.run("INSERT INTO ENGINE_T (ID, FILIAL) VALUES (1, 1);");
  std::vector<std::future<std::vector<std::string>>> editors;
  for (const std::size_t column : {std::size_t{NUM}, std::size_t{VALOR}, std::size_t{PESO}, std::size_t{DATA},
                                   std::size_t{NOME}, std::size_t{OBS}}) {
    editors.push_back(std::async(std::launch::async, [column] {
      std::vector<std::string> told;
      TableProbe p(kEngine);
      p.setIntegerAt(ID, 1);
      p.setIntegerAt(FILIAL, 1);
      for (int e = 0; e < 300; ++e) {
        if (!p.Select(true)) told.push_back("Select: " + p.GetMensagem());
        if (column == NOME) p.setTextAt(NOME, std::to_string(e % 100));
        else if (column == OBS) p.setTextAt(OBS, std::to_string(e));
        else p.setExtendedAt(column, e);
        if (!p.Update()) told.push_back("Update: " + p.GetMensagem());
      }
      return told;
    }));
  }
  for (auto& editor : editors) EXPECT_EQ(editor.get(), std::vector<std::string>());
  EXPECT_EQ(test::QueryInt(db, "select count(*) from ENGINE_T where NUM = 299 and VALOR = 299 and PESO = 299 and "
                               "DATA = '1900-10-25' and NOME = '99' and OBS = '299'"),
            1);
}

TEST(TableEngineConnectionTest, WithoutADatabaseAStatementFailsAsAnError) {
  TableProbe p(kEngine);
  EXPECT_EQ(p.GetMensagem().rfind(std::string(kMsgFalhaConexao), 0), 0u);
  EXPECT_EQ(p.integerAt(FILIAL), 1);  // the columns were reset all the same
  EXPECT_THROW(p.Insert(), fb::FbError);
  EXPECT_FALSE(p.pending());
}

}  // namespace
}  // namespace orv

#include <gtest/gtest.h>

#include "default_params.h"
#include "table_classes.h"
#include "table_test_support.h"
#include "tables/register_tables.h"
#include "test_database.h"

namespace orv::test {

TEST_P(TableRefusalTest, TheDatabasesRefusalGivesTheTablesMessage) {
  const RefusalCase& c = GetParam();
  TestDatabase db(SchemaOf(c.tables) + c.extra);
  DefaultParamsScope defaults(db.params());
  RegisterTableClasses();
  auto t = TableClasses().Create(c.className);
  ASSERT_NE(t, nullptr);
  for (const auto& [column, value] : c.values) SetColumnText(*t, column, value);
  EXPECT_FALSE(c.remove ? t->Delete() : t->Insert());
  EXPECT_EQ(t->GetMensagem(), c.message);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TableRefusalTest);

}  // namespace orv::test

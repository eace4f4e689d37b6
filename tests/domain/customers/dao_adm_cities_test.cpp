#include "dao_adm_cities.h"

#include <gtest/gtest.h>

#include "customer_fixtures.h"
#include "domain_test_env.h"
#include "json_text.h"

namespace orv {
namespace {

TEST(CitiesDAO, SelectCompletesACityFromItsOwnRowOnly) {
  test::DomainTestEnv env(test::CustomerFixtureScript() + R"(
insert into CEP (CODIGO, CIDADE, UF, ESTADO, COD_UF, COD_PAIS) values (4115200, 'MARINGA', 'PR', 'PARANA', 41, 1058);
insert into CEP (CODIGO, CIDADE, UF) values (3550308, 'SAO PAULO', 'SP');
)",
                          false);
  TOrvDAOAdmCities dao;

  TOrvModelCity cleared;
  cleared.Clear();
  const std::string before = cleared.ToJSON();
  EXPECT_FALSE(dao.Select(cleared));  // Id -1
  cleared.Id = 1234;
  EXPECT_FALSE(dao.Select(cleared));  // not in CEP
  cleared.Id = -1;
  EXPECT_EQ(cleared.ToJSON(), before);

  TOrvModelCity city;
  city.Id = 4115200;
  ASSERT_TRUE(dao.Select(city));
  EXPECT_EQ(city.ToJSON(),
            R"({"id":4115200,"code":4115200,"description":"MARINGA","state":{"id":41,"initials":"PR",)"
            R"("description":"PARANA","country":{"id":1058,"description":"BRASIL","ddi":55}}})");
  // the same object again: nothing of the first row stays
  city.Id = 3550308;
  ASSERT_TRUE(dao.Select(city));
  EXPECT_EQ(city.ToJSON(),
            R"({"id":3550308,"code":3550308,"description":"SAO PAULO","state":{"id":0,"initials":"SP",)"
            R"("country":{"id":0,"description":"BRASIL","ddi":55}}})");
}

}  // namespace
}  // namespace orv

/*
 * Runs the login, permission and geography queries, and the shared cache built from the geography
 * rows, against a database filled from fixture scripts. The database is built once per suite,
 * while each test gets its own connection, creates queries on it through query(), sets their
 * parameters, opens them and reads the rows. The expected ids, counts and row orders rest on the
 * fixture rows, so a change there must be followed here. The cache is a single instance that
 * outlives a test, so its tests have to release it before the next one starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dao_adm_cache.h"
#include "database_manager.h"
#include "domain_test_env.h"
#include "json_text.h"
#include "login_fixtures.h"
#include "qry_geography.h"
#include "qry_login_permis.h"
#include "qry_login_user.h"

namespace orv {
namespace {

using test::DomainTestEnv;

class LoginQueries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // AdmCache inherits this static pair, and gtest runs it once for each suite, so the
    // environment is built again for the cache tests after the first one has been deleted. The
    // fixture rows are appended to the script and so run after it.
    env_ = new DomainTestEnv(test::LoginFixtureScript() + test::LoginFixtureRows(), false);
  }
  static void TearDownTestSuite() {
    delete env_;
    env_ = nullptr;
  }
  // The suite setup has already run here, so the database exists before the connection is asked
  // for.
  void SetUp() override { conn_ = TOrvDatabaseManager::NewConnectionMain(); }

  template <class Q>
  std::unique_ptr<Q> query() {
    // The query works on the fixture's connection. Queries are locals of the test body, so they
    // are gone before conn_ is destroyed with the fixture.
    return TOrvDBQueryBase::Create<Q>(*conn_);
  }

  static DomainTestEnv* env_;
  std::unique_ptr<TOrvConnection> conn_;
};

DomainTestEnv* LoginQueries::env_ = nullptr;

// A user of 0 means the login must be refused. A refusal is a normal outcome: Open returns false,
// the code stays 0 and no message is left. The last case puts quotes in both values, which must be
// compared as plain text.
TEST_F(LoginQueries, UserLoginNeedsLoginPasswordAndTheirTrimmedJoinToMatch) {
  struct Case {
    const char* login;
    const char* password;
    int user;
  } const cases[] = {
      {"ANA", "segredo", 15},
      {" ANA", "segredo", 0},  // USUARIO compares untrimmed (trailing blanks the engine ignores)
      {"ANA", "", 0},          // a blank password is null
      {"", "", 0},
      {"CARLA", "carla", 0},  // not a sales-app user
      {"AN'A", "x' or '1'='1", 0},
  };
  for (const auto& c : cases) {
    // A new query per case keeps an earlier user's code from showing up in a later, refused case.
    auto qry = query<TOrvQryUserLogin>();
    qry->SetUSR_NOME(c.login);
    qry->SetUSR_PWS(c.password);
    EXPECT_EQ(qry->Open(), c.user > 0) << c.login << "/" << c.password;
    EXPECT_EQ(qry->GetCODIGO(), c.user) << c.login << "/" << c.password;
    EXPECT_TRUE(qry->MessageResult().empty()) << qry->MessageResult();
  }
}

TEST_F(LoginQueries, UserCompanyListsBranchesWithCityAndCountryByNumber) {
  auto qry = query<TOrvQryUserCompany>();
  qry->SetUSR_ID(15);
  ASSERT_TRUE(qry->Open());
  std::vector<int> branches;
  std::string first;
  qry->Next([&] {
    branches.push_back(qry->GetCODIGO_FILIAL());
    // Every row adds its number, but only the first is read in full. Its nine fields are joined
    // with bars so that one comparison covers them all, including the blanks around the name,
    // which must survive.
    if (branches.size() > 1) return;
    first = qry->GetFANTASIA() + "|" + qry->GetFAX() + "|" + std::to_string(qry->GetCOD_CIDADE()) + "|" +
            qry->GetCIDADE() + "|" + qry->GetESTADO() + "|" + std::to_string(qry->GetCOD_UF()) + "|" +
            std::to_string(qry->GetCODIGO_PAIS()) + "|" + qry->GetNOME_PAIS() + "|" + std::to_string(qry->GetDDI_PAIS());
  });
  EXPECT_EQ(branches, (std::vector<int>{1, 2}));  // 3's city is missing
  EXPECT_EQ(first, " LOJA UM |(44) 3025-1001|4115200|MARINGA|PARANA|41|1058|BRASIL|55");
}

TEST_F(LoginQueries, PaymentConditionsAndOnlyTheInstalmentsOfHeldConditions) {
  auto conds = query<TOrvQryUserPaymentConditions>();
  conds->SetUSR_ID(15);
  ASSERT_TRUE(conds->Open());
  std::vector<std::pair<int, std::string>> rows;
  conds->Next([&] { rows.emplace_back(conds->GetCOND_PGTO(), conds->GetDESCRICAO()); });
  EXPECT_EQ(rows, (std::vector<std::pair<int, std::string>>{{10, "A VISTA"}, {20, "30/60"}}));

  // Gives pairs of instalment number and days, or an empty list when Open finds nothing. Condition
  // 20, "30/60", gives {1, 30} and {2, 60}.
  const auto plots = [&](int condition) {
    auto qry = query<TOrvQryUserPaymentCondPlots>();
    qry->SetUSR_ID(15);
    qry->SetPAYC_ID(condition);
    std::vector<std::pair<int, int>> out;
    if (qry->Open()) qry->Next([&] { out.emplace_back(qry->GetPARCELA(), qry->GetDIAS()); });
    return out;
  };
  EXPECT_EQ(plots(20), (std::vector<std::pair<int, int>>{{1, 30}, {2, 60}}));
  EXPECT_TRUE(plots(30).empty());  // instalments exist, the user does not hold it
}

TEST_F(LoginQueries, UserPermisListsRulesOfUnblockedUsersOnly) {
  auto qry = query<TOrvQryUserPermis>();
  qry->SetUSER_ID(15);
  ASSERT_TRUE(qry->Open());
  std::vector<std::string> keys;
  qry->Next([&] { keys.push_back(qry->GetCODIGO()); });
  // The keys are expected in text order, with the user id in front of the rule number.
  EXPECT_EQ(keys, (std::vector<std::string>{"15-100", "15-700010", "15-920051"}));

  auto blocked = query<TOrvQryUserPermis>();
  blocked->SetUSER_ID(16);
  EXPECT_FALSE(blocked->Open());
}

// The kind chooses which flag of the rule is read. A row that exists is not enough: 15-920051 is
// among the listed rules of user 15, yet kind 0 is refused because its flag is spelt "SIM".
TEST_F(LoginQueries, PermisByIDGrantsOnlySimOfTheChosenFlag) {
  struct Case {
    const char* key;
    std::int16_t kind;
    bool granted;
  } const cases[] = {
      {"15-700010", 0, true},  {"15-700010", 1, true},  {"15-700010", 2, false},
      {"15-920051", 0, false},  // "SIM"
      {"15-920051", 4, true},   // kind 4 reads CONSULTA
      {"15-920051", 5, false},  // kind 5 reads BAIXAR ("Nao")
      {"15-100", 9, true},      {"16-700010", 0, false},  // blocked user
      {"15-999", 0, false},     {"", 0, false},           {"15-700010' or '1'='1", 0, false},
  };
  for (const auto& c : cases) {
    auto qry = query<TOrvQryPermisByID>();
    qry->SetPERMISS_ID(c.key);
    qry->SetFPERMISS_KIND(c.kind);
    // The result of Open is left unchecked because the grant is what counts, and it must read
    // false when no row is found too.
    qry->Open();
    EXPECT_EQ(qry->GetPERMISSAO(), c.granted) << c.key << " kind " << c.kind;
    EXPECT_TRUE(qry->MessageResult().empty()) << qry->MessageResult();
  }
}

TEST_F(LoginQueries, PermisByIDRefusesAKindOutsideZeroToNineBeforeAnyStatement) {
  // -1 and 10 lie just outside the accepted range. The empty SQL text shows that the check comes
  // before the statement is built.
  for (std::int16_t kind : {-1, 10, 300}) {
    auto qry = query<TOrvQryPermisByID>();
    qry->SetPERMISS_ID("15-100");
    qry->SetFPERMISS_KIND(kind);
    EXPECT_THROW(qry->Open(), std::invalid_argument) << kind;
    EXPECT_TRUE(qry->SQL().empty());
    EXPECT_FALSE(qry->GetPERMISSAO());
  }
}

TEST_F(LoginQueries, CitiesAllOrOneAndStatesWithTheirCountry) {
  const auto cities = [&](int code) {
    auto qry = query<TOrvQryCities>();
    qry->SetCodigoCidade(code);
    std::vector<int> out;
    if (qry->Open()) qry->Next([&] { out.push_back(qry->GetCODIGO()); });
    return out;
  };
  EXPECT_EQ(cities(0), (std::vector<int>{3550308, 4115200}));  // 9999999 has no country
  // A negative code acts like 0 and lifts the filter.
  EXPECT_EQ(cities(-1), cities(0));
  EXPECT_EQ(cities(4115200), (std::vector<int>{4115200}));

  auto states = query<TOrvQryStates>();
  ASSERT_TRUE(states->Open());
  // A set, so the order in which the states arrive does not matter.
  std::set<std::string> found;
  states->Next([&] {
    found.insert(states->GetUF() + "/" + std::to_string(states->GetCOD_UF()) + "/" +
                 std::to_string(states->GetCODIGO_PAIS_BACEN()) + "/" + std::to_string(states->GetDDI()));
  });
  EXPECT_EQ(found, (std::set<std::string>{"PR/41/1058/55", "SP/35/1058/55"}));
}

class AdmCache : public LoginQueries {
 protected:
  // Without the release, the doubled rows or the filled instance of one test would be what the
  // next one finds.
  void TearDown() override { TOrvDAOAdmCache::ReleaseInstance(); }
};

TEST_F(AdmCache, FirstCallsFromManyThreadsFillItOnce) {
  constexpr int kThreads = 16;
  std::atomic<int> ready{0};
  // Sized up front so that each thread writes only its own slot and no lock is needed.
  std::vector<const TOrvDAOAdmCache*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      // Each thread reports in and spins until all 16 have done so, which makes the first
      // GetInstance calls overlap as much as possible.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      const auto& cache = TOrvDAOAdmCache::GetInstance();
      // Never half filled: every reader sees the whole arrays.
      EXPECT_EQ(cache.GetCities().size(), 2u);
      seen[i] = &cache;
    });
  }
  // The slots may be read only after every writer has been joined.
  for (auto& t : threads) t.join();
  for (const auto* p : seen) EXPECT_EQ(p, seen[0]);

  const auto& cache = TOrvDAOAdmCache::GetInstance();
  EXPECT_EQ(json::Write(json::Value(cache.GetCountries())), R"([{"id":1058,"description":"BRASIL","ddi":55}])");
  EXPECT_EQ(cache.GetStates().size(), 2u);
  EXPECT_EQ(json::Write(cache.GetCities()[1]),
            R"({"id":4115200,"code":4115200,"description":"MARINGA","state":{"id":41,"initials":"PR",)"
            R"("description":"PARANA","country":{"id":1058,"description":"BRASIL","ddi":55}}})");
}

TEST_F(AdmCache, ASecondPrepareAppendsAndReleaseStartsAfresh) {
  // GetInstance has already filled the cache once, so the explicit call is the second fill: one
  // country becomes two and two cities become four.
  auto& cache = TOrvDAOAdmCache::GetInstance();
  cache.PrepareCache();
  EXPECT_EQ(cache.GetCountries().size(), 2u);
  EXPECT_EQ(cache.GetCities().size(), 4u);
  TOrvDAOAdmCache::ReleaseInstance();
  // The instance is fetched anew, as the reference taken above must not be used after the release.
  EXPECT_EQ(TOrvDAOAdmCache::GetInstance().GetCountries().size(), 1u);
}

}  // namespace
}  // namespace orv

#pragma once
// The fixture of the store integration's database tests: one database per
// suite, made from the integration schema and the suite's rows, and a main
// connection per test for the query objects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database_manager.h"
#include "db_query_base.h"
#include "domain_test_env.h"
#include "integration_fixtures.h"

namespace orv::test {

class IntegrationDbTest : public ::testing::Test {
 protected:
  // From a suite's SetUpTestSuite and TearDownTestSuite.
  static void StartDatabase(const std::string& rows) {
    env_ = std::make_unique<DomainTestEnv>(IntegrationFixtureScript() + rows, false);
  }
  static void StopDatabase() { env_.reset(); }

  void SetUp() override { conn_ = TOrvDatabaseManager::NewConnectionMain(); }

  template <class Q>
  std::unique_ptr<Q> query() {
    return TOrvDBQueryBase::Create<Q>(*conn_);
  }
  static long long count(const std::string& sql) { return DomainTestEnv::queryInt(env_->main(), sql); }
  static std::string text(const std::string& sql) { return DomainTestEnv::queryText(env_->main(), sql); }
  static void run(const std::string& sql) { env_->main().run(sql); }

  inline static std::unique_ptr<DomainTestEnv> env_;
  std::unique_ptr<TOrvConnection> conn_;
};

}  // namespace orv::test

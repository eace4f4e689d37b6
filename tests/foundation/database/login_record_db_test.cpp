// The login record in the service's own table: what one process holds
// another reads, a name's wait moves on and stays bounded, rows past their
// moment go, and a database without the table is told once and found again.
#include "login_record_db.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "domain_test_env.h"
#include "failed_logins.h"
#include "fixture_tables.h"
#include "lib_hash.h"
#include "raw_query.h"

namespace orv {
namespace {

using Millis = TLoginRecord::Millis;
using Moments = std::vector<Millis>;

constexpr Millis kDay = 24 * 3600 * 1000;

class LoginRecordDbTest : public ::testing::Test {
 protected:
  LoginRecordDbTest() : env_(std::string(test::ddl::kServiceTables)) {}

  // Its purges are queued here, to be run by the test.
  TLoginRecordDb Record() {
    return TLoginRecordDb([this](std::string_view line) { told_.emplace_back(line); }, [this] { return now_; },
                          [this](std::function<void()> task) {
                            posted_.push_back(std::move(task));
                            return true;
                          });
  }
  long long DeviceRows(std::string_view name) const {
    return test::QueryInt(env_.main(), "select count(*) from ORV_LOGINS where NOME = '" + std::string(name) +
                                           "' and LUGAR starting with 'dispositivo '");
  }
  long long Rows() const { return test::QueryInt(env_.main(), "select count(*) from ORV_LOGINS"); }

  test::DomainTestEnv env_;
  Millis now_ = 1'700'000'000'000;  // 2023-11-14 22:13:20 UTC
  std::vector<std::string> told_;
  std::vector<std::function<void()>> posted_;
};

TEST_F(LoginRecordDbTest, WhatOneProcessHoldsAnotherReads) {
  TLoginRecordDb module = Record(), service = Record();
  const TLoginRecord::TKey known{"k:ana@10.0.0.1", "ana", "10.0.0.1"}, wait{"u:ana", "ana", ""};
  EXPECT_EQ(module.Read({known.key, wait.key}), Moments({0, 0}));
  ASSERT_TRUE(module.Hold(known, now_ + 30 * kDay));
  EXPECT_EQ(service.Read({wait.key, known.key}), Moments({0, now_ + 30 * kDay}));
  // as the operator reads it
  EXPECT_EQ(test::DomainTestEnv::queryText(env_.main(), "select NOME || ' ' || LUGAR || ' ' || ATE from ORV_LOGINS"),
            "ana 10.0.0.1 14-DEC-2023 22:13:20.0000");

  // a name's failures: a second each on the roads together, from now once
  // it is past, never more than the bound ahead
  for (int i = 0; i < 3; ++i) module.Extend(wait, now_, 1000, 30'000);
  service.Extend(wait, now_, 1000, 30'000);
  EXPECT_EQ(module.Read({wait.key}), Moments({now_ + 4000}));
  service.Extend(wait, now_ + 10'000, 1000, 30'000);
  EXPECT_EQ(module.Read({wait.key}), Moments({now_ + 11'000}));
  for (int i = 0; i < 40; ++i) module.Extend(wait, now_ + 10'000, 1000, 30'000);
  EXPECT_EQ(service.Read({wait.key}), Moments({now_ + 40'000}));
  // a name and a place that do not fit, or that are not plain text, are kept all the same
  const std::string odd(200, '\xe9');
  EXPECT_TRUE(module.Hold({"k:" + odd + "@" + odd, odd, odd}, now_ + kDay));
  EXPECT_EQ(service.Read({"k:" + odd + "@" + odd}), Moments({now_ + kDay}));
  EXPECT_TRUE(told_.empty());
}

TEST_F(LoginRecordDbTest, RowsPastTheirMomentGoAnHourApartAtMost) {
  TLoginRecordDb record = Record();
  ASSERT_TRUE(record.Hold({"k:ana@10.0.0.1", "ana", "10.0.0.1"}, now_ + 30 * kDay));
  ASSERT_TRUE(record.Hold({"k:bia@10.0.0.2", "bia", "10.0.0.2"}, now_ + 1000));
  record.Extend({"u:ana", "ana", ""}, now_, 1000, 30'000);
  now_ += 60'000;
  ASSERT_TRUE(record.Hold({"k:caio@10.0.0.3", "caio", "10.0.0.3"}, now_ + 30 * kDay));
  EXPECT_EQ(Rows(), 4);
  EXPECT_EQ(posted_.size(), 1u);  // the first write's
  now_ += TLoginRecordDb::kPurgeEvery;
  ASSERT_TRUE(record.Hold({"k:caio@10.0.0.3", "caio", "10.0.0.3"}, now_ + 30 * kDay));
  // the write that trips it does not wait for it
  EXPECT_EQ(Rows(), 4);
  ASSERT_EQ(posted_.size(), 2u);
  posted_.back()();
  EXPECT_EQ(Rows(), 2);
}

// A name keeps its newest devices, however many new keys its logins ask
// for; another name's devices and the name's addresses stay.
TEST_F(LoginRecordDbTest, ANamesDevicesAreBounded) {
  TLoginRecordDb record = Record();
  TFailedLogins table;
  TFailedLogins::Millis tableNow = 5'000'000;
  const auto login = [&](const std::string& name, const std::string& device) {
    TLoginAttempt attempt(table, &record, name, "10.0.0.1", device, tableNow);
    EXPECT_TRUE(attempt.Admitted());
    return attempt.Succeeded();
  };
  ASSERT_EQ(login("bia", "novo").size(), 32u);
  std::vector<std::string> keys;
  for (int i = 0; i < 3 * TLoginAttempt::kDevicesKept; ++i, now_ += 1000, tableNow += 1000) {
    keys.push_back(login("ana", "novo" + std::to_string(i)));
    ASSERT_EQ(keys.back().size(), 32u) << i;
  }
  EXPECT_EQ(DeviceRows("ana"), TLoginAttempt::kDevicesKept);
  EXPECT_EQ(DeviceRows("bia"), 1);
  const auto known = [&](const std::string& key) {
    return record.Read({"k:ana#" + TOrvLibHash::Sha256Hex(key)}).value().at(0) > now_;
  };
  EXPECT_TRUE(known(keys.back()));
  EXPECT_TRUE(known(keys[keys.size() - TLoginAttempt::kDevicesKept]));
  EXPECT_FALSE(known(keys.front()));
  EXPECT_GT(record.Read({"k:ana@10.0.0.1"}).value().at(0), now_);
}

TEST_F(LoginRecordDbTest, WithoutTheTableItIsToldOnceAndLookedForAgainAMinuteLater) {
  env_.main().run("drop table ORV_LOGINS;");
  TLoginRecordDb record = Record();
  const TLoginRecord::TKey known{"k:ana@10.0.0.1", "ana", "10.0.0.1"};
  EXPECT_EQ(record.Read({known.key}), std::nullopt);
  EXPECT_FALSE(record.Hold(known, now_ + kDay));
  record.Extend({"u:ana", "ana", ""}, now_, 1000, 30'000);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_NE(told_[0].find("ORV_LOGINS"), std::string::npos) << told_[0];
  EXPECT_NE(told_[0].find("service_tables.sql"), std::string::npos) << told_[0];

  // made meanwhile: used again once a minute has gone
  const std::string sql(test::ddl::kServiceTables);
  env_.main().run(sql.substr(sql.find("create table ORV_LOGINS")));
  EXPECT_EQ(record.Read({known.key}), std::nullopt);
  now_ += TLoginRecordDb::kLookAgainAfter;
  EXPECT_TRUE(record.Hold(known, now_ + kDay));
  EXPECT_EQ(record.Read({known.key}), Moments({now_ + kDay}));
  EXPECT_EQ(told_.size(), 1u);
}

}  // namespace
}  // namespace orv

#include "db_query_base.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "domain_test_env.h"
#include "fixture_tables.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

// N holds 1 to 120; V is null on every tenth row.
const std::string kDbQueryBaseScript = ddl::Script({ddl::kMessages, ddl::kMessagesTranslation}) + R"(
create table N (ID integer not null primary key, V integer);
set term ^ ;
execute block as
declare i integer = 1;
begin
  while (i <= 120) do begin
    insert into N values (:i, iif(mod(:i, 10) = 0, null, :i * 2));
    i = i + 1;
  end
end^
set term ; ^
)";

class TOrvQryNumbers : public TOrvDBQueryBase {
 public:
  using TOrvDBQueryBase::TOrvDBQueryBase;
  std::int32_t GetId() const { return Fields(0).AsInteger(); }
  std::int32_t GetV() const { return FieldAsIntegerOrZero(Fields(1)); }
  std::int32_t Min() const { return FMin; }
  void SetMin(std::int32_t v) { FMin = v; }
  void SetTable(std::string t) { FTable = std::move(t); }
  int builds = 0;

 protected:
  void InitializeParams() override {
    FMin = 0;
    SetIntegrRestCompanyID(5);
    SetIntegrRestEnvironmentID(6);
  }
  void BuildSQL() override {
    ++builds;
    SQL().clear();
    SQL().push_back("select ID, V");
    SQL().push_back("from " + FTable);
    SQL().push_back("where ID > " + SqlInteger(FMin));
    SQL().push_back("order by ID");
  }

 private:
  std::int32_t FMin = -99;
  std::string FTable = "N";
};

class QueryBaseTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kDbQueryBaseScript};
  std::unique_ptr<TOrvConnection> conn = TOrvDatabaseManager::NewConnectionMain();
  std::unique_ptr<TOrvQryNumbers> qry = TOrvDBQueryBase::Create<TOrvQryNumbers>(*conn);

  std::vector<std::int32_t> ids() {
    std::vector<std::int32_t> out;
    qry->Next([&] { out.push_back(qry->GetId()); });
    return out;
  }
};

TEST_F(QueryBaseTest, CreateRunsInitializeParamsAndThenClearsTheIntegrationIds) {
  EXPECT_EQ(qry->Min(), 0);
  EXPECT_EQ(qry->IntegrRestCompanyID(), -1);
  EXPECT_EQ(qry->IntegrRestEnvironmentID(), -1);
  EXPECT_FALSE(qry->IsRowsAffected());
}

TEST_F(QueryBaseTest, PagesSkipAndLimitTheRows) {
  const struct {
    int page, size, skip, first, count;
  } cases[] = {
      {3, 50, 100, 101, 20},  // only 20 rows are left after 100
      {2, 50, 50, 51, 50},
      {1, 30, 0, 1, 30},
      {0, 30, 0, 1, 30},
      {-2, 20, 0, 1, 20},
      {5, 30, 120, 0, 0},
      {6, 30, 150, 0, 0},  // past the last row: an empty page, not a failure
  };
  for (const auto& c : cases) {
    qry->SetRecsPage(c.page, c.size);
    EXPECT_EQ(qry->RecsSkip(), c.skip);
    EXPECT_EQ(qry->RecsMax(), c.size);
    EXPECT_EQ(qry->Open(), c.count > 0) << c.page;
    const auto got = ids();
    EXPECT_EQ(static_cast<int>(got.size()), c.count) << c.page;
    if (!got.empty()) {
      EXPECT_EQ(got.front(), c.first) << c.page;
    }
  }
}

TEST_F(QueryBaseTest, PresetsChooseUnlimitedOrTwentyRowPages) {
  qry->CursorKindRecsMax();
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(ids().size(), 20u);
  qry->CursorKindDefault();
  qry->SetRecsMax(0);
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(ids().size(), 120u);
  // a cached cursor walks again (running the select anew); a unidirectional one cannot
  EXPECT_EQ(ids().size(), 120u);
  qry->CursorKindUniDirectional();
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(ids().size(), 120u);
  EXPECT_THROW(ids(), fb::FbError);
}

TEST_F(QueryBaseTest, EachOpenRebuildsTheStatementFromTheCurrentFilters) {
  qry->SetMin(118);
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{119, 120}));
  qry->SetMin(119);
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(ids(), (std::vector<std::int32_t>{120}));
  EXPECT_EQ(qry->builds, 2);
}

TEST_F(QueryBaseTest, GettersReadTheCurrentRowAndNullIsZero) {
  qry->SetMin(8);
  ASSERT_TRUE(qry->Open());
  EXPECT_EQ(qry->GetId(), 9);
  EXPECT_EQ(qry->GetV(), 18);
  qry->DataSet().Next();
  EXPECT_EQ(qry->GetId(), 10);
  EXPECT_EQ(qry->GetV(), 0);
  EXPECT_TRUE(qry->Fields(1).IsNull());
}

TEST_F(QueryBaseTest, NothingFound) {
  qry->SetMin(500);
  qry->SetMessageResult("earlier");
  EXPECT_FALSE(qry->Open());
  EXPECT_EQ(qry->MessageResult(), "earlier");
  bool called = false;
  EXPECT_FALSE(qry->Open([&] { called = true; }));
  EXPECT_FALSE(called);
  EXPECT_EQ(qry->MessageResult(), "Registro Não Encontrado!");
  EXPECT_TRUE(qry->IsEmpty());
}

TEST_F(QueryBaseTest, FailuresBecomeMessages) {
  qry->SetTable("NO_SUCH_TABLE");
  EXPECT_FALSE(qry->Open());
  EXPECT_EQ(qry->MessageResult(), "Objeto não Existente");
  EXPECT_FALSE(qry->Open([] {}));

  // a failure inside the callback after rows were found still answers True
  qry->SetTable("N");
  EXPECT_TRUE(qry->Open([] { throw std::runtime_error("reading the row"); }));
  EXPECT_EQ(qry->MessageResult(), "Erro não informado");
  EXPECT_FALSE(env.logFiles().empty());
}

}  // namespace
}  // namespace orv

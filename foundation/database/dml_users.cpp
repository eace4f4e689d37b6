#include "dml_users.h"

namespace orv {

bool TOrvDMLUsers::Insert(TOrvDMLUsersValues& values, bool isUpdateOrInsert) {
  SetIsUpdateOrInsert(isUpdateOrInsert);
  const bool withKey = values.USR_ID() >= 0;
  const bool result = DMLInsert([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back(InsertVerb() + " into USERS(");
    if (withKey) sql.push_back("USR_ID,");
    sql.push_back("USR_NAME,");
    sql.push_back("USR_LOGIN,");
    sql.push_back("USR_PWS,");
    sql.push_back("USR_ACTIVE)");
    sql.push_back("values(");
    if (withKey) sql.push_back(SqlInt64(values.USR_ID()) + ",");
    sql.push_back(SqlString(values.USR_NAME()) + ",");
    sql.push_back(SqlString(values.USR_LOGIN()) + ",");
    sql.push_back(SqlString(values.USR_PWS()) + ",");
    sql.push_back(SqlBoolean(values.USR_ACTIVE()) + ")");
    sql.push_back(MatchingClause("USR_ID"));
    sql.push_back(ReturningClause("USR_ID"));
  });
  values.SetUSR_ID(Sequence());
  return result;
}

bool TOrvDMLUsers::Update(const TOrvDMLUsersValues& values) {
  return DMLUpdate([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back("update USERS set");
    sql.push_back("USR_ID = " + SqlInt64(values.USR_ID()));
    sql.push_back(",USR_NAME = " + SqlString(values.USR_NAME()));
    sql.push_back(",USR_LOGIN = " + SqlString(values.USR_LOGIN()));
    sql.push_back(",USR_PWS = " + SqlString(values.USR_PWS()));
    sql.push_back(",USR_ACTIVE = " + SqlBoolean(values.USR_ACTIVE()));
    sql.push_back("where USR_ID = " + SqlInt64(values.USR_ID()));
  });
}

bool TOrvDMLUsers::Delete(const TOrvDMLUsersValues& values) {
  return DMLDelete([&](std::vector<std::string>& sql, TOrvParams*) {
    sql.push_back("delete from USERS");
    sql.push_back("where USR_ID = " + SqlInt64(values.USR_ID()));
  });
}

bool TOrvDMLUsers::Select(TOrvDMLUsersValues& values) {
  return DMLSelect(
      [&](std::vector<std::string>& sql, TOrvParams*) {
        sql.push_back("select");
        sql.push_back("USR_ID");
        sql.push_back(",USR_NAME");
        sql.push_back(",USR_LOGIN");
        sql.push_back(",USR_PWS");
        sql.push_back(",USR_ACTIVE");
        sql.push_back("from USERS");
        sql.push_back("where USR_ID = " + SqlInt64(values.USR_ID()));
      },
      [&](TOrvQuery& dataSet) {
        values.SetUSR_NAME(dataSet.Fields(1).AsString());
        values.SetUSR_LOGIN(dataSet.Fields(2).AsString());
        values.SetUSR_PWS(dataSet.Fields(3).AsString());
        values.SetUSR_ACTIVE(dataSet.Fields(4).AsBoolean());
      });
}

}  // namespace orv

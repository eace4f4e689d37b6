// A method that answers a row reader: the rows come whole, with the
// statement's column names and aliases and each column's kind.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>

#include "default_params.h"
#include "reader_table.h"
#include "remote_server.h"
#include "srv_dba_base.h"
#include "tables/test_schema.h"
#include "test_database.h"

namespace orv {
namespace {

class TLeitorClientes : public TOrvSrvDbaBaseData {
 public:
  std::unique_ptr<fb::ResultSet> GetClientes(std::int32_t desde) {
    return OpenQuery(
        "select CODIGO, NOME as NOME_CLIENTE, COMPLEM, CADASTRO, MEDIA_COMPRA, VALOR, cast(null as integer) as NADA "
        "from CLIENTES where CODIGO >= " + std::to_string(desde) + " order by CODIGO");
  }
  // A statement the database refuses.
  std::unique_ptr<fb::ResultSet> GetNada() { return OpenQuery("select NAO_EXISTE from CLIENTES"); }
};

TEST(ReaderTableTest, AReaderResultTravelsWholeWithItsAliases) {
  test::TestDatabase db(std::string(test::FindTableSchema("CLIENTES")->ddl) +
                        "INSERT INTO CLIENTES (CODIGO, NOME, COMPLEM, CADASTRO, MEDIA_COMPRA, VALOR) "
                        "VALUES (1, 'Ana', 'Fundos', '2024-02-29 13:45:00', 1234.5, 2.5);"
                        "INSERT INTO CLIENTES (CODIGO) VALUES (2);");
  test::DefaultParamsScope params(db.params());
  remote::ServerSettings settings;
  settings.sweepInterval = std::chrono::milliseconds(0);
  remote::RemoteServer server(settings);
  server.Bind(remote::ClassInfo::Of<TLeitorClientes>(
                  "TLeitorClientes", {remote::Method("GetClientes", &TLeitorClientes::GetClientes),
                                      remote::Method("GetNada", &TLeitorClientes::GetNada)}),
              remote::LifeCycle::Invocation);
  server.Start();
  const auto session = server.OpenSession({}).session;

  const auto r = server.Call(session, "TLeitorClientes", "GetClientes", {std::string("1")});
  ASSERT_EQ(r.status, remote::CallStatus::Ok) << r.error;
  EXPECT_EQ(boost::json::serialize(*r.result),
            "{\"columns\":[{\"name\":\"CODIGO\",\"kind\":\"Integer\"},{\"name\":\"NOME_CLIENTE\",\"kind\":\"String\"},"
            "{\"name\":\"COMPLEM\",\"kind\":\"String\"},{\"name\":\"CADASTRO\",\"kind\":\"DateTime\"},"
            "{\"name\":\"MEDIA_COMPRA\",\"kind\":\"Double\"},{\"name\":\"VALOR\",\"kind\":\"Double\"},"
            "{\"name\":\"NADA\",\"kind\":\"Integer\"}],"
            "\"rows\":[[1,\"Ana\",\"Fundos\",\"2024-02-29T13:45:00.000\",1.2345E3,2.5E0,null],"
            "[2,null,null,null,null,null,null]]}");

  // The database's refusal is the call's failure, with the database's text.
  const auto refused = server.Call(session, "TLeitorClientes", "GetNada", {});
  EXPECT_EQ(refused.status, remote::CallStatus::Failed);
  EXPECT_NE(refused.error.find("Column unknown"), std::string::npos) << refused.error;
}

}  // namespace
}  // namespace orv

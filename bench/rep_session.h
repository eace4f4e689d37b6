#pragma once
// The published customer class acts for a logged-in rep: what the benches
// that drive it remotely add to their database and sessions (user 1 of
// salesman 1, whose customer 1 is).
#include <string>

#include "remote_session.h"
#include "srv_orvrep_base.h"
#include "tables/test_schema.h"

namespace orv::bench {

// The tables the rule reads, and customer 1 of salesman 1.
inline std::string RepCustomerScript() {
  return std::string(test::FindTableSchema("CLIENTES")->ddl) +
         std::string(test::FindTableSchema("CLIENTES_VENDEDOR_FILIAL")->ddl) +
         std::string(test::FindTableSchema("USUARIOS")->ddl) +
         "INSERT INTO USUARIOS (CODIGO, NOME, VISUALIZAR_OUTROS) VALUES (1, 'ANA', 'N');"
         "INSERT INTO CLIENTES (CODIGO, NOME, VEND_COD_01) VALUES (1, 'Ana', 1);";
}

// The session as the login leaves it for that rep.
inline void ActAsRep(remote::Session& session) {
  session.PutData("UserID", "1");
  session.PutData(std::string(kSessionVendedorID), "1");
}

}  // namespace orv::bench

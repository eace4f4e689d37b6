#pragma once
// Rows the order-read tests share: branches 1 MATRIZ, 2 FILIAL SUL and 3
// FILIAL NORTE; user 1 (sees every customer, salesman 12 linked anyway) works
// for branches 1 and 2, user 2 (bound to salesman 12) for branch 1 only,
// user 3 (no salesman) for branches 1 to 3.
#include <string>

#include <vector>

#include "json_text.h"
#include "json_value.h"
#include "lib_json.h"

namespace orv::test {

inline const std::string kOrderUserRows = R"(
insert into FILIAL (CODIGO, FANTASIA) values (1, 'MATRIZ');
insert into FILIAL (CODIGO, FANTASIA) values (2, 'FILIAL SUL');
insert into FILIAL (CODIGO, FANTASIA) values (3, 'FILIAL NORTE');
insert into VENDEDOR (CODIGO, NOME) values (12, 'JOAO');
insert into USUARIOS (CODIGO, NOME, VENDEDOR, VISUALIZAR_OUTROS) values (1, 'GERENTE', 12, 'S');
insert into USUARIOS (CODIGO, NOME, VENDEDOR, VISUALIZAR_OUTROS) values (2, 'JOAO', 12, 'N');
insert into USUARIOS (CODIGO, NOME, VENDEDOR, VISUALIZAR_OUTROS) values (3, 'ANA', null, 'N');
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (1, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (1, 2);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (2, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (3, 1);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (3, 2);
insert into USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) values (3, 3);
)";

// A filter object from JSON text.
inline json::Object Filter(const std::string& text) {
  return *TOrvJSONObject::ParseJson(text).GetObject();
}

// The member names of an object, in order.
inline std::vector<std::string> Names(const json::Object& o) {
  std::vector<std::string> names;
  for (const auto& m : o) names.push_back(m.name);
  return names;
}

// A member's value as JSON text ("12", "\"PEDVEN\""); empty when absent.
inline std::string Text(const json::Object& o, const std::string& name) {
  const json::Value* v = o.Find(name);
  return v ? json::Write(*v) : std::string();
}

}  // namespace orv::test

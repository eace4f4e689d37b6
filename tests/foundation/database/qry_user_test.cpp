#include "qry_user.h"

#include <gtest/gtest.h>

#include "database_manager.h"
#include "domain_test_env.h"
#include "fixture_tables.h"

namespace orv {
namespace {

using test::DomainTestEnv;
namespace ddl = test::ddl;

const std::string kQryUserScript = ddl::Script({ddl::kUsuarios, ddl::kVendedor, ddl::kCep, ddl::kPaises}) + R"(
insert into PAISES (CODIGO_PAIS, CODIGO_PAIS_BACEN, NOME_PAIS, DDI) values (1, 1058, 'BRASIL', 55);
insert into CEP (CODIGO, CIDADE, UF, COD_UF, ESTADO, COD_PAIS) values (4115200, 'MARINGA', 'PR', 41, 'PARANA', 1);
insert into VENDEDOR (CODIGO, NOME, COMPLETO, CPF, RG, TIPO, ATIVO, ENDERECO, NUMERO, BAIRRO, CEP, COD_CIDADE,
                      DDD_FONE, FONE, DDD_FAX, FAX, EMAIL)
  values (12, 'JOAO', 'JOAO PEREIRA', '123.456.789-09', '1234567', 1, 'SIM', 'AV. BRASIL', '100', 'CENTRO',
          '87020-000', 4115200, '44', '30301010', '44', '999990000', 'joao@orv.com.br');
insert into VENDEDOR (CODIGO, NOME, ATIVO) values (13, 'SEM CIDADE', 'NAO');
insert into USUARIOS (CODIGO, NOME, USUARIO, EMAIL, TABELAS, DESC01, DESC02, VENDEDOR, VISUALIZAR_OUTROS)
  values (1, 'ANA', 'ANA.L', 'ana@orv.com.br', '1;2;5', 2.5, 10, 12, 'S');
insert into USUARIOS (CODIGO, NOME, USUARIO, VENDEDOR, VISUALIZAR_OUTROS) values (2, 'BETO', 'BETO', 13, 's');
insert into USUARIOS (CODIGO, NOME, USUARIO) values (3, 'CAIO', 'CAIO');
)";

class QryUserTest : public ::testing::Test {
 protected:
  DomainTestEnv env{kQryUserScript, false};
  std::unique_ptr<TOrvConnection> conn = TOrvDatabaseManager::NewConnectionMain();

  std::unique_ptr<TOrvQryUser> open(std::int32_t id, bool found = true) {
    auto qry = TOrvDBQueryBase::Create<TOrvQryUser>(*conn);
    qry->SetUSR_ID(id);
    EXPECT_EQ(qry->Open(), found);
    return qry;
  }
};

TEST_F(QryUserTest, AUserWithHisSalesmanCityStateAndCountry) {
  auto q = open(1);
  EXPECT_EQ(q->GetUSR_ID(), 1);
  EXPECT_EQ(q->GetUSR_NOME(), "ANA");
  EXPECT_EQ(q->GetUSR_LOGIN(), "ANA.L");
  EXPECT_EQ(q->GetUSR_EMAIL(), "ana@orv.com.br");
  EXPECT_EQ(q->GetUSR_PRICE_TABLES(), "1;2;5");
  EXPECT_DOUBLE_EQ(q->GetUSR_INIT_DISCOUNT(), 2.5);
  EXPECT_DOUBLE_EQ(q->GetUSR_FINAL_DISCOUNT(), 10);
  EXPECT_EQ(q->GetSLM_ID(), 12);
  EXPECT_EQ(q->GetSLM_NICK_NAME(), "JOAO");
  EXPECT_EQ(q->GetSLM_FULL_NAME(), "JOAO PEREIRA");
  EXPECT_EQ(q->GetSLM_FED_CODE(), "123.456.789-09");
  EXPECT_EQ(q->GetSLM_FED_UNIT(), "1234567");
  EXPECT_EQ(q->GetSLM_REG_MUN(), "");
  EXPECT_EQ(q->GetSLM_KIND_PERSON(), 1);
  EXPECT_EQ(q->GetSLM_NATIONALITY(), 1);
  EXPECT_EQ(q->GetSLM_DATEOFBIRTH(), "");
  EXPECT_EQ(q->GetSLM_ACTIVE(), 1);
  EXPECT_EQ(q->GetSLM_ADDRESS_TYPE(), 1);
  EXPECT_EQ(q->GetSLM_STREET_NAME(), "AV. BRASIL");
  EXPECT_EQ(q->GetSLM_STREET_NUMBER(), "100");
  EXPECT_EQ(q->GetSLM_STREET_COMPLEMT(), "");
  EXPECT_EQ(q->GetSLM_NEIGHBORHOOD(), "CENTRO");
  EXPECT_EQ(q->GetSLM_ZIP_CODE(), "87020-000");
  EXPECT_EQ(q->GetSLM_REFERENCE(), "");
  EXPECT_EQ(q->GetCTY_ID(), 4115200);
  EXPECT_EQ(q->GetCTY_CODE(), 4115200);
  EXPECT_EQ(q->GetCTY_DESCRIPTION(), "MARINGA");
  EXPECT_EQ(q->GetUFD_ID(), 41);
  EXPECT_EQ(q->GetUFD_INITIALS(), "PR");
  EXPECT_EQ(q->GetUFD_DESCRIPTION(), "PARANA");
  EXPECT_EQ(q->GetCOU_ID(), 1058);
  EXPECT_EQ(q->GetCOU_DESCRIPTION(), "BRASIL");
  EXPECT_EQ(q->GetCOU_DDI(), 55);
  EXPECT_EQ(q->GetSLM_PHONE_DDD(), "44");
  EXPECT_EQ(q->GetSLM_PHONE_NUMBER(), "30301010");
  EXPECT_EQ(q->GetSLM_CELL_DDD(), "44");
  EXPECT_EQ(q->GetSLM_CELL_NUMBER(), "999990000");
  EXPECT_EQ(q->GetSLM_EMAIL(), "joao@orv.com.br");
  EXPECT_TRUE(q->GetUSR_CUSTOMER_ALL());
}

TEST_F(QryUserTest, MissingLinksReadAsZeroAndEmptyText) {
  auto noCity = open(2);
  EXPECT_EQ(noCity->GetSLM_ID(), 13);
  EXPECT_EQ(noCity->GetSLM_ACTIVE(), 0);
  EXPECT_EQ(noCity->GetCTY_ID(), 0);
  EXPECT_EQ(noCity->GetCTY_DESCRIPTION(), "");
  EXPECT_EQ(noCity->GetUFD_INITIALS(), "");
  EXPECT_EQ(noCity->GetCOU_DESCRIPTION(), "");
  EXPECT_FALSE(noCity->GetUSR_CUSTOMER_ALL());  // a lower-case s

  auto noSalesman = open(3);
  EXPECT_EQ(noSalesman->GetSLM_ID(), 0);
  EXPECT_EQ(noSalesman->GetSLM_NICK_NAME(), "");
  EXPECT_EQ(noSalesman->GetSLM_ACTIVE(), 0);
  EXPECT_EQ(noSalesman->GetCOU_DDI(), 0);
  EXPECT_EQ(noSalesman->GetUSR_PRICE_TABLES(), "");
  EXPECT_DOUBLE_EQ(noSalesman->GetUSR_INIT_DISCOUNT(), 0);
  EXPECT_FALSE(noSalesman->GetUSR_CUSTOMER_ALL());  // null

  auto missing = open(4, false);
  EXPECT_EQ(missing->GetUSR_ID(), 0);
  EXPECT_EQ(missing->GetUSR_LOGIN(), "");
  EXPECT_FALSE(missing->GetUSR_CUSTOMER_ALL());
}

}  // namespace
}  // namespace orv

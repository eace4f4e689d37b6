# The demo of `scripts/setup.sh run`: a folder with the service program, its
# INI file, its ConfigDB files, its connection key and an embedded Firebird
# database made from the generated schema with a few rows. Made on the first
# run and kept afterwards (only the program is copied again).

demo_fb_password=masterkey  # the embedded engine does not check it

# demo_database <folder> <generated schema.sql> <orv_demo_schema program>
# The generated tables, then the stand-ins of the ERP's views, procedures and
# error texts the tests use (printed by orv_demo_schema), then the demo rows.
demo_database() {
  local demo=$1 schema=$2 standins=$3 db=$1/demo.fdb
  [ -f "$db" ] && return 0
  local rep_password
  rep_password=$(tr -d ' \r\n' <"$demo/demo-rep.pwd")
  echo "Creating the demo database $db"
  {
    echo "SET SQL DIALECT 1;"
    echo "CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;"
  } >"$demo/demo-create.sql"
  {
    echo "SET SQL DIALECT 1;"
    echo "SET NAMES UTF8;"
    echo "CONNECT '$db' USER 'SYSDBA';"
    cat "$schema"
    "$standins"
    cat <<'SQL'
INSERT INTO FILIAL (CODIGO, FANTASIA, RAZAO, CNPJ) VALUES (1, 'ORVANE DEMO', 'ORVANE DEMONSTRACAO LTDA', '11.222.333/0001-81');
/* User 1, DEMO: salesman 1, price table 1, branch 1, payment term 1 and
   charge type BOL, in the ERP's tables and in the app's views of them; the
   JSON class acts for it too (IdUsuario of the INI file). */
INSERT INTO VENDEDOR (CODIGO, NOME, COMPLETO, ATIVO) VALUES (1, 'DEMO', 'REPRESENTANTE DEMONSTRACAO', 'SIM');
INSERT INTO USUARIOS (CODIGO, NOME, USUARIO, TIPO, VENDEDOR, TABELAS, VISUALIZAR_OUTROS)
  VALUES (1, 'DEMONSTRACAO', 'DEMO', 1, 1, '1', 'N');
INSERT INTO TABELA (CODIGO, NOME) VALUES (1, 'VAREJO');
INSERT INTO COND_PGTO (CODIGO, DESCRICAO) VALUES (1, 'A VISTA');
INSERT INTO DOCUMENTOS (CODIGO, DOCUMENTO) VALUES ('BOL', 'BOLETO BANCARIO');
INSERT INTO USUARIO_FILIAL (CODIGO_USUARIO, CODIGO_FILIAL) VALUES (1, 1);
INSERT INTO USUARIOS_COND_PGTO (USUARIO, COND_PGTO) VALUES (1, 1);
INSERT INTO USUARIOS_TIPO_COBRANCA (USUARIO, TIPO_COBRANCA) VALUES (1, 'BOL');
INSERT INTO FX_ORVREP_USUARIOS_FILIAL (USUARIO, CODIGO_FILIAL, FANTASIA, RAZAO_SOCIAL, CNPJ)
  VALUES (1, 1, 'ORVANE DEMO', 'ORVANE DEMONSTRACAO LTDA', '11.222.333/0001-81');
INSERT INTO FX_ORVREP_USUARIOS_CONDPGTO (USUARIO, COND_PGTO, DESCRICAO_COND_PGTO, PARCELAS) VALUES (1, 1, 'A VISTA', 1);
INSERT INTO FX_ORVREP_USUARIOS_TIPOCOB (USUARIO, TIPO_COBRANCA, DESCRICAO_TIPO_COBRANCA) VALUES (1, 'BOL', 'BOLETO BANCARIO');
INSERT INTO FX_ORVREP_CONDICOES_PAGAMENTO (COND_PGTO, DESCRICAO, PARCELAS) VALUES (1, 'A VISTA', 1);
INSERT INTO FX_ORVREP_TIPO_COBRANCA (TIPO_COBRANCA, DESCRICAO) VALUES ('BOL', 'BOLETO BANCARIO');
/* One product to sell, in a collection of the app. */
INSERT INTO COLECOES (CODIGO, DESCRICAO, ORVREP, ATIVO) VALUES (1, 'DEMONSTRACAO', 1, 'S');
INSERT INTO PRODUTO (CODIGO, DESCRICAO, TIPO, ATIVO, COLECAO, UNIDADE, CADASTRO)
  VALUES ('CAMISETA', 'CAMISETA BASICA', 'PA', 'S', 1, 'UN', '01.01.2025');
INSERT INTO FX_ORVREP_PRODUTOS (PRODUTO, DESCRICAO, UNIDADE, COLECAO, DATA_UPDATE, DESCRICAO_COLECAO, TIPO, ATIVO)
  VALUES ('CAMISETA', 'CAMISETA BASICA', 'UN', 1, '01.01.2025', 'DEMONSTRACAO', 'PA', 'S');
/* The country new customers are registered in, and DEMO's customers (salesman 1). */
INSERT INTO PAISES (CODIGO_PAIS, NOME_PAIS) VALUES (23, 'BRASIL');
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE, VEND_COD_01) VALUES (1, 'MERCADO BOA VISTA LTDA', 'BOA VISTA', '12.345.678/0001-95', 'CAMPINAS', 1);
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE, VEND_COD_01) VALUES (2, 'JOSE DA SILVA', 'JOSE', '123.456.789-09', 'SAO PAULO', 1);
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE, VEND_COD_01) VALUES (3, 'PADARIA TRIGO DOURADO', 'TRIGO DOURADO', '98.765.432/0001-10', 'SANTOS', 1);
SET GENERATOR GEN_CLIENTES TO 3;
/* The sales representatives' view of the customers (a plain table here). */
INSERT INTO FX_ORVREP_CLIENTES (CLIENTE, PESSOA, RAZAO_SOCIAL, FANTASIA, CNPJ, ENDER_NOME_CIDADE, ENDER_UF, VENDEDOR_UM)
  VALUES (1, 'J', 'MERCADO BOA VISTA LTDA', 'BOA VISTA', '12.345.678/0001-95', 'CAMPINAS', 'SP', 1);
INSERT INTO FX_ORVREP_CLIENTES (CLIENTE, PESSOA, RAZAO_SOCIAL, FANTASIA, CNPJ, ENDER_NOME_CIDADE, ENDER_UF, VENDEDOR_UM)
  VALUES (2, 'F', 'JOSE DA SILVA', 'JOSE', '123.456.789-09', 'SAO PAULO', 'SP', 1);
INSERT INTO FX_ORVREP_CLIENTES (CLIENTE, PESSOA, RAZAO_SOCIAL, FANTASIA, CNPJ, ENDER_NOME_CIDADE, ENDER_UF, VENDEDOR_UM)
  VALUES (3, 'J', 'PADARIA TRIGO DOURADO', 'TRIGO DOURADO', '98.765.432/0001-10', 'SANTOS', 'SP', 1);
COMMIT;
SQL
    cat <<SQL
/* The demo's one sales representative, DEMO, with the password kept in demo-rep.pwd. */
INSERT INTO FX_ORVREP_USUARIOS VALUES (1, 1, 'DEMO', '$rep_password', '1', 1, NULL, 'DEMONSTRACAO', 0, 1, '100201');
COMMIT;
SQL
  } >"$demo/demo-fill.sql"
  # Forced writes off while the tables are made (one sync per statement costs
  # a minute), on again afterwards.
  if ! { isql-fb -q -b -i "$demo/demo-create.sql" && gfix -write async "$db" -user SYSDBA &&
    isql-fb -q -b -i "$demo/demo-fill.sql" && gfix -write sync "$db" -user SYSDBA; } >"$demo/demo-create.log" 2>&1; then
    cat "$demo/demo-create.log" >&2
    rm -f "$db"
    return 1
  fi
  rm -f "$demo/demo-create.sql" "$demo/demo-fill.sql" "$demo/demo-create.log"
}

demo_files() {
  local demo=$1
  mkdir -p "$demo/ConfigDB"
  if [ ! -f "$demo/OrvaneAdministrativoServer.ini" ]; then
    cat >"$demo/OrvaneAdministrativoServer.ini" <<INI
[Banco_Dados]
Servidor=
Arquivo=$demo/demo.fdb
Porta=${ORV_DEMO_TCP_PORT:-8300}
[HttpJson]
Porta=${ORV_DEMO_HTTP_PORT:-8099}
IdUsuario=1
INI
    chmod 600 "$demo/OrvaneAdministrativoServer.ini"
  fi
  if [ ! -f "$demo/ConfigDB/OrvMainDB.cfg" ]; then
    cat >"$demo/ConfigDB/OrvMainDB.cfg" <<CFG
DriverID=FB
Database=$demo/demo.fdb
User_Name=SYSDBA
Password=$demo_fb_password
CharacterSet=WIN1252
SQLDialect=1
CFG
    chmod 600 "$demo/ConfigDB/OrvMainDB.cfg"
  fi
  if [ ! -f "$demo/demo-rep.pwd" ]; then
    (umask 077 && od -An -tx1 -N8 /dev/urandom | tr -d ' \n' >"$demo/demo-rep.pwd")
  fi
  if [ ! -f "$demo/OrvaneAdministrativoServer.key" ]; then
    (umask 077 && od -An -tx1 -N32 /dev/urandom | tr -d ' \n' | tr 'a-f' 'A-F' >"$demo/OrvaneAdministrativoServer.key")
  fi
}

# The value of a key in a section of an INI file.
demo_ini_value() {
  sed -n "/^\[$2\]/,/^\[/s/^$3=//p" "$1" | head -n 1 | tr -d ' \r'
}

# Upper-case hex SHA-256 of a text.
demo_sha256() { printf '%s' "$1" | sha256sum | cut -d' ' -f1 | tr 'a-f' 'A-F'; }

run_demo() {
  local build_dir=$1 demo=$2
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
  demo_files "$demo"
  demo_database "$demo" "$build_dir/generated/tables/schema.sql" "$build_dir/tests/orv_demo_schema"
  cp -f "$build_dir/server/OrvAdmServerService" "$demo/OrvAdmServerService"
  # the statements of its own tables, beside it as an install ships them
  if [ -f "$build_dir/server/service_tables.sql" ]; then cp -f "$build_dir/server/service_tables.sql" "$demo/"; fi
  local key user pass root base digest tcp_port http_port json_user order
  key=$(tr -d ' \r\n' <"$demo/OrvaneAdministrativoServer.key")
  user=$(demo_sha256 "$key")
  pass=$(demo_sha256 "$user")
  digest=$(demo_sha256 "$(tr -d ' \r\n' <"$demo/demo-rep.pwd")")
  tcp_port=$(demo_ini_value "$demo/OrvaneAdministrativoServer.ini" Banco_Dados Porta)
  http_port=$(demo_ini_value "$demo/OrvaneAdministrativoServer.ini" HttpJson Porta)
  json_user=$(demo_ini_value "$demo/OrvaneAdministrativoServer.ini" HttpJson IdUsuario)
  order='{"matrizFilial":1,"tabelaPreco":1,"condPgto":1,"tipoCobranca":"BOL","dataEmissao":"'$(date +%Y-%m-%d)'",'
  order+='"totalProdutos":25,"totalPedido":25,"itens":[{"codigoProduto":"CAMISETA","quantidade":2,'
  order+='"valorUnitario":12.5,"tamanhos":{}}]}'
  root=http://127.0.0.1:$http_port/orvane/adm
  base=$root/TOrvSrvDbaClientes
  cat <<TXT

OrvAdmServerService on the demo database $demo/demo.fdb
  TCP  127.0.0.1:$tcp_port    HTTP  $root/
  (both ports listen on every interface of this machine: see "Remote-method
  server" in the README to keep them to the machine)
  folder $demo (log: LogOrvAdm.txt)
Log in as the demo sales representative and read customer 1 over HTTP
(from another terminal):

  U=$user; P=$pass; S=\$(curl -s -D - -o /dev/null -u "\$U:\$P" $root/TOrvSrvDbaLoginUsuario/SetLogin/DEMO | tr -d '\r' | sed -n 's/^[Pp]ragma: *//p'); curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TOrvSrvDbaLoginUsuario/SetSenha/$digest; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TOrvSrvDbaLoginUsuario/IsLogin; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/SetCodigo/1; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/Select/true; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/GetNome; echo

Then, in the same shell, the JSON class: customer 1 by its document, and a
refusal with its code (E0002, no such customer):

  curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TJsonECommerce/Clientes/12.345.678%2F0001-95; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TJsonECommerce/Clientes/abc; echo

And an order of DEMO (the JSON class acts for user $json_user of the INI file,
IdUsuario) for customer 1: two CAMISETA on DEMO's branch, price table,
payment term and charge type; it becomes a quote, read back by the number
the answer gives (codigoPedido):

  R=\$(curl -s -u "\$U:\$P" -H "Pragma: \$S" -H 'Content-Type: application/json' -d '$order' $root/TJsonECommerce/Pedidos/12.345.678%2F0001-95); echo "\$R"
  curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TJsonECommerce/Pedidos/\$(printf '%s' "\$R" | sed -n 's/.*"codigoPedido":"\([0-9]*\)".*/\1/p'); echo

Ctrl-C stops the service.

TXT
  # a build with the sanitizers (ORV_BUILD_DIR=build-test) reports no leaks at the stop
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} exec "$demo/OrvAdmServerService"
}

# The demo of `scripts/setup.sh run`: a folder with the service program, its
# INI file, its ConfigDB files, its connection key and an embedded Firebird
# database made from the generated schema with a few rows. Made on the first
# run and kept afterwards (only the program is copied again).

demo_fb_password=masterkey  # the embedded engine does not check it

demo_database() {
  local demo=$1 schema=$2 db=$1/demo.fdb
  [ -f "$db" ] && return 0
  local rep_password
  rep_password=$(tr -d ' \r\n' <"$demo/demo-rep.pwd")
  echo "Creating the demo database $db"
  {
    echo "SET SQL DIALECT 1;"
    echo "CREATE DATABASE '$db' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252;"
    cat "$schema"
    cat <<'SQL'
INSERT INTO FILIAL (CODIGO, FANTASIA, RAZAO, CNPJ) VALUES (1, 'ORVANE DEMO', 'ORVANE DEMONSTRACAO LTDA', '11.222.333/0001-81');
INSERT INTO USUARIOS (CODIGO, NOME, USUARIO, TIPO) VALUES (1, 'DEMONSTRACAO', 'DEMO', 1);
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE) VALUES (1, 'MERCADO BOA VISTA LTDA', 'BOA VISTA', '12.345.678/0001-95', 'CAMPINAS');
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE) VALUES (2, 'JOSE DA SILVA', 'JOSE', '123.456.789-09', 'SAO PAULO');
INSERT INTO CLIENTES (CODIGO, NOME, FANTASIA, CPF, CIDADE) VALUES (3, 'PADARIA TRIGO DOURADO', 'TRIGO DOURADO', '98.765.432/0001-10', 'SANTOS');
SET GENERATOR GEN_CLIENTES TO 3;
COMMIT;
/* The integration pass reads its settings every 10 seconds; the demo
   configures no store, so the tables are there and empty. */
CREATE TABLE INTEGRACAO_REST (
  FILIAL INTEGER NOT NULL,
  ENVIRONMENT SMALLINT NOT NULL,
  ACTIVE SMALLINT,
  BASE_URL VARCHAR(200),
  RESOURCE_URI VARCHAR(200),
  CONSUMER_KEY VARCHAR(120),
  CONSUMER_SECRET VARCHAR(120),
  AUTHENTICATION SMALLINT,
  DATA_UPDATE TIMESTAMP,
  TABELA_PRECOS INTEGER,
  CATEGORIA_PRE_VENDA INTEGER,
  BASE_URL_IMAGES VARCHAR(255),
  PATH_LOCAL_IMAGES VARCHAR(255),
  MOVIMENTO SMALLINT,
  CLASSIFICA VARCHAR(10),
  CODE_APP VARCHAR(200),
  ACCESS_TOKEN VARCHAR(5000),
  REFRESH_TOKEN VARCHAR(5000),
  EXPIRATION_ACCESS_TOKEN TIMESTAMP,
  EXPIRATION_REFRESH_TOKEN TIMESTAMP,
  DATE_ACTIVATED TIMESTAMP,
  API_HOST VARCHAR(200),
  STORE_ID VARCHAR(20),
  ORDER_STATUS VARCHAR(200),
  ORDER_SYNC VARCHAR(200),
  SYNC_TRIBUTOS SMALLINT,
  SLEEP INTEGER,
  SYNC_PRODUCTS SMALLINT,
  SYNC_INVENTORY SMALLINT,
  SYNC_PRICESLIST SMALLINT,
  SYNC_SALESORDER SMALLINT,
  SYNC_TIME_START VARCHAR(8),
  SYNC_TIME_END VARCHAR(8),
  SYNC_PRODUCT_STOREID INTEGER,
  SYNC_INVENTORY_STOREID INTEGER,
  SYNC_STOCK_MIN INTEGER,
  PATH_NFE_BASE VARCHAR(255),
  SYNC_INVOICES SMALLINT,
  SYNC_SHIPPING SMALLINT,
  SYNC_WEBHOOK SMALLINT,
  CODIGO_SEGMENTO INTEGER,
  CODIGO_LOJA VARCHAR(20),
  SYNC_INVOICE_STOREID INTEGER,
  SYNC_ITEM_ORIGINAL SMALLINT,
  SYNC_ITEM_URL_IMAGEM VARCHAR(255),
  PRIMARY KEY (FILIAL, ENVIRONMENT)
);
CREATE TABLE INTEGRACAO_ENVIROMENT (
  ENVIROM_ID SMALLINT NOT NULL PRIMARY KEY,
  ENVIROM_CLASS VARCHAR(100),
  ENVIROM_DESCR VARCHAR(100)
);
COMMIT;
SQL
    cat <<SQL
/* The sales representatives' login reads its users from a view of the ERP;
   the demo's one user, DEMO, with the password kept in demo-rep.pwd. */
CREATE TABLE DEMO_ORVREP_USUARIOS (
  CODIGO_USUARIO INTEGER, CODIGO_REPRESENTANTE INTEGER, LOGIN_USUARIO VARCHAR(60), SENHA_USUARIO VARCHAR(60),
  LISTA_TABELAS VARCHAR(200), FILIAL_USUARIO INTEGER, LOGO_ROMANEIO BLOB SUB_TYPE 0, NOME_REPRESENTANTE VARCHAR(120),
  DESC_MAXIMO DOUBLE PRECISION, HABILITA_PERMISSAO SMALLINT, CODIGO_PERMISSAO VARCHAR(200)
);
CREATE VIEW VWS_ORVREP_USUARIOS AS SELECT * FROM DEMO_ORVREP_USUARIOS;
INSERT INTO DEMO_ORVREP_USUARIOS VALUES (1, 1, 'DEMO', '$rep_password', '1', 1, NULL, 'DEMONSTRACAO', 0, 1, '100201');
COMMIT;
SQL
    cat <<'SQL'
/* The daily update calls the ERP's promotion procedure; the demo has no
   promotions, so a stand-in that does nothing keeps its log quiet. */
SET TERM ^ ;
CREATE PROCEDURE P_ATUALIZA_PRODUTO_PROMOCAO (FILIAL INTEGER) AS
BEGIN
  EXIT;
END^
SET TERM ; ^
COMMIT;
SQL
  } >"$demo/demo-create.sql"
  if ! isql-fb -q -b -i "$demo/demo-create.sql" >"$demo/demo-create.log" 2>&1; then
    cat "$demo/demo-create.log" >&2
    rm -f "$db"
    return 1
  fi
  rm -f "$demo/demo-create.sql" "$demo/demo-create.log"
}

demo_files() {
  local demo=$1
  mkdir -p "$demo/ConfigDB"
  if [ ! -f "$demo/OrvaneAdministrativoServer.ini" ]; then
    cat >"$demo/OrvaneAdministrativoServer.ini" <<INI
[Banco_Dados]
Servidor=
Arquivo=$demo/demo.fdb
Porta=8300
[HttpJson]
Porta=8099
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

# Upper-case hex SHA-256 of a text.
demo_sha256() { printf '%s' "$1" | sha256sum | cut -d' ' -f1 | tr 'a-f' 'A-F'; }

run_demo() {
  local build_dir=$1 demo=$2
  mkdir -p "$demo"
  demo=$(cd "$demo" && pwd)
  demo_files "$demo"
  demo_database "$demo" "$build_dir/generated/tables/schema.sql"
  cp -f "$build_dir/server/OrvAdmServerService" "$demo/OrvAdmServerService"
  local key user pass root base digest
  key=$(tr -d ' \r\n' <"$demo/OrvaneAdministrativoServer.key")
  user=$(demo_sha256 "$key")
  pass=$(demo_sha256 "$user")
  digest=$(demo_sha256 "$(tr -d ' \r\n' <"$demo/demo-rep.pwd")")
  root=http://127.0.0.1:8099/orvane/adm
  base=$root/TOrvSrvDbaClientes
  cat <<TXT

OrvAdmServerService on the demo database $demo/demo.fdb
  TCP  127.0.0.1:8300    HTTP  http://127.0.0.1:8099/orvane/adm/
  folder $demo (log: LogOrvAdm.txt)
Log in as the demo sales representative and read customer 1 over HTTP
(from another terminal):

  U=$user; P=$pass; S=\$(curl -s -D - -o /dev/null -u "\$U:\$P" $root/TOrvSrvDbaLoginUsuario/SetLogin/DEMO | tr -d '\r' | sed -n 's/^[Pp]ragma: *//p'); curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TOrvSrvDbaLoginUsuario/SetSenha/$digest; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $root/TOrvSrvDbaLoginUsuario/IsLogin; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/SetCodigo/1; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/Select/true; echo; curl -s -u "\$U:\$P" -H "Pragma: \$S" $base/GetNome; echo

Ctrl-C stops the service.

TXT
  exec "$demo/OrvAdmServerService"
}

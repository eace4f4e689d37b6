#!/usr/bin/env bash
# The demo of `scripts/setup.sh run`, made as scripts/demo.sh makes it: every
# table, view, procedure and column of the test schema the service names is
# in its database, the JSON class's error texts, the demo rows, and forced
# writes on again; then the service run on it as the README says (run_demo,
# on two free ports), the lines it prints run as they stand, up to an order
# of DEMO over JSON that becomes a quote and is read back, and the service
# stopped.
#   demo_database_test.sh <source folder> <build folder> <orv_demo_check>
# The build folder holds the service program, the generated schema and
# orv_demo_schema where scripts/setup.sh run finds them.
set -euo pipefail
src=$1 build=$2 check=$3
# shellcheck source=scripts/demo.sh
source "$src/scripts/demo.sh"
demo=$(mktemp -d)
service_pid=
stop_service() { if [ -n "$service_pid" ]; then kill -TERM "$service_pid" 2>/dev/null || true; fi; }
trap 'stop_service; rm -rf "$demo"' EXIT
# Two ports no one listens on, on every interface as the service binds them.
read -r ORV_DEMO_TCP_PORT ORV_DEMO_HTTP_PORT < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("", 0))
print(*[x.getsockname()[1] for x in s])')
export ORV_DEMO_TCP_PORT ORV_DEMO_HTTP_PORT
demo_files "$demo"
demo_database "$demo" "$build/generated/tables/schema.sql" "$build/tests/orv_demo_schema"

# The first value the query answers.
value() {
  isql-fb -q "$demo/demo.fdb" -user SYSDBA <<<"set heading off; $1;" | awk 'NF { print $1; exit }'
}
failed=0
expect() {
  local got
  got=$(value "$2")
  if [ "$got" != "$1" ]; then
    echo "FAIL: $2: expected $1, got '$got'" >&2
    failed=1
  fi
}

# Every view and procedure the service's own classes name, in one run of isql.
absent=$(for name in $(grep -ohE '\b(VWS_[A-Z0-9_]+|V_[A-Z0-9_]+|PRC_[A-Z0-9_]+|P_[A-Z0-9_]+)\b' "$src"/server/*.cpp |
  sort -u); do
  echo "select 'absent:$name' from RDB\$DATABASE where not exists (select 1 from RDB\$RELATIONS where
    RDB\$RELATION_NAME = '$name') and not exists (select 1 from RDB\$PROCEDURES where RDB\$PROCEDURE_NAME = '$name');"
done | { echo "set heading off;"; cat; } | isql-fb -q "$demo/demo.fdb" -user SYSDBA | grep -o 'absent:[A-Z0-9_]*' || true)
if [ -n "$absent" ]; then
  echo "FAIL: not in the demo: $absent" >&2
  failed=1
fi
expect 7 "select count(*) from DICIONARIO_ERROS where ERRO between 'E0001' and 'E0007'"
expect 3 "select count(*) from VWS_ORVREP_CLIENTES"
expect 1 "select count(*) from VWS_ORVREP_USUARIOS where LOGIN_USUARIO = 'DEMO'"
expect 0 "select count(*) from INTEGRACAO_REST"
expect 1 "select MON\$FORCED_WRITES from MON\$DATABASE"
"$check" "$demo/demo.fdb" "$src" || failed=1

# The service on the demo, its output read as it comes (no polling) until it
# listens.
printed=$demo/printed.txt
exec {service}< <(run_demo "$build" "$demo" 2>&1)
service_pid=$!
while IFS= read -r -t 120 -u "$service" line; do
  printf '%s\n' "$line" >>"$printed"
  [[ $line == *"listening on"* ]] && break
done
if ! grep -q "listening on TCP $ORV_DEMO_TCP_PORT and HTTP $ORV_DEMO_HTTP_PORT" "$printed"; then
  echo "FAIL: the demo service did not start:" >&2
  cat "$printed" >&2
  exit 1
fi
# The printed command lines, as a newcomer pastes them (each curl call with a
# time limit, from a curl configuration of the test's own).
printf 'max-time = 30\n' >"$demo/.curlrc"
answers=$(sed -n 's/^  \(U=.*\|R=.*\|curl .*\)$/\1/p' "$printed" | CURL_HOME=$demo bash 2>&1) || true
expected=(
  '{"result":[]}' '{"result":[true]}' '{"result":[]}' '{"result":[true]}' '{"result":["MERCADO BOA VISTA LTDA"]}'
  '{"clientes":[{"codigoCliente":1,"tipoPessoa":"J",...'
  '{"erros":[{"erro":"E0002","texto":"Nenhum registro encontrado"}]}'
  '{"codigoPedido":"1","status":"Pedido adicionado com sucesso!"}'
  '{"pedidos":[{"codigoPedido":1,"codigoPrePedido":1,...'
)
mapfile -t got <<<"$answers"
for i in "${!expected[@]}"; do
  want=${expected[i]} line=${got[i]-}
  # a line given up to "..." is compared up to there
  [[ $want == *... ]] && want=${want%...} && line=${line:0:${#want}}
  if [ "$line" != "$want" ]; then
    echo "FAIL: printed command answer $((i + 1)): expected ${expected[i]}, got '${got[i]-}'" >&2
    failed=1
  fi
done
if [ ${#got[@]} -ne ${#expected[@]} ]; then
  echo "FAIL: ${#got[@]} answers to the printed commands, expected ${#expected[@]}: $answers" >&2
  failed=1
fi

# Stopped: its output ends (within 30 s: a read that times out says it did
# not), then the database is free again.
stop_service
status=0
while true; do
  IFS= read -r -t 30 -u "$service" line || { status=$?; break; }
  printf '%s\n' "$line" >>"$printed"
done
if [ "$status" -gt 128 ]; then
  echo "FAIL: the demo service did not stop on SIGTERM" >&2
  kill -KILL "$service_pid" 2>/dev/null || true
  exit 1
fi
wait "$service_pid" 2>/dev/null || true
service_pid=
# The order is DEMO's: salesman 1, on its branch, table, term and charge type.
expect "1|1|1|1|1|BOL|1" "select O.VENDEDOR || '|' || O.CLIENTE || '|' || O.FILIAL || '|' || O.TABELA || '|' ||
  O.COND_PGTO || '|' || O.TIPO_DOC || '|' || count(*) from ORCAMENTO O join ORC_CORP I on I.NOTA = O.CODIGO
  group by O.VENDEDOR, O.CLIENTE, O.FILIAL, O.TABELA, O.COND_PGTO, O.TIPO_DOC"
exit $failed

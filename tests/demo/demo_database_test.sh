#!/usr/bin/env bash
# The demo database of `scripts/setup.sh run`, made as scripts/demo.sh makes it:
# every table, view, procedure and column of the test schema the service names
# is there, the JSON class's error texts, the demo rows, and forced writes on
# again.
#   demo_database_test.sh <source folder> <generated schema.sql> <orv_demo_schema> <orv_demo_check>
set -euo pipefail
src=$1 schema=$2 standins=$3 check=$4
# shellcheck source=scripts/demo.sh
source "$src/scripts/demo.sh"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
demo_files "$demo"
demo_database "$demo" "$schema" "$standins"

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
exit $failed

# Starts a Firebird server on localhost:3050 for the tests that use TCP, when none runs,
# and stops it again afterwards, so the machine is left as it was found.
# Exports ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD for the tests.

fbserver_started=""

fbserver_listening() {
  ss -ltn 2>/dev/null | grep -qE '[:.]3050\b'
}

fbserver_start() {
  local pwfile=/etc/firebird/3.0/SYSDBA.password
  if [ -r "$pwfile" ]; then
    ORV_TEST_FB_PASSWORD=$(. "$pwfile"; echo "${ISC_PASSWORD:-}")
    export ORV_TEST_FB_PASSWORD
  fi
  if ! fbserver_listening; then
    if [ -x /usr/sbin/firebird ] && [ "$(id -u)" -eq 0 ]; then
      local lockdir=/tmp/orv-fbserver-lock
      mkdir -p "$lockdir" && chown firebird:firebird "$lockdir"
      runuser -u firebird -- env FIREBIRD_LOCK="$lockdir" /usr/sbin/firebird >/dev/null 2>&1 &
      fbserver_started=$!
      for _ in $(seq 1 100); do fbserver_listening && break; sleep 0.1; done
    fi
  fi
  if fbserver_listening; then
    export ORV_TEST_FB_SERVER=localhost/3050
  else
    echo "note: no Firebird server on localhost:3050; the TCP tests will be skipped" >&2
  fi
}

fbserver_stop() {
  if [ -n "$fbserver_started" ]; then
    kill "$fbserver_started" 2>/dev/null || true
    wait "$fbserver_started" 2>/dev/null || true
    fbserver_started=""
  fi
}

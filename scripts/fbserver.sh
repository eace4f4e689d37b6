# The Firebird settings of a test run, and the server the tests that use TCP
# reach. The run is in one server mode, ORV_TEST_FB_MODE (default
# SuperClassic, the mode the README advises; Firebird's own default is Super):
# the machine's firebird.conf with that mode, in a folder of the run's own
# that FIREBIRD names, so the tests' embedded engine reads it too. As root, a
# server of the run's own is started with it on a free port (its security
# database a copy of the machine's: the same SYSDBA password) and stopped
# afterwards; otherwise a server on localhost:3050 is used as it is, in its
# own mode. Exports ORV_TEST_FB_SERVER and ORV_TEST_FB_PASSWORD for the tests.

fbserver_started=""
fbserver_conf=""

fbserver_listening() {
  ss -ltn 2>/dev/null | grep -qE "[:.]$1\b"
}

# The folder of the installed server's files (firebird.msg, intl, plugins...).
fbserver_root() {
  local d
  for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /opt/firebird; do
    [ -f "$d/firebird.msg" ] && { echo "$d"; return 0; }
  done
  return 1
}

# A folder holding the installed files and firebird.conf in ORV_TEST_FB_MODE.
fbserver_settings() {
  local mode=${ORV_TEST_FB_MODE:-SuperClassic} root f
  root=$(fbserver_root) || return 0
  fbserver_conf=$(mktemp -d /tmp/orv-fbconf.XXXXXX)
  chmod 755 "$fbserver_conf"
  for f in "$root"/*; do
    case "$(basename "$f")" in
      firebird.conf) ;;
      # the engine finds no character set in a module reached through a link
      intl) mkdir "$fbserver_conf/intl" && cp -L "$f"/* "$fbserver_conf/intl/" ;;
      *) ln -s "$f" "$fbserver_conf/" ;;
    esac
  done
  { cat "$root/firebird.conf"; echo; echo "ServerMode = $mode"; } >"$fbserver_conf/firebird.conf"
  export FIREBIRD=$fbserver_conf
  echo "Firebird in ServerMode = $mode for the tests"
}

fbserver_start() {
  local pwfile=/etc/firebird/3.0/SYSDBA.password
  if [ -r "$pwfile" ]; then
    ORV_TEST_FB_PASSWORD=$(. "$pwfile"; echo "${ISC_PASSWORD:-}")
    export ORV_TEST_FB_PASSWORD
  fi
  fbserver_settings
  local port=3050
  if [ -n "$fbserver_conf" ] && [ -x /usr/sbin/firebird ] && [ "$(id -u)" -eq 0 ]; then
    local security=/var/lib/firebird/3.0/system/security3.fdb
    port=3051
    while fbserver_listening "$port"; do port=$((port + 1)); done
    mkdir -p "$fbserver_conf/lock"
    if [ -r "$security" ]; then
      cp "$security" "$fbserver_conf/security3.fdb"
      echo "SecurityDatabase = $fbserver_conf/security3.fdb" >>"$fbserver_conf/firebird.conf"
    fi
    echo "RemoteServicePort = $port" >>"$fbserver_conf/firebird.conf"
    chown -R firebird:firebird "$fbserver_conf/lock" "$fbserver_conf"/security3.fdb 2>/dev/null || true
    runuser -u firebird -- env FIREBIRD="$fbserver_conf" FIREBIRD_LOCK="$fbserver_conf/lock" \
      /usr/sbin/firebird >/dev/null 2>&1 &
    fbserver_started=$!
    for _ in $(seq 1 100); do fbserver_listening "$port" && break; sleep 0.1; done
  fi
  if fbserver_listening "$port"; then
    export ORV_TEST_FB_SERVER=localhost/$port
  else
    echo "note: no Firebird server on localhost:$port; the TCP tests will be skipped" >&2
  fi
}

fbserver_stop() {
  if [ -n "$fbserver_started" ]; then
    kill "$fbserver_started" 2>/dev/null || true
    wait "$fbserver_started" 2>/dev/null || true
    fbserver_started=""
  fi
  if [ -n "$fbserver_conf" ]; then
    rm -rf "$fbserver_conf"
    fbserver_conf=""
  fi
}

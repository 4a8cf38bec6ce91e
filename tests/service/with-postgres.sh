#!/usr/bin/env bash
# with-postgres.sh [--tcp] COMMAND [ARGS...]
# Runs COMMAND with NUVOXA_TEST_PG_HOST set to the socket folder of a private
# PostgreSQL server (user postgres, which may create databases): a fresh cluster in a temporary folder, reachable only on a Unix
# socket in that owner-only folder. The server stops when COMMAND ends or
# when this script is killed in any way (a watchdog in a session of its own
# sees it go, as the service launcher's does).
# With --tcp it also listens on a free 127.0.0.1:PORT (nuvoxa-service
# free-ports, from NUVOXA_BIN_DIR) with a random password, and
# NUVOXA_TEST_PG_URL is postgresql://postgres:PASSWORD@127.0.0.1:PORT/postgres
# (what Kamailio's driver needs).
set -uo pipefail
tcp_port=""
if [ "${1:-}" = --tcp ]; then
  tcp_port=$("${NUVOXA_BIN_DIR:-.}/nuvoxa-service" free-ports 1) || exit 1
  shift
fi

bindir=$(pg_config --bindir 2>/dev/null)
[ -x "$bindir/initdb" ] || bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$bindir/initdb" ] || { echo "with-postgres: no PostgreSQL server (initdb) found" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/nuvoxa-pg.XXXXXX") || exit 1
chmod 700 "$dir"
# The server refuses to run as root; there it runs as the postgres user,
# which then owns the folder (root still reaches the socket).
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$dir"
  as_owner=(setpriv --reuid=postgres --regid=postgres --init-groups --)
fi

server=""
watchdog=""
cleanup() {
  trap - EXIT INT TERM HUP
  if [ -n "$server" ]; then
    kill -INT "$server" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server" 2>/dev/null
  fi
  [ -n "$watchdog" ] && kill -TERM "$watchdog" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
(umask 077 && printf '%s\n' "$password" >"$dir/password")
[ "$(id -u)" -eq 0 ] && chown postgres: "$dir/password"
"${as_owner[@]}" "$bindir/initdb" -D "$dir/data" --auth-local=trust --auth-host=scram-sha-256 \
  --pwfile="$dir/password" -U postgres --no-sync -E UTF8 --locale=C.UTF-8 \
  >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
listen=(-c listen_addresses=)
[ -n "$tcp_port" ] && listen=(-c listen_addresses=127.0.0.1 -p "$tcp_port")
"${as_owner[@]}" "$bindir/postgres" -D "$dir/data" -k "$dir" "${listen[@]}" -c fsync=off \
  -c unix_socket_permissions=0700 >"$dir/server.log" 2>&1 &
server=$!

# Should this script die by SIGKILL, the watchdog stops the server (fast
# shutdown first, then KILL) and removes the folder.
setsid bash -c '
  parent=$1 server=$2 dir=$3
  trap "exit 0" TERM
  running() {  # a zombie is gone too
    local stat
    stat=$(cat "/proc/$parent/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
  }
  while running; do sleep 1; done
  kill -INT "$server" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$server" 2>/dev/null
  rm -rf "$dir"
' watchdog "$$" "$server" "$dir" </dev/null >/dev/null 2>&1 &
watchdog=$!

for _ in $(seq 1 100); do
  "$bindir/pg_isready" -q -h "$dir" ${tcp_port:+-p "$tcp_port"} -U postgres && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
"$bindir/pg_isready" -q -h "$dir" ${tcp_port:+-p "$tcp_port"} -U postgres || { cat "$dir/server.log" >&2; exit 1; }

export NUVOXA_TEST_PG_HOST="$dir"
[ -n "$tcp_port" ] && export PGPORT=$tcp_port NUVOXA_TEST_PG_URL="postgresql://postgres:$password@127.0.0.1:$tcp_port/postgres"
"$@"
exit $?

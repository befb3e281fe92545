#!/bin/sh
# Runs the plant round trip against a real PostgreSQL server of Debian's
# postgresql package: a fresh cluster in a temporary folder, owned by a user
# that is not root, on 127.0.0.1 at a free port, with a password that only
# the PGPASSFILE holds. Exit 77 (skipped) when the package is not installed.
set -eu
test_program="$1"
shift

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
  echo "SKIPPED: Debian's postgresql package is not installed (scripts/common.sh lists it for the tests)"
  exit 77
fi

dir=$(mktemp -d /tmp/velmora-pg-XXXXXX)
as_owner=""
if [ "$(id -u)" -eq 0 ]; then
  # The server refuses to run as root.
  chown postgres "$dir"
  as_owner="runuser -u postgres --"
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

stop_server() {
  # A server a test left stopped would never stop.
  if [ -n "${VELMORA_PG_THAW:-}" ]; then sh -c "$VELMORA_PG_THAW" >/dev/null 2>&1 || true; fi
  $as_owner "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
}
cleanup() {
  stop_server
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM

password="velmora-$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
printf '%s\n' "$password" >"$dir/password"
chmod 644 "$dir/password"
$as_owner "$pg_bin/initdb" -D "$dir/data" -U velmora --auth=scram-sha-256 --pwfile="$dir/password" >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log"; exit 1; }
rm -f "$dir/password"

start="$as_owner $pg_bin/pg_ctl -D $dir/data -l $dir/server.log -w -o '-p $port -k $dir -c listen_addresses=127.0.0.1' start"
stop="$as_owner $pg_bin/pg_ctl -D $dir/data -m fast -w stop"
sh -c "$start" >/dev/null || { cat "$dir/server.log"; exit 1; }

umask 077
printf '127.0.0.1:%s:*:velmora:%s\n' "$port" "$password" >"$dir/pgpass"
export PGPASSFILE="$dir/pgpass"
export VELMORA_PG_SERVER="postgresql://velmora@127.0.0.1:$port/postgres?connect_timeout=2"
export VELMORA_PG_STOP="$stop >/dev/null"
export VELMORA_PG_START="$start >/dev/null"
# Every process of the server stopped and let go again (SIGSTOP, SIGCONT):
# a server that hangs instead of failing.
each_server_process="p=\$(head -n 1 $dir/data/postmaster.pid); echo \$p \$(ps -o pid= --ppid \$p)"
export VELMORA_PG_FREEZE="kill -STOP \$($each_server_process)"
export VELMORA_PG_THAW="kill -CONT \$($each_server_process)"
"$test_program" "$@"

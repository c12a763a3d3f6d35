#!/usr/bin/env bash
# A private PostgreSQL server for the tests.
#
#   start-postgres.sh start   starts a fresh server and prints `export ZR_TEST_PG=...` on stdout
#                             (eval it); everything else goes to stderr. A second server beside
#                             it keeps the default session and lock settings (max_connections
#                             100, max_locks_per_transaction 64), for the tests of what a default
#                             server holds: `export ZR_TEST_PG_DEFAULT=...`.
#   start-postgres.sh stop    stops both servers and removes their files.
#
# The server lives in a temp folder named after the user and the build folder (ZR_BUILD_DIR, else
# build/), so runs from different build folders do not meet and `stop` finds it again. It listens
# only on 127.0.0.1 at a free port with its socket in that folder, trusts local users and keeps no
# data worth syncing. PostgreSQL refuses to run as root, so under root the server runs as the
# `postgres` user.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZR_BUILD_DIR:-$root/build}
key=$(printf '%s' "$build" | cksum | cut -d' ' -f1)
state=${TMPDIR:-/tmp}/zr-pg-$(id -u)-$key
database=zrtest
superuser=postgres

log() { echo "start-postgres: $*" >&2; }

pg_bin() {
  local dir
  dir=$(find /usr/lib/postgresql -mindepth 2 -maxdepth 2 -name bin -type d 2>/dev/null |
    sort -V | tail -n 1)
  if [ -z "$dir" ] || [ ! -x "$dir/initdb" ] || [ ! -x "$dir/pg_ctl" ]; then
    log "no PostgreSQL server programs under /usr/lib/postgresql/*/bin"
    return 1
  fi
  echo "$dir"
}

# Runs a server program as the server's owner: root hands it to `postgres`, anyone else runs it.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop_server() {
  [ -d "$state" ] || return 0
  local data bin
  for data in "$state/data" "$state/default"; do
    if [ -f "$data/postmaster.pid" ]; then
      bin=$(pg_bin) || return 1
      as_owner "$bin/pg_ctl" stop -D "$data" -m fast -w -t 60 >&2 ||
        log "pg_ctl stop of $data failed; removing the folder anyway"
    fi
  done
  rm -rf "$state"
}

free_port_candidate() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    # A refused connection means nobody listens there.
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
}

start_server() {
  local bin port default_port p
  bin=$(pg_bin)
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    log "running as root but there is no 'postgres' user to run the server"
    return 1
  fi
  # A server left by an interrupted run is stopped first.
  stop_server

  mkdir -p "$state"
  chmod 755 "$state"
  mkdir -p "$state/data" "$state/sock"
  chmod 700 "$state/data"
  if [ "$(id -u)" -eq 0 ]; then chown -R postgres: "$state"; fi
  if ! as_owner test -w "$state/data"; then
    log "the server's user cannot write to $state (set TMPDIR to a folder it can reach)"
    rm -rf "$state"
    return 1
  fi

  if ! as_owner "$bin/initdb" -D "$state/data" -A trust -E UTF8 --no-locale -U "$superuser" \
    --no-sync >"$state/initdb.log" 2>&1; then
    cat "$state/initdb.log" >&2
    log "initdb failed"
    rm -rf "$state"
    return 1
  fi

  # The second server starts from a copy of the first one's fresh files: no second initdb.
  if ! as_owner cp -a "$state/data" "$state/default"; then
    log "copying the data folder failed"
    stop_server
    return 1
  fi
  local settings="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  port=$(run_server "$bin" "$state/data" "$settings -c max_connections=200") &&
    default_port=$(run_server "$bin" "$state/default" \
      "$settings -c max_connections=100 -c max_locks_per_transaction=64") || {
    log "giving up"
    stop_server
    return 1
  }
  echo "$port" >"$state/port"
  for p in "$port" "$default_port"; do
    if ! as_owner "$bin/createdb" -h "$state/sock" -p "$p" -U "$superuser" "$database" >&2; then
      log "createdb failed"
      stop_server
      return 1
    fi
  done

  log "servers in $state on 127.0.0.1:$port and (default settings) :$default_port, database $database"
  printf 'export ZR_TEST_PG=%q\n' \
    "ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=$port;DATABASE=$database;UID=$superuser"
  printf 'export ZR_TEST_PG_DEFAULT=%q\n' \
    "ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=$default_port;DATABASE=$database;UID=$superuser"
}

# Starts the server of a data folder at a free port with the given settings; prints the port.
run_server() {
  local bin=$1 data=$2 settings=$3 port attempt
  for attempt in 1 2 3 4 5; do
    port=$(free_port_candidate)
    if as_owner "$bin/pg_ctl" start -D "$data" -l "$data.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k '$state/sock' $settings" >&2; then
      echo "$port"
      return 0
    fi
    # Another process may have taken the port between the probe and the bind: try another.
    log "server did not start on port $port (attempt $attempt)"
    tail -n 5 "$data.log" >&2 2>/dev/null || true
  done
  return 1
}

case "${1:-}" in
  start) start_server ;;
  stop) stop_server ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac

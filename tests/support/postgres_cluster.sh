#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the game server's tests and benchmarks:
# its own temporary folder, reachable only through a Unix socket there (no
# TCP port to collide with anything else on the machine).
#
#   tests/support/postgres_cluster.sh start STATE_FILE [--durable]
#   tests/support/postgres_cluster.sh stop STATE_FILE
#
# start writes the folder into STATE_FILE; connect with
# postgresql://postgres@/DATABASE?host=FOLDER. Without --durable the cluster
# skips its disk flushes (tests: a crash of the machine loses only test
# data); --durable flushes like a production one (benchmarks).
# PostgreSQL refuses to run as root: started by root, the cluster runs as the
# "postgres" system user the packages create (else as "nobody").
set -euo pipefail

action="${1:?start or stop}"
state="${2:?state file}"
bindir="$(pg_config --bindir)"

as_owner() {  # user command...
  local user="$1"
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$user" -- "$@"
  else
    "$@"
  fi
}

owner_of() {
  if [ "$(id -u)" -ne 0 ]; then
    id -un
  elif id postgres >/dev/null 2>&1; then
    echo postgres
  else
    echo nobody
  fi
}

case "$action" in
  start)
    "$0" stop "$state"  # a cluster a stopped run left behind
    durability=(-c fsync=off -c full_page_writes=off)
    [ "${3:-}" = "--durable" ] && durability=()
    user="$(owner_of)"
    dir="$(mktemp -d /tmp/vesk-pg.XXXXXX)"
    chown "$user" "$dir"
    as_owner "$user" "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale C \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log"; exit 1; }
    # Several test programs run at once, each server with a pool of
    # connections; two instances in one test.
    as_owner "$user" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c max_connections=400 ${durability[*]}" \
      start >/dev/null || { cat "$dir/server.log"; exit 1; }
    echo "$dir" >"$state"
    echo "postgres cluster: postgresql://postgres@/postgres?host=$dir"
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir="$(cat "$state")"
    if [ -d "$dir/data" ]; then
      as_owner "$(stat -c %U "$dir")" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true
    fi
    rm -rf "$dir" "$state"
    ;;
  *)
    echo "usage: $0 start|stop STATE_FILE [--durable]" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Requests per second and 99th-percentile latency of /obs-state.json with
# several browser sources polling at once (wrk, one connection per source),
# beside a bare cpp-httplib handler returning the same constant body.
#
#   bench/bench_obs_state.sh [sources=8] [seconds=5]
#
# Needs the Linux build (tools/build.sh) for build/linux/bench/bench_obs_server.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
server="$root/build/linux/bench/bench_obs_server"
sources="${1:-8}"
seconds="${2:-5}"
[ -x "$server" ] || { echo "missing $server: run tools/build.sh first" >&2; exit 1; }

measure() {  # mode
  local fifo out pid port
  fifo="$(mktemp -u)"; mkfifo "$fifo"
  out="$(mktemp)"
  "$server" "$1" <"$fifo" >"$out" &
  pid=$!
  exec 7>"$fifo"
  for _ in $(seq 50); do grep -q listening "$out" && break; sleep 0.1; done
  port="$(awk '/listening/ {print $2}' "$out")"
  local report
  report="$(wrk -t "$(( sources < 4 ? sources : 4 ))" -c "$sources" -d "${seconds}s" --latency \
    "http://127.0.0.1:$port/obs-state.json")"
  exec 7>&-
  wait "$pid" || true
  rm -f "$fifo" "$out"
  local rps p99 errors
  rps="$(awk '/Requests\/sec/ {print $2}' <<<"$report")"
  p99="$(awk '$1 == "99%" {print $2}' <<<"$report")"
  errors="$(grep -E 'Socket errors|Non-2xx' <<<"$report" | tr -s ' ' | paste -sd ';' - || true)"
  printf '%-14s %12s req/s   p99 %8s   %s\n' "$1" "$rps" "$p99" "${errors:-no errors}"
}

echo "/obs-state.json, $sources concurrent pollers, ${seconds}s each ($(nproc) cores)"
measure obs
measure const-single
measure const-default

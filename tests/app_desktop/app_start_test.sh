#!/usr/bin/env bash
# Starts the real program in a fresh user folder (as ./run does, from the
# folder of its executable) and checks that it comes up: the overlay shown and
# the hub hidden, the start-up line in client.log, the browser-source server
# answering "{}" on the chosen port, and the program still running.
set -uo pipefail
app="$1"
home="$(mktemp -d /tmp/vesk-app-test.XXXXXX)"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
export VESK_OBS_PORT="$(python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])')"
log="$XDG_DATA_HOME/com.vesklumolumo.pet/client.log"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$(dirname "$app")" && exec "$app") >"$home/app.out" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$home"' EXIT

# Up: the start-up line written, both windows there and the overlay shown, the
# browser-source server answering. A busy machine may take a minute or more.
deadline=$((SECONDS + 180))
until grep -q 'STARTUP' "$log" 2>/dev/null &&
  [ -n "$(xdotool search --name '^Vesk Lumo Lumo · Hub$' 2>/dev/null)" ] &&
  [ -n "$(xdotool search --onlyvisible --name '^Vesk Lumo Lumo$' 2>/dev/null)" ] &&
  curl -s -m 5 -o /dev/null "http://127.0.0.1:$VESK_OBS_PORT/obs-state.json"; do
  [ "$SECONDS" -lt "$deadline" ] && kill -0 $pid 2>/dev/null || break
  sleep 0.2
done

first="$(head -1 "$log" 2>/dev/null)"
[[ "$first" =~ ^\[[0-9]+\]\ \[[^]]*\]\ STARTUP\ v=0\.1\.21\ dock=bottom\ offset=0\ mon=primary\ ghost=false\ sleep=false\ walk=false\ hide_guests=false$ ]] ||
  fail "first log line: '$first'"
[ -n "$(xdotool search --onlyvisible --name '^Vesk Lumo Lumo$' 2>/dev/null)" ] || fail "overlay not shown"
[ -n "$(xdotool search --name '^Vesk Lumo Lumo · Hub$' 2>/dev/null)" ] || fail "no hub window"
[ -z "$(xdotool search --onlyvisible --name '^Vesk Lumo Lumo · Hub$' 2>/dev/null)" ] || fail "hub shown at start"
state="$(curl -s -m 5 "http://127.0.0.1:$VESK_OBS_PORT/obs-state.json")"
[ "$state" = "{}" ] || fail "obs-state.json answered '$state'"
kill -0 $pid 2>/dev/null || fail "program ended: $(cat "$home/app.out")"

if [ "$failures" = 0 ]; then echo "app start: ok"; else cat "$home/app.out"; fi
exit $((failures > 0))

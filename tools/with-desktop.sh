#!/usr/bin/env bash
# Runs a command inside a private desktop session: an Xvfb screen, the openbox
# window manager, the xcompmgr compositor, a D-Bus session bus and an unlocked
# gnome-keyring (the Secret Service). Everything started here ends with it.
#
#   tools/with-desktop.sh [--no-wm] [--no-compositor] COMMAND...
set -euo pipefail
wm=1
compositor=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-wm) wm=0; shift ;;
    --no-compositor) compositor=0; shift ;;
    *) break ;;
  esac
done

session_dir="$(mktemp -d /tmp/vesk-desktop.XXXXXX)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$session_dir"
}
trap cleanup EXIT

# Xvfb picks a free display and reports it on the given descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$session_dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 display_number <&"$display_fd"
exec {display_fd}>&-
export DISPLAY=":$display_number"
export XDG_RUNTIME_DIR="$session_dir"
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$session_dir/config}"
export XDG_DATA_HOME="${XDG_DATA_HOME:-$session_dir/data}"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

if [ "$wm" = 1 ]; then
  openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
  pids+=($!)
fi
if [ "$compositor" = 1 ]; then
  xcompmgr >"$session_dir/xcompmgr.log" 2>&1 &
  pids+=($!)
fi

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
# The Secret Service: a keyring daemon whose login keyring is created and
# unlocked with a throwaway password.
eval "$(printf 'vesk-desktop' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
export GNOME_KEYRING_CONTROL
keyring_pid="$(pgrep -n -f 'gnome-keyring-daemon --unlock' || true)"
[ -n "$keyring_pid" ] && pids+=("$keyring_pid")

# Give the window manager a moment to take the screen.
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 && break
  [ "$wm" = 0 ] && break
  sleep 0.1
done

"$@"

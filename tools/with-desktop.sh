#!/usr/bin/env bash
# Runs a command inside a private desktop session: an Xvfb screen, a window
# manager (openbox unless told otherwise), a compositing manager (xcompmgr,
# picom or the window manager's own), a D-Bus session bus and an unlocked
# gnome-keyring (the Secret Service). Everything started here ends with it.
#
#   tools/with-desktop.sh [--wm NAME] [--panel NAME] [--no-wm]
#                         [--compositor NAME | --no-compositor]
#                         [--monitors SPEC | --outputs SPEC] COMMAND...
#
#   --wm        openbox (default), xfwm4, fluxbox, icewm, marco, mutter, kwin (kwin_x11),
#               the tiling window managers i3, bspwm and herbstluftwm (each with
#               the floating rules its example configuration brings), or none;
#               or weston: a Wayland session (weston's headless backend) in which
#               X programs run through XWayland (DISPLAY), with one monitor
#   --panel     none (default), xfce4-panel, i3bar (with i3), toolbar (fluxbox's
#               own) or taskbar (icewm's own); each sits along the bottom of the
#               first monitor
#   --no-wm     the same as --wm none
#   --compositor
#               xcompmgr (default) or picom, beside a window manager that does
#               not composite by itself
#   --no-compositor
#               no compositing manager: neither xcompmgr nor the window
#               manager's own (mutter always composites and refuses this)
#   --monitors  WxH+X+Y,WxH+X+Y,... : RandR 1.5 monitors on one Xvfb screen
#               that spans them all, the first one primary (the default is one
#               1920x1080 monitor). Window managers and toolkits read them as
#               the monitors (directly, or through the server's Xinerama);
#               toolkits that count only monitors with an output of their own
#               (GDK, and so xfwm4) see the first one alone.
#   --outputs   the same monitors, each on an output of its own (at most 16),
#               as a machine with a cable per monitor has them: an X server
#               with the dummy video driver (Xorg) instead of Xvfb, so that
#               every toolkit and window manager sees them all. Monitor i is
#               named VESK-i either way.
#
# The session's facts go to the command in VESK_DESKTOP_WM, VESK_DESKTOP_PANEL,
# VESK_DESKTOP_COMPOSITOR (the compositor's name, or "none"),
# VESK_DESKTOP_WM_PID (the window manager's process; empty without one) and
# VESK_DESKTOP_BORDER_COLOR (#rrggbb of the borders the window manager draws
# on the windows themselves, where the session chose it; else empty).
set -euo pipefail
wm=openbox
panel=none
compositor=1
standalone_compositor=xcompmgr
monitors=""
with_outputs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm="$2"; shift 2 ;;
    --panel) panel="$2"; shift 2 ;;
    --no-wm) wm=none; shift ;;
    --compositor) standalone_compositor="$2"; shift 2 ;;
    --no-compositor) compositor=0; shift ;;
    --monitors) monitors="$2"; with_outputs=0; shift 2 ;;
    --outputs) monitors="$2"; with_outputs=1; shift 2 ;;
    *) break ;;
  esac
done
case "$wm" in
  openbox|xfwm4|fluxbox|icewm|i3|bspwm|herbstluftwm|kwin|marco|mutter|weston|none) ;;
  *) echo "with-desktop: unknown window manager '$wm'" >&2; exit 2 ;;
esac
case "$standalone_compositor" in
  xcompmgr|picom) ;;
  *) echo "with-desktop: unknown compositing manager '$standalone_compositor'" >&2; exit 2 ;;
esac
case "$panel" in
  none) ;;
  xfce4-panel) ;;
  i3bar) [ "$wm" = i3 ] || { echo "with-desktop: i3bar needs --wm i3" >&2; exit 2; } ;;
  toolbar) [ "$wm" = fluxbox ] || { echo "with-desktop: the toolbar is fluxbox's" >&2; exit 2; } ;;
  taskbar) [ "$wm" = icewm ] || { echo "with-desktop: the taskbar is icewm's" >&2; exit 2; } ;;
  *) echo "with-desktop: unknown panel '$panel'" >&2; exit 2 ;;
esac
if [ "$wm" = weston ] && [ "$with_outputs" = 1 ]; then
  echo "with-desktop: weston brings its own X server" >&2
  exit 2
fi
if [ "$wm" = mutter ] && [ "$compositor" = 0 ]; then
  echo "with-desktop: mutter always composites" >&2
  exit 2
fi

session_dir="$(mktemp -d /tmp/vesk-desktop.XXXXXX)"
pids=()
cleanup() {
  # A command may have stopped the window manager (SIGSTOP); it ends all the same.
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null || true; done
  rm -rf "$session_dir"
}
trap cleanup EXIT

# The screen spans every monitor asked for.
screen_size=1920x1080
if [ -n "$monitors" ]; then
  screen_size="$(printf '%s\n' "$monitors" | tr ',' '\n' | awk -F'[x+]' '
    { if ($1 + $3 > w) w = $1 + $3; if ($2 + $4 > h) h = $2 + $4 }
    END { printf "%dx%d", w, h }')"
fi

export XDG_RUNTIME_DIR="$session_dir"
if [ "$wm" = weston ]; then
  # A Wayland compositor with its own X server for X programs (XWayland, which
  # weston starts when the first X program connects) and its window manager.
  weston --backend=headless-backend.so --xwayland --socket=wayland-vesk --idle-time=0 \
    --width="${screen_size%x*}" --height="${screen_size#*x}" >"$session_dir/weston.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    display_number="$(sed -n 's/.*xserver listening on display :\([0-9]*\).*/\1/p' "$session_dir/weston.log")"
    [ -n "$display_number" ] && break
    sleep 0.1
  done
  [ -n "$display_number" ] || { echo "with-desktop: weston started no X server" >&2; exit 1; }
  export WAYLAND_DISPLAY=wayland-vesk
  monitors=""
elif [ "$with_outputs" = 1 ]; then
  # Xorg with the dummy video driver, which has an output for each monitor,
  # each switched on from the start in a mode of its size (60 Hz) at its
  # place, so that the screen has its whole size from the first client on;
  # no input devices (XTEST drives the pointer and keyboard). It picks a free
  # display and reports it on the given descriptor.
  mkdir -p "$session_dir/xorg.conf.d"
  {
    echo 'Section "ServerFlags"'
    echo '  Option "AutoAddDevices" "false"'
    echo '  Option "AutoAddGPU" "false"'
    echo '  Option "DontVTSwitch" "true"'
    echo 'EndSection'
    echo 'Section "Device"'
    echo '  Identifier "dummy"'
    echo '  Driver "dummy"'
    echo "  VideoRam $((${screen_size%x*} * ${screen_size#*x} * 4 / 1024 + 16384))"
    index=0
    for _ in ${monitors//,/ }; do
      echo "  Option \"Monitor-DUMMY$index\" \"monitor-$index\""
      index=$((index + 1))
    done
    echo 'EndSection'
    index=0
    for spec in ${monitors//,/ }; do
      size="${spec%%+*}"
      width="${size%x*}"
      height="${size#*x}"
      offset="${spec#*+}"
      htotal=$((width + 160))
      vtotal=$((height + 40))
      clock="$(awk -v h="$htotal" -v v="$vtotal" 'BEGIN { printf "%.2f", h * v * 60 / 1000000 }')"
      echo 'Section "Monitor"'
      echo "  Identifier \"monitor-$index\""
      echo '  HorizSync 1.0 - 1000.0'
      echo '  VertRefresh 1.0 - 200.0'
      echo "  Modeline \"vesk-$index\" $clock $width $((width + 40)) $((width + 80)) $htotal $height $((height + 10)) $((height + 20)) $vtotal"
      echo "  Option \"PreferredMode\" \"vesk-$index\""
      echo "  Option \"Position\" \"${offset%+*} ${offset#*+}\""
      echo '  Option "Enable" "true"'
      [ "$index" = 0 ] && echo '  Option "Primary" "true"'
      echo 'EndSection'
      index=$((index + 1))
    done
    echo 'Section "Screen"'
    echo '  Identifier "screen"'
    echo '  Device "dummy"'
    echo '  Monitor "monitor-0"'
    echo '  DefaultDepth 24'
    echo '  SubSection "Display"'
    echo '    Depth 24'
    echo "    Virtual ${screen_size%x*} ${screen_size#*x}"
    echo '  EndSubSection'
    echo 'EndSection'
  } >"$session_dir/xorg.conf"
  exec {display_fd}<> <(:)
  Xorg -config "$session_dir/xorg.conf" -configdir "$session_dir/xorg.conf.d" \
    -logfile "$session_dir/xorg.log" -noreset -nolisten tcp -novtswitch -sharevts \
    -displayfd "$display_fd" >"$session_dir/xorg.out" 2>&1 &
  pids+=($!)
  read -r -t 20 display_number <&"$display_fd"
  exec {display_fd}>&-
else
  # Xvfb picks a free display and reports it on the given descriptor.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "${screen_size}x24" -noreset -nolisten tcp \
    >"$session_dir/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 display_number <&"$display_fd"
  exec {display_fd}>&-
fi
export DISPLAY=":$display_number"
export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$session_dir/config}"
export XDG_DATA_HOME="${XDG_DATA_HOME:-$session_dir/data}"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

if [ -n "$monitors" ] && [ "$with_outputs" = 1 ]; then
  # The driver counts an output as connected from its first mode on, and
  # clients that read the outputs without probing (GDK) learn that from the
  # next probe. Each output's RandR monitor is named as below.
  xrandr >/dev/null
  index=0
  for _ in ${monitors//,/ }; do
    primary=""
    [ "$index" = 0 ] && primary="*"
    xrandr --setmonitor "${primary}VESK-$index" auto "DUMMY$index"
    index=$((index + 1))
  done
elif [ -n "$monitors" ]; then
  # Xvfb has one output; RandR 1.5 monitors split its screen. The first one
  # carries the output and so replaces the output's own monitor.
  index=0
  for spec in ${monitors//,/ }; do
    size="${spec%%+*}"
    width="${size%x*}"
    height="${size#*x}"
    offset="${spec#*+}"
    output=none
    [ "$index" = 0 ] && output=screen
    xrandr --setmonitor "VESK-$index" "$width/$((width / 4))x$height/$((height / 4))+${offset%+*}+${offset#*+}" "$output"
    index=$((index + 1))
  done
  xrandr --output screen --primary 2>/dev/null || true
fi

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
# The Secret Service: a keyring daemon whose login keyring is created and
# unlocked with a throwaway password.
eval "$(printf 'vesk-desktop' | gnome-keyring-daemon --unlock --components=secrets --daemonize 2>/dev/null)"
export GNOME_KEYRING_CONTROL
# The daemon forks away from us; it is ours when it runs in this session's
# runtime folder (sessions side by side each start one).
for keyring_pid in $(pgrep -f 'gnome-keyring-daemon --unlock' || true); do
  if tr '\0' '\n' <"/proc/$keyring_pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$session_dir"; then
    pids+=("$keyring_pid")
  fi
done

# Window managers that composite by themselves; xcompmgr or picom joins the
# others.
compositor_name=none
start_compositor=0
if [ "$compositor" = 1 ]; then
  case "$wm" in
    xfwm4|marco|mutter|kwin|weston) compositor_name=$wm ;;
    *) compositor_name=$standalone_compositor; start_compositor=1 ;;
  esac
fi

wm_log="$session_dir/$wm.log"
border_color=""
case "$wm" in
  openbox)
    openbox --sm-disable >"$wm_log" 2>&1 &
    pids+=($!) ;;
  xfwm4)
    mode=on
    [ "$compositor" = 1 ] || mode=off
    xfwm4 --compositor="$mode" --sm-client-disable >"$wm_log" 2>&1 &
    pids+=($!) ;;
  fluxbox)
    mkdir -p "$session_dir/fluxbox"
    visible=false
    [ "$panel" = toolbar ] && visible=true
    # No wallpaper (its helper pops up a message without an image viewer).
    echo "background: none" >"$session_dir/fluxbox/overlay"
    cat >"$session_dir/fluxbox/init" <<EOF
session.styleOverlay: $session_dir/fluxbox/overlay
session.screen0.toolbar.visible: $visible
session.screen0.toolbar.placement: BottomCenter
session.screen0.toolbar.widthPercent: 100
session.screen0.toolbar.onhead: 1
session.screen0.toolbar.autoHide: false
session.screen0.toolbar.maxOver: false
session.screen0.slit.maxOver: false
EOF
    fluxbox -rc "$session_dir/fluxbox/init" >"$wm_log" 2>&1 &
    pids+=($!) ;;
  icewm)
    # icewm alone (icewm-session would add its background and tray helpers);
    # its taskbar only when asked for, on the first monitor.
    mkdir -p "$session_dir/icewm"
    taskbar=0
    [ "$panel" = taskbar ] && taskbar=1
    cat >"$session_dir/icewm/preferences" <<EOF
ShowTaskBar=$taskbar
TaskBarAtTop=0
TaskBarAutoHide=0
XineramaPrimaryScreen=0
EOF
    ICEWM_PRIVCFG="$session_dir/icewm" icewm >"$wm_log" 2>&1 &
    pids+=($!) ;;
  i3)
    {
      echo "# i3 config file (v4)"
      echo "font pango:monospace 8"
      if [ "$panel" = i3bar ]; then
        echo "bar {"
        echo "  position bottom"
        echo "  status_command while :; do echo vesk; sleep 60; done"
        echo "}"
      fi
    } >"$session_dir/i3.config"
    i3 -c "$session_dir/i3.config" >"$wm_log" 2>&1 &
    pids+=($!) ;;
  bspwm)
    # bspwm's own rules float fixed-size and transient windows. It takes
    # RandR's outputs for its monitors, and Xvfb has one output: the monitors
    # asked for are given to it (on outputs of their own it has them, and
    # they are only renamed). Its borders, drawn on the windows themselves,
    # have a colour of their own here, so that one can be told on the screen.
    border_color="#ff00ff"
    mkdir -p "$session_dir/bspwm"
    {
      echo "#!/bin/sh"
      echo "bspc config border_width 2"
      echo "bspc config window_gap 12"
      for state in normal active focused; do
        echo "bspc config ${state}_border_color '$border_color'"
      done
      if [ -n "$monitors" ] && [ "$with_outputs" = 1 ]; then
        index=0
        for _ in ${monitors//,/ }; do
          echo "bspc monitor DUMMY$index --rename VESK-$index"
          index=$((index + 1))
        done
      elif [ -n "$monitors" ]; then
        echo 'outputs="$(bspc query -M)"'
        index=0
        for spec in ${monitors//,/ }; do
          echo "bspc wm --add-monitor VESK-$index $spec"
          index=$((index + 1))
        done
        echo 'for output in $outputs; do bspc monitor "$output" --remove; done'
      fi
    } >"$session_dir/bspwm/bspwmrc"
    chmod +x "$session_dir/bspwm/bspwmrc"
    bspwm -c "$session_dir/bspwm/bspwmrc" >"$wm_log" 2>&1 &
    pids+=($!) ;;
  herbstluftwm)
    # The rules of herbstluftwm's example autostart: dialogs and fixed-size
    # windows float; docks, desktops and notifications are not managed. Its
    # monitors are the ones asked for (it finds only Xvfb's first), each
    # showing a tag of its own.
    hlwm_monitors="${monitors//,/ }"
    hlwm_monitors="${hlwm_monitors:-${screen_size}+0+0}"
    hlwm_tags="$(seq -s ' ' 2 "$(wc -w <<<"$hlwm_monitors")")"
    cat >"$session_dir/herbstluftwm-autostart" <<EOF
#!/bin/sh
for tag in $hlwm_tags; do herbstclient add "\$tag"; done
herbstclient set_monitors $hlwm_monitors
herbstclient unrule -F
herbstclient rule focus=on
herbstclient rule floatplacement=smart
herbstclient rule windowtype~'_NET_WM_WINDOW_TYPE_(DIALOG|UTILITY|SPLASH)' floating=on
herbstclient rule windowtype='_NET_WM_WINDOW_TYPE_DIALOG' focus=on
herbstclient rule windowtype~'_NET_WM_WINDOW_TYPE_(NOTIFICATION|DOCK|DESKTOP)' manage=off
herbstclient rule fixedsize floating=on
herbstclient unlock
EOF
    chmod +x "$session_dir/herbstluftwm-autostart"
    herbstluftwm --autostart "$session_dir/herbstluftwm-autostart" >"$wm_log" 2>&1 &
    pids+=($!) ;;
  kwin)
    compose=O2
    [ "$compositor" = 1 ] || compose=N
    KWIN_COMPOSE="$compose" kwin_x11 --replace >"$wm_log" 2>&1 &
    pids+=($!) ;;
  marco)
    composite=--no-composite
    [ "$compositor" = 1 ] && composite=--composite
    marco --replace "$composite" --sm-disable >"$wm_log" 2>&1 &
    pids+=($!) ;;
  mutter)
    mutter --x11 --replace --sm-disable >"$wm_log" 2>&1 &
    pids+=($!) ;;
  none | weston) ;;
esac
wm_pid=""
case "$wm" in
  none | weston) ;;
  *) wm_pid="${pids[-1]}" ;;
esac
if [ "$start_compositor" = 1 ]; then
  case "$standalone_compositor" in
    xcompmgr) xcompmgr >"$session_dir/xcompmgr.log" 2>&1 & ;;
    # picom's defaults, not a configuration file of the user's
    picom)
      : >"$session_dir/picom.conf"
      picom --config "$session_dir/picom.conf" >"$session_dir/picom.log" 2>&1 & ;;
  esac
  pids+=($!)
fi

# Give the window manager a moment to take the screen.
for _ in $(seq 100); do
  [ "$wm" = none ] || [ "$wm" = weston ] && break
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
# bspwm and herbstluftwm take their monitors from their start-up scripts.
monitor_count="$(wc -w <<<"${monitors//,/ }")"
for _ in $(seq 100); do
  case "$wm" in
    bspwm) [ -z "$monitors" ] || [ "$(bspc query -M --names 2>/dev/null | grep -c '^VESK-')" = "$monitor_count" ] && break ;;
    herbstluftwm) [ "$(herbstclient list_monitors 2>/dev/null | wc -l)" = "$((monitor_count > 0 ? monitor_count : 1))" ] && break ;;
    *) break ;;
  esac
  sleep 0.1
done
if [ "$panel" = xfce4-panel ]; then
  mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="output-name" type="string" value="Primary"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator"/>
  </property>
</channel>
EOF
  xfce4-panel --disable-wm-check >"$session_dir/xfce4-panel.log" 2>&1 &
  pids+=($!)
fi
# A panel is there once it reserves its strip.
if [ "$panel" != none ]; then
  for _ in $(seq 150); do
    xprop -root _NET_CLIENT_LIST >/dev/null 2>&1 || true
    if xwininfo -root -tree 2>/dev/null | grep -qiE 'xfce4-panel|i3bar|fluxbox|icewm'; then
      break
    fi
    sleep 0.1
  done
fi

export VESK_DESKTOP_WM="$wm" VESK_DESKTOP_PANEL="$panel" VESK_DESKTOP_COMPOSITOR="$compositor_name"
export VESK_DESKTOP_WM_PID="$wm_pid" VESK_DESKTOP_BORDER_COLOR="$border_color"
"$@"

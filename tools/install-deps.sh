#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on Debian 12.
# Idempotent: Debian packages are installed only when one is missing (with a
# single `apt-get update` first), npm packages from the committed lock file
# only when the lock file changed since the last install.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  # build
  cmake g++ pkg-config ninja-build clang-format
  # native libraries
  nlohmann-json3-dev libcpp-httplib-dev libboost1.81-dev libssl-dev libcurl4-openssl-dev libsodium-dev
  libbrotli-dev libsqlite3-dev libpq-dev libicu-dev libsecret-1-dev libxrandr-dev libx11-dev libxext-dev libxdamage-dev libxrender-dev
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  # what the pages draw with: colour emoji (✨ ⏳ 🧳 …) and German hyphenation
  fonts-noto-color-emoji hyphen-de
  # native tests; PostgreSQL for the game server's tests and bench (they start their own cluster)
  googletest libgtest-dev libgmock-dev postgresql-15
  # desktop tests: X server, window manager, compositor, input, keyring
  xvfb xauth xdotool wmctrl imagemagick x11-utils x11-xserver-utils openbox xcompmgr
  dbus-daemon dbus-x11 libglib2.0-bin gnome-keyring libsecret-tools
  # the desktop matrix: the other window managers and panels (marco reads MATE's mouse settings),
  # the tilers and a compositing manager of their own
  xfwm4 xfce4-panel fluxbox i3-wm marco mate-settings-daemon-common mutter kwin-x11
  bspwm herbstluftwm picom icewm
  # its monitors each on an output of their own: an X server with the dummy video driver
  xserver-xorg-core xserver-xorg-video-dummy
  # a Wayland session with an X server for X programs
  weston xwayland
  # pages, assets, updater tests, benchmarks; sqlite3 writes page tests' fixtures into the game server's database
  chromium librsvg2-bin minisign openssl wrk sqlite3
  # the game server's systemd unit is checked with systemd-analyze verify
  systemd
  # Windows cross build and its test runner
  g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64 wine wine64
  # the Windows updater: signature check and zip inflate
  libgcrypt-mingw-w64-dev libz-mingw-w64-dev
)

# One query for all of them: a program started for each package takes
# seconds in all on a busy machine.
declare -A installed=()
while read -r name want ok state; do
  if [ "$want $ok $state" = "install ok installed" ]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${debian_packages[@]}" 2>/dev/null || true)
missing=()
for p in "${debian_packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages of the pages and browser tests, from the lock file.
stamp="$root/node_modules/.lock-stamp"
if [ -f "$root/package-lock.json" ]; then
  want="$(sha256sum "$root/package-lock.json" | cut -d" " -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    (cd "$root" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" >"$stamp"
  fi
fi

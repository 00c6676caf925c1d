#!/usr/bin/env bash
# Runs a command with other fonts beside the machine's own, without installing
# anything: Noto (the default sans of most desktop installs) and Hack, unpacked
# from Debian's packages into a private folder, and a fontconfig file that adds
# that folder and the packages' own settings to the machine's configuration.
# Chromium and WebKitGTK both read the file FONTCONFIG_FILE names, so the page
# tests and the journeys draw with these fonts as they would on such a desktop.
#
#   tools/with-other-fonts.sh npx vitest run --config tests/pages/vitest.browser.config.ts
#   tools/with-other-fonts.sh tools/with-desktop.sh python3 tests/e2e/visit_journey.py APP SERVER
#
# The folder is build/other-fonts (VESK_OTHER_FONTS names another); the packages
# are fetched there once with apt-get download. The command runs only once
# fontconfig names Noto Sans as the default sans and Hack as the default
# monospace under the new file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="${VESK_OTHER_FONTS:-$root/build/other-fonts}"
packages=(fonts-noto-core fonts-hack)
wanted_sans="Noto Sans"
wanted_mono="Hack"

if [ $# -eq 0 ]; then
  echo "usage: tools/with-other-fonts.sh COMMAND..." >&2
  exit 2
fi

unpacked="$folder/unpacked"
if [ ! -e "$unpacked/.complete" ]; then
  rm -rf "$folder/debs" "$unpacked"
  mkdir -p "$folder/debs" "$unpacked"
  (cd "$folder/debs" && apt-get download "${packages[@]}")
  for deb in "$folder"/debs/*.deb; do
    dpkg -x "$deb" "$unpacked"
  done
  touch "$unpacked/.complete"
fi

# The packages link their settings into /etc/fonts/conf.d; here the links point
# into the unpacked tree. They come before the machine's own, as their numbers do.
includes=""
for link in "$unpacked"/etc/fonts/conf.d/*.conf; do
  [ -e "$link" ] || [ -L "$link" ] || continue
  target="$(readlink "$link")"
  case "$target" in
    /*) target="$unpacked$target" ;;
    *) target="$(dirname "$link")/$target" ;;
  esac
  includes+="  <include ignore_missing=\"yes\">$target</include>"$'\n'
done

mkdir -p "$folder/cache"
config="$folder/fonts.conf"
cat >"$config" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <cachedir>$folder/cache</cachedir>
  <dir>$unpacked/usr/share/fonts</dir>
$includes  <!-- Hack's own settings only call it a monospace font; the machine's list names others first. -->
  <alias binding="strong">
    <family>monospace</family>
    <prefer><family>$wanted_mono</family></prefer>
  </alias>
  <include>/etc/fonts/fonts.conf</include>
</fontconfig>
EOF
export FONTCONFIG_FILE="$config"

sans="$(fc-match -f '%{family[0]}' sans-serif)"
mono="$(fc-match -f '%{family[0]}' monospace)"
if [ "$sans" != "$wanted_sans" ] || [ "$mono" != "$wanted_mono" ]; then
  echo "with-other-fonts: the defaults are '$sans' and '$mono', not '$wanted_sans' and '$wanted_mono' (see $config)" >&2
  exit 1
fi
echo "with-other-fonts: sans-serif is $sans, monospace is $mono" >&2
exec "$@"

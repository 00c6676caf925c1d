#!/usr/bin/env bash
# Builds the app and writes a screenshot of every hub tab, taken from the real
# app in a private desktop, to docs/screenshots (or the folder given).
#
#   tools/hub-screenshots.sh [FOLDER]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/tools/build.sh"
"$root/tools/with-desktop.sh" python3 "$root/tools/hub_screenshots.py" "$@"

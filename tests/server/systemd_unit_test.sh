#!/usr/bin/env bash
# The game server's systemd unit, checked by systemd-analyze verify as the
# two instances the README starts. verify wants the program the unit starts
# to exist: a copy of the unit starts the built one instead of the installed
# path. Any complaint fails the check; without systemd-analyze it is
# skipped (exit 77).
#
#   tests/server/systemd_unit_test.sh server/systemd/vesk-game-server@.service build/linux/server/vesk-game-server
set -euo pipefail

unit="${1:?unit file}"
program="$(realpath "${2:?built vesk-game-server}")"
installed=/usr/local/bin/vesk-game-server

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "skipped: systemd-analyze is not installed, the unit is not checked"
  exit 77
fi

folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
copy="$folder/$(basename "$unit")"
sed "s|$installed|$program|g" "$unit" >"$copy"
if ! grep -q "^ExecStart=$program " "$copy"; then
  echo "the unit does not start $installed" >&2
  exit 1
fi

status=0
complaints="$(cd "$folder" && systemd-analyze verify --man=no \
  vesk-game-server@8101.service vesk-game-server@8102.service 2>&1)" || status=$?
if [ "$status" != 0 ] || [ -n "$complaints" ]; then
  echo "$complaints" >&2
  echo "systemd-analyze verify: exit $status" >&2
  exit 1
fi
echo "verified: vesk-game-server@8101.service vesk-game-server@8102.service"

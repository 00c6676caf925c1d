#!/usr/bin/env bash
# Checks that the tracked C++ files are formatted as .clang-format says:
# prints each file that differs and exits non-zero when any does.
#
#   tools/check-format.sh          # check
#   tools/check-format.sh --fix    # reformat the checked files in place
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

command -v clang-format >/dev/null || { echo "needs clang-format (apt-get install clang-format)" >&2; exit 1; }

mapfile -t files < <(git ls-files '*.cpp' '*.h')

echo "checked ${#files[@]} files"
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi

# One clang-format for all files; each difference is reported as
# "<file>:<line>:<column>: error: code should be clang-formatted".
if ! report="$(clang-format --dry-run -Werror "${files[@]}" 2>&1)"; then
  grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  echo "format: run tools/check-format.sh --fix" >&2
  exit 1
fi

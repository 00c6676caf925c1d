#!/usr/bin/env bash
# Builds what ./run and ./test need: the pages, then the Linux targets, and
# with --windows also the Windows cross build.
#
#   tools/build.sh [--windows]
#
# VESK_BUILD_JOBS caps the parallel compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VESK_BUILD_JOBS:-$(nproc)}"

"$root/tools/install-deps.sh"

echo "build: pages"
npm run --silent build >build-pages.log 2>&1 || { cat build-pages.log; exit 1; }
rm -f build-pages.log

echo "build: linux"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
cmake --build build/linux -j "$jobs"

if [ "${1:-}" = "--windows" ]; then
  echo "build: windows"
  cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON >/dev/null
  cmake --build build/win -j "$jobs"
fi

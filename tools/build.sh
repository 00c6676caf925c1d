#!/usr/bin/env bash
# Builds what ./run and ./test need: the pages, then the Linux targets, and
# with --windows also the Windows cross build. --windows-only builds just the
# Windows cross build (it needs neither the pages nor the Linux build); ./test
# runs it beside the Linux test layers once the packages are installed.
#
#   tools/build.sh [--windows | --windows-only]
#
# VESK_BUILD_JOBS caps the parallel compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VESK_BUILD_JOBS:-$(nproc)}"
mode="${1:-linux}"

build_windows() {
  echo "build: windows"
  cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON >/dev/null
  cmake --build build/win -j "$jobs"
}

if [ "$mode" = "--windows-only" ]; then
  build_windows
  exit 0
fi

"$root/tools/install-deps.sh"

echo "build: pages"
npm run --silent build >build-pages.log 2>&1 || { cat build-pages.log; exit 1; }
rm -f build-pages.log

echo "build: linux"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null
cmake --build build/linux -j "$jobs"

if [ "$mode" = "--windows" ]; then
  build_windows
fi

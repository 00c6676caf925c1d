#!/usr/bin/env bash
# Builds what ./run and ./test need: the pages, then the Linux targets, and
# with --windows also the Windows cross build.
#
#   tools/build.sh [--windows]
#   VESK_BENCH_IN_ALL=OFF tools/build.sh   # the Linux build without the benchmarks
#   tools/build.sh --beside-tests          # then the benchmarks and the Windows cross build
#
# ./test builds the Linux parts its layers need first, and the benchmarks and
# the Windows cross build beside those layers (--beside-tests: it needs the
# Linux build configured and the packages installed, not the pages).
#
# VESK_BUILD_JOBS caps the parallel compile jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="${VESK_BUILD_JOBS:-$(nproc)}"
mode="${1:-}"

build_windows() {
  echo "build: windows"
  cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
    -DCMAKE_BUILD_TYPE=Release -DVESK_WERROR=ON >/dev/null
  cmake --build build/win -j "$jobs"
}

if [ "$mode" = "--beside-tests" ]; then
  echo "build: benchmarks"
  cmake --build build/linux --target bench/all -j "$jobs"
  build_windows
  exit 0
fi

"$root/tools/install-deps.sh"

echo "build: pages"
npm run --silent build >build-pages.log 2>&1 || { cat build-pages.log; exit 1; }
rm -f build-pages.log

echo "build: linux"
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON \
  -DVESK_BENCH_IN_ALL="${VESK_BENCH_IN_ALL:-ON}" >/dev/null
cmake --build build/linux -j "$jobs"

if [ "$mode" = "--windows" ]; then
  build_windows
fi

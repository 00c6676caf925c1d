#!/usr/bin/env bash
# Builds what ./run and ./test need: the pages, then the Linux targets, and
# with --windows also the Windows cross build.
#
#   tools/build.sh [--windows]
#   VESK_BENCH_IN_ALL=OFF tools/build.sh   # the Linux build without the benchmarks
#   tools/build.sh --beside-tests          # then the benchmarks and the Windows cross build
#   tools/build.sh --app                   # only what ./run starts: the app and the game server
#
# ./test builds the Linux parts its layers need first, and the benchmarks and
# the Windows cross build beside those layers (--beside-tests: it needs the
# Linux build configured and the packages installed, not the pages).
#
# The pages are built again only when what they are built from changed since
# their last build (build/pages-inputs.sha256 holds its digest); the Linux
# build itself compiles and links only what changed.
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

# The digest of every file the pages' build reads: the pages' sources,
# scripts and settings, the assets it renders and copies (not the pack images
# it renders), and the npm packages by their lock file.
pages_inputs_digest() {
  find pages assets package.json package-lock.json -type f \
    ! -path 'pages/dist/*' ! -path 'pages/dist-obs/*' ! -path 'pages/dist-bridge/*' \
    ! -path 'assets/packs/*/*.png' -print0 |
    LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d" " -f1
}

build_pages() {
  local stamp="build/pages-inputs.sha256" digest
  digest="$(pages_inputs_digest)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ] && [ -f pages/dist/index.html ] &&
    [ -f pages/dist-obs/obs.html ] && [ -d pages/dist-bridge ]; then
    echo "build: pages unchanged"
    return
  fi
  echo "build: pages"
  rm -f "$stamp"
  npm run --silent build >build-pages.log 2>&1 || { cat build-pages.log; exit 1; }
  rm -f build-pages.log
  mkdir -p build
  echo "$digest" >"$stamp"
}

"$root/tools/install-deps.sh"

build_pages

echo "build: linux"
if [ "$mode" != "--app" ] || [ ! -f build/linux/build.ninja ]; then
  cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON \
    -DVESK_BENCH_IN_ALL="${VESK_BENCH_IN_ALL:-ON}" >/dev/null
fi
if [ "$mode" = "--app" ]; then
  # A configured build follows changes to its CMake files by itself.
  cmake --build build/linux -j "$jobs" --target vesk-lumo-lumo vesk-game-server
else
  cmake --build build/linux -j "$jobs"
fi

if [ "$mode" = "--windows" ]; then
  build_windows
fi

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Quarvel, builds it, and then starts the engine,
# runs every test, or stops there.
#
#   ./setup.sh run    install what is missing, build, start the engine (UCI on stdin/stdout)
#   ./setup.sh test   install what is missing, build Release and the sanitizer build, run all tests
#   ./setup.sh build  install what is missing, build Release in build/
#
# The Release build is profile-guided: CMake trains an instrumented build in
# build/pgo-generate/ on quarvel-bench and quarvel-perft and compiles build/ with
# that profile (cmake/pgo.cmake).
set -euo pipefail
cd "$(dirname "$0")"

# python3: the tree-comparison tool and its test. libzstd-dev: the bitbase files'
# compressed blocks. dpkg-dev and file: cpack's DEB generator computes the package
# dependencies with dpkg-shlibdeps; lintian: the package test checks the .deb with
# it; groff-base and man-db: the manual page tests.
PACKAGES=(g++ cmake make python3 libgtest-dev libbenchmark-dev libgaviotatb-dev gaviotatb libzstd-dev dpkg-dev file
  lintian groff-base man-db)
# QUARVEL_JOBS caps the parallel jobs on a shared machine.
JOBS=${QUARVEL_JOBS:-$(nproc 2>/dev/null || echo 2)}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS  # also for the instrumented build nested in build/

install_missing() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}

build() {  # build DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >&2
  cmake --build "$dir" -j "$JOBS" >&2
}

build_release() {
  build build -DCMAKE_BUILD_TYPE=Release -DQUARVEL_PGO=use
}

case "${1:-}" in
  run)
    install_missing
    build_release
    exec ./build/quarvel
    ;;
  test)
    install_missing
    build_release
    ctest --test-dir build --output-on-failure -j "$JOBS"
    build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON
    ctest --test-dir build-sanitize --output-on-failure -j "$JOBS"
    ;;
  build)
    install_missing
    build_release
    ;;
  *)
    echo "usage: $0 run|test|build" >&2
    exit 2
    ;;
esac

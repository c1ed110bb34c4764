#!/usr/bin/env bash
# Sets up a Debian 12 machine for Orvane, builds it, and then either runs it
# ("run") or runs every test ("test"). Safe to run again: apt-get and CMake only
# redo what is missing.
#
#   bash tools/build.sh run    build (Release) and start the program
#   bash tools/build.sh test   build with AddressSanitizer + UBSan and run ctest; then
#                              check that a Release build has no warnings (-Werror) and
#                              that the parts without Qt build and pass on their own
set -euo pipefail
mode=${1:-test}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev libmuparser-dev libxbyak-dev libsleef-dev
  qt6-base-dev libgl-dev libsqlite3-dev zlib1g-dev libfontconfig-dev
  fonts-dejavu-core fonts-liberation xvfb xauth desktop-file-utils appstream
  libcgal-dev python3-ezdxf
  pybind11-dev python3-dev python3-numpy python3-pytest jupyter-nbconvert python3-ipykernel
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev ffmpeg
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

jobs=$(nproc 2>/dev/null || echo 2)

# Runs the tests of one build folder, its output on the terminal as it comes, and keeps
# ctest's summary (the count, and the names of the tests that failed) in
# FOLDER/ctest-summary.txt for the end of the script. Returns ctest's status.
run_ctest() {
  local dir=$1 status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" 2>&1 | tee "$dir/ctest.log" || status=$?
  sed -n '/tests passed, .* failed out of/,$p' "$dir/ctest.log" > "$dir/ctest-summary.txt"
  [ -s "$dir/ctest-summary.txt" ] || tail -n 5 "$dir/ctest.log" > "$dir/ctest-summary.txt"
  return "$status"
}

case "$mode" in
  run)
    install_packages
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DORVANE_BENCH=OFF
    cmake --build build/release -j "$jobs"
    if [ -x build/release/bin/orvane ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
      exec build/release/bin/orvane
    elif [ -x build/release/bin/orvane-render ]; then
      build/release/bin/orvane-render --png orvane.png
      echo "No display: drew the current surface into orvane.png"
    else
      exec build/release/bin/orvane-eval --equation "2*sin(x*y/4)" 1,2,0 3,4,0
    fi
    ;;
  test)
    install_packages
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=ON
    cmake --build build/test -j "$jobs"
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tools/lsan.supp:print_suppressions=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    # The tests' TMPDIR is a folder of build/test/test-tmp for each ctest run: a test that
    # leaves anything behind fails the run.
    rm -rf build/test/test-tmp
    failed=0
    run_ctest build/test || failed=1
    if [ -n "$(find build/test/test-tmp -mindepth 2 -print -quit)" ]; then
      echo "Left behind by the tests in build/test/test-tmp:" >&2
      find build/test/test-tmp -mindepth 2 >&2
      exit 1
    fi
    # Release with warnings as errors: the optimiser finds warnings a Debug build does not.
    cmake -S . -B build/werror -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=ON
    cmake --build build/werror -j "$jobs"
    # Without Qt: the engine, the store, the settings, orvane-eval and their tests.
    cmake -S . -B build/noqt -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_WITH_QT=OFF -DORVANE_WERROR=ON
    cmake --build build/noqt -j "$jobs"
    run_ctest build/noqt || failed=1
    # Both summaries last, where CI's log ends: the run without Qt, then the full
    # (sanitizer) run, each with the names of the tests that failed in it.
    echo
    echo "== Tests without Qt (build/noqt) =="
    cat build/noqt/ctest-summary.txt
    echo
    echo "== All tests, with AddressSanitizer and UBSan (build/test) =="
    cat build/test/ctest-summary.txt
    exit "$failed"
    ;;
  *)
    echo "usage: bash tools/build.sh run|test" >&2
    exit 2
    ;;
esac

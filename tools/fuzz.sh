#!/bin/bash
# Builds the libFuzzer harnesses (build/fuzz, clang with ASan and UBSan) and runs each
# for SECONDS (default 600), at most JOBS at once (default 5). Each harness starts from
# its committed seeds in fuzz/corpus/NAME and keeps what it finds in build/fuzz/corpus/NAME
# (the seeds stay small); crashes land in build/fuzz/findings/NAME, the log in
# build/fuzz/logs/NAME.log, whose last lines give executions and coverage.
#
#   tools/fuzz.sh [SECONDS] [NAME ...]      e.g. tools/fuzz.sh 60 fuzz_equation
#
# A finding is replayed with: build/fuzz/bin/NAME build/fuzz/findings/NAME/crash-...
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
[ $# -gt 0 ] && shift
names=${*:-"fuzz_equation fuzz_reg_import fuzz_store_values fuzz_metafile fuzz_open_plot fuzz_engine"}
jobs=${JOBS:-5}
build=$here/build/fuzz

CXX=${CXX:-clang++} cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DBUILD_TESTING=OFF -DORVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j 6 --target $names

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tools/lsan.supp:print_suppressions=0}
running=0
for name in $names; do
  mkdir -p "$build/corpus/$name" "$build/findings/$name" "$build/logs"
  dict=""
  case $name in
    fuzz_equation) dict="-dict=$here/fuzz/equation.dict" ;;
    fuzz_reg_import) dict="-dict=$here/fuzz/reg.dict" ;;
  esac
  # shellcheck disable=SC2086
  "$build/bin/$name" $dict -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
    "$build/corpus/$name" "$here/fuzz/corpus/$name" >"$build/logs/$name.log" 2>&1 &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n 2>/dev/null || wait
    running=$((running - 1))
  fi
done
wait
for name in $names; do
  printf '%-18s ' "$name"
  grep -E '^#[0-9]+' "$build/logs/$name.log" | tail -1 | cut -c1-100
  ls "$build/findings/$name" | sed 's/^/    finding: /'
done

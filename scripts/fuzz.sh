#!/bin/sh
# Builds the fuzz targets (clang, ASan + UBSan, every library instrumented for coverage)
# into ./build-fuzz and runs each for the given number of seconds (default 600), one after
# the other. Each target grows its own corpus in build-fuzz/corpus/<target>, seeded from
# fuzz/corpus/<target>; a crash leaves its input in build-fuzz/crashes/.
#   scripts/fuzz.sh                      every target, 10 minutes each
#   scripts/fuzz.sh 60 fuzz_fixture      one target for a minute
#   FUZZ_LEAKS=1 scripts/fuzz.sh 60      with leak checks (much slower)
set -eu
cd "$(dirname "$0")/.."
seconds="${1:-600}"
[ $# -gt 0 ] && shift
targets="${*:-fuzz_fixture fuzz_paramvalues fuzz_panelload fuzz_paramdesc fuzz_rowbuilding}"
scripts/setup.sh
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DIM_BUILD_FUZZ=ON -DIM_SANITIZE=ON -DIM_BUILD_BENCH=OFF $launcher >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz --parallel "$(nproc)" --target $targets
root="$(pwd)"
# Leak checks need whole allocation stacks to tell Qt's own leaks (fuzz/lsan.supp) from
# ours, and those cost the fuzzer nine tenths of its speed: FUZZ_LEAKS=1 turns them on.
# The sanitized test suite checks for leaks on every run.
if [ "${FUZZ_LEAKS:-0}" = 1 ]; then
    asan="fast_unwind_on_malloc=0:detect_leaks=1"
else
    asan="detect_leaks=0"
fi
mkdir -p build-fuzz/crashes
status=0
for t in $targets; do
    corpus="build-fuzz/corpus/$t"
    mkdir -p "$corpus"
    echo "== $t: $seconds s"
    QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*=false' \
    ASAN_OPTIONS="$asan" LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "build-fuzz/bin/$t" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$t-" "$corpus" "fuzz/corpus/${t#fuzz_}" || status=1
done
exit $status

#!/bin/sh
# Builds the benchmarks in Release into ./build-bench and runs the page's reload benchmark:
# every reload figure with its floor, its baseline and their ratios, row building against the
# copy floor, and memory per instruction. Extra arguments go to the reload benchmark, e.g.
#   scripts/bench.sh --benchmark_filter='BM_Reload/mode:0/n:10000'
# Then one write through the book (bench_bookstore's BM_Write), then the desks benchmark: 1, 3, 10
# and 50 desk processes following one book on SQLite and on a
# throwaway PostgreSQL server (IM_BENCH_POSTGRES=0 leaves PostgreSQL out, IM_BENCH_DESKS=0 the
# whole desks benchmark; see bench/bench_desks.cpp for its other switches).
# With "fixroute" first it runs the order route's benchmark against a venue instead:
#   scripts/bench.sh fixroute [--benchmark_repetitions=3 ...]
set -eu
cd "$(dirname "$0")/.."
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DIM_BUILD_BENCH=ON $launcher >/dev/null
if [ "${1:-}" = fixroute ]; then
    shift
    cmake --build build-bench --target bench_fixroute venue -j2
    exec build-bench/bin/bench_fixroute --benchmark_counters_tabular=true "$@"
fi
cmake --build build-bench --target bench_reload bench_bookstore bench_desks -j2
build-bench/bin/bench_reload --benchmark_counters_tabular=true "$@"
# one write through the book at 1,000 and 50,000 instructions
build-bench/bin/bench_bookstore --benchmark_filter=BM_Write
IM_BENCH_POSTGRES="${IM_BENCH_POSTGRES:-1}" exec build-bench/bin/bench_desks

#!/bin/sh
# The thread check: builds with clang under ThreadSanitizer into ./build-tsan and runs the
# tests whose work crosses threads (presenter threads, the bus, the order back end, the
# simulated market, the database book's thread, the live desk). Qt's locks and queued calls
# are made visible to ThreadSanitizer by tests/tsan/qtsync.cpp; what remains inside Qt is
# suppressed in tests/tsan.supp, each line with its reason. Any report fails the run.
#   scripts/tsan.sh              every thread-crossing test
#   scripts/tsan.sh tst_market   only the ones named
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh
tests="${*:-tst_hostlifecycle tst_presenter tst_presenterwiring tst_plugin tst_workflow tst_workflowpages
       tst_market tst_orderbackend tst_bookstore tst_livedesk tst_execution tst_badinput tst_hostseams}"
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DIM_TSAN=ON -DIM_BUILD_BENCH=OFF $launcher >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan --parallel "$(nproc)" --target InstructionManager workstation $tests
regex="^($(echo $tests | tr ' ' '|'))\$"
cd build-tsan
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 900 -j "$(nproc)" -R "$regex"

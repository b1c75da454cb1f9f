#!/usr/bin/env bash
# The .xls reader, which parses files from outside, and the statement import's
# tests (the damaged and mutated workbooks among them) built with
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their
# own, and run there. Only these targets and what they need are built.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TAXDESK_SANITIZE_BUILD_DIR:-build-asan}
JOBS=${TAXDESK_JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXDESK_SANITIZE=ON
cmake --build "$BUILD_DIR" -j "$JOBS" --target XlsReader tst_statementimport appfiles
export QT_QPA_PLATFORM=offscreen
# Qt and the database driver keep memory until exit; leaks are not what this
# build looks for.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD_DIR" --output-on-failure -R '^tst_statementimport$'

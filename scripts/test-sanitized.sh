#!/usr/bin/env bash
# The .xls reader, which parses files from outside, and the statement import's
# tests (the damaged and mutated workbooks among them) built with
# AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of their
# own, and run there. Only these targets and what they need are built.
#
#     scripts/test-sanitized.sh [--build-only | --test-only]
#
# test.sh builds beside the other tests' run and tests after it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TAXDESK_SANITIZE_BUILD_DIR:-build-asan}
JOBS=${TAXDESK_JOBS:-$(nproc)}
STEP=${1:-}
case "$STEP" in
  ""|--build-only|--test-only) ;;
  *) echo "usage: $0 [--build-only | --test-only]" >&2; exit 2 ;;
esac
if [ "$STEP" != "--test-only" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXDESK_SANITIZE=ON
  cmake --build "$BUILD_DIR" -j "$JOBS" --target XlsReader tst_statementimport appfiles
fi
[ "$STEP" = "--build-only" ] && exit 0
export QT_QPA_PLATFORM=offscreen
# Qt and the database driver keep memory until exit; leaks are not what this
# build looks for.
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD_DIR" --output-on-failure -R '^tst_statementimport$'

#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# On a whole run the .xls reader and its tests are built once more with the
# sanitizers (scripts/test-sanitized.sh), beside the tests' run and at the
# lowest priority: the tests leave the processors idle much of the time
# (waiting for servers, other programs, timers), and the build takes what
# they leave. Its tests run after the others.
SANITIZED=""
if [ "$#" -eq 0 ]; then
  SANITIZED_LOG=$(mktemp "${TMPDIR:-/tmp}/taxdesk-sanitized-build.XXXXXX")
  nice -n 19 ./scripts/test-sanitized.sh --build-only >"$SANITIZED_LOG" 2>&1 &
  SANITIZED=$!
fi
# Beside throwaway PostgreSQL servers: the tests registered for both engines
# run a second time on a server ("<name>@postgresql"), each test program on a
# cluster of its own, side by side.
rc=0
./scripts/with-postgresql.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${TAXDESK_JOBS:-$(nproc)}" "$@" || rc=$?
if [ -n "$SANITIZED" ]; then
  if wait "$SANITIZED"; then
    rm -f "$SANITIZED_LOG"
    ./scripts/test-sanitized.sh --test-only || rc=1
  else
    cat "$SANITIZED_LOG" >&2
    echo "test.sh: the sanitized build failed (its log: $SANITIZED_LOG)" >&2
    rc=1
  fi
fi
exit "$rc"

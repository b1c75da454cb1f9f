#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# Beside throwaway PostgreSQL servers: the tests registered for both engines
# run a second time on a server ("<name>@postgresql"), each test program on a
# cluster of its own, side by side.
./scripts/with-postgresql.sh ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${TAXDESK_JOBS:-$(nproc)}" "$@"
# The .xls reader and its tests again, built with the sanitizers, on a whole
# run (a run narrowed to some tests leaves that second build alone).
if [ "$#" -eq 0 ]; then
    ./scripts/test-sanitized.sh
fi

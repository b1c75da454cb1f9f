#!/usr/bin/env bash
# Configures and builds the whole system into build/ (or $TAXDESK_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
JOBS=${TAXDESK_JOBS:-$(nproc)}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$BUILD_DIR" -j "$JOBS"

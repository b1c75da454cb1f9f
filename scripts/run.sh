#!/usr/bin/env bash
# Installs what is needed, builds the system, builds the default year database
# when the default data folder has none, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
"$BUILD_DIR/bin/mkyeardb" --if-missing --year 2008
exec "$BUILD_DIR/bin/TaxDesk"

#!/usr/bin/env bash
# Installs what is needed, builds the system, builds the default year database
# when the default data folder has none, and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
# TaxDesk is a desktop program: it needs a graphical session (X11 or Wayland).
# Checked first, so that a missing display is told before the install and build.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display: TaxDesk needs a graphical session (DISPLAY or WAYLAND_DISPLAY is unset)." >&2
    echo "run.sh: run it from a desktop session, over 'ssh -X', or under a virtual display:" >&2
    echo "run.sh:     xvfb-run -a ./scripts/run.sh   (the window is then not visible)" >&2
    exit 1
fi
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
"$BUILD_DIR/bin/mkyeardb" --if-missing --year 2008
exec "$BUILD_DIR/bin/TaxDesk"

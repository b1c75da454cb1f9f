#!/usr/bin/env bash
# Sets up the e-filing client stand-in for one firm, so that TaxDesk's filing
# into the client's database and the hand-off to the client work:
#   ./scripts/setup-efiling.sh <taxpayer number> [client folder]
# The taxpayer number is the firm's 纳税人识别号 as entered in TaxDesk: the
# client accepts filings for that number only. The client folder defaults to
# ~/.local/share/TaxDesk/efile-client. Run it again for another firm.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 <taxpayer number> [client folder]" >&2
    exit 2
fi
BUILD_DIR=${TAXDESK_BUILD_DIR:-build}
if [ ! -x "$BUILD_DIR/bin/mkefiledb" ] || [ ! -x "$BUILD_DIR/bin/efileclient" ]; then
    ./scripts/install-deps.sh
    ./scripts/build.sh
fi
FOLDER=${2:-${XDG_DATA_HOME:-$HOME/.local/share}/TaxDesk/efile-client}
exec "$BUILD_DIR/bin/mkefiledb" --install "$FOLDER" --nsrsbh "$1"

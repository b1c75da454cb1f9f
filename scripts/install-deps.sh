#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent and non-interactive; waits for another apt/dpkg to release its lock.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkgconf ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc qt6-translations-l10n
  postgresql libpq-dev
  libsqlite3-dev unixodbc odbcinst libsqliteodbc unixodbc-dev
  libmuparser-dev libxlsxwriter-dev libfreexl-dev libzip-dev zlib1g-dev python3-xlwt libsodium-dev libssl-dev libpq-dev
  xvfb xauth x11-apps imagemagick fonts-noto-cjk poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

# Installing packages needs root: run this as root, or as a user who may use
# sudo (a minimal Debian has no sudo: run it as root there).
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: these packages are missing: ${missing[*]}" >&2
    echo "install-deps: installing them needs root, and sudo is not installed: run this script as root" >&2
    echo "install-deps: (e.g. 'su -c ./scripts/install-deps.sh'), then run your command again as yourself." >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]} with sudo" >&2
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -o DPkg::Lock::Timeout=600 -o Acquire::Retries=3)
$SUDO "${APT[@]}" update -q
$SUDO "${APT[@]}" install -y -q --no-install-recommends "${missing[@]}"

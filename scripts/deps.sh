#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need; skips what is present.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6svg6 qt6-image-formats-plugins qt6-translations-l10n
  libgl-dev libsqlite3-dev libqrencode-dev libminizip-dev zlib1g-dev
  libgtest-dev clang-format
  fonts-farsiweb fonts-noto-core
  zbar-tools poppler-utils python3-xlrd python3-xlwt xvfb xauth
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "نصب بسته‌های لازم: ${missing[*]}"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

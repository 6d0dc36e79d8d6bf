#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the programs need (as root).
set -euo pipefail
PKGS="build-essential cmake ninja-build pkg-config qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgmock-dev libgtest-dev \
libbenchmark-dev pxlib-dev poppler-utils xvfb xauth fonts-dejavu-core fonts-liberation2 ccache libsqlite3-dev \
libxcb1-dev libx11-dev libxlsxwriter-dev zlib1g-dev python3-openpyxl qt6-translations-l10n xdotool x11-utils"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends $missing
fi

#!/usr/bin/env bash
# Installs every Debian package the suite needs to build, test and run.
# Only what is missing is installed; safe to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config clang-format mold ccache
  clang python3
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-serialport-dev
  qt6-connectivity-dev qt6-multimedia-dev qt6-svg-dev
  qt6-translations-l10n dbus-daemon
  libgl-dev libhidapi-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-wqy-microhei
  libssl-dev zlib1g-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need, then configures and
# builds. Safe to run again: packages already present are not fetched a second time.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libqt6opengl6-dev
  qt6-qpa-plugins libgl-dev libglx-dev
  libavcodec-dev libavformat-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libavdevice-dev libsdl2-dev
  ffmpeg
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation fonts-dejavu-core fontconfig
  xvfb xauth imagemagick dbus dbus-x11 xdotool
  libsodium-dev
  python3 valgrind time
  file dpkg-dev binutils
  slurm-wlm munge
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
if [ "${QV_SKIP_BUILD:-0}" != "1" ]; then
  # Warnings are errors unless QV_WERROR=OFF is asked for here, whatever an older configuration held.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DQV_WERROR="${QV_WERROR:-ON}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi

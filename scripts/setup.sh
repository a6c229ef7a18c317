#!/usr/bin/env bash
# Shared set-up of the two commands: installs the Debian packages that are
# missing, then configures and builds into build/. Sourced, not run.
set -euo pipefail

NIMBREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NIMBREL_BUILD="${NIMBREL_BUILD:-$NIMBREL_ROOT/build}"

NIMBREL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-quick3d-dev
  qt6-multimedia-dev qt6-shadertools-dev qt6-qpa-plugins qt6-image-formats-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-quick3d qml6-module-qtmultimedia
  libquazip1-qt6-dev libtinygltf-dev libbenchmark-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgl1-mesa-dri xvfb xauth fonts-noto-cjk
)

nimbrel_install_packages() {
  local missing=()
  for p in "${NIMBREL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing missing Debian packages: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -q || true
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

nimbrel_build() {
  if [ ! -f "$NIMBREL_BUILD/build.ninja" ]; then
    cmake -S "$NIMBREL_ROOT" -B "$NIMBREL_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$NIMBREL_BUILD" --parallel "$(nproc)"
}

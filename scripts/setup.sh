#!/usr/bin/env bash
# Shared set-up of the two commands: installs the Debian packages that are
# missing, then configures and builds into build/. Sourced, not run. Fails
# with a message saying what to run when it cannot install.
set -euo pipefail

NIMBREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NIMBREL_BUILD="${NIMBREL_BUILD:-$NIMBREL_ROOT/build}"

NIMBREL_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev qt6-quick3d-dev
  qt6-multimedia-dev qt6-shadertools-dev qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtqml-workerscript
  qml6-module-qtquick-shapes qml6-module-quick3d qml6-module-qtmultimedia
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  libquazip1-qt6-dev libtinygltf-dev libbenchmark-dev
  libmicrohttpd-dev libsodium-dev libsqlite3-dev libicu-dev libcpp-httplib-dev libssl-dev wrk chromium
  libpq-dev postgresql nginx
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libmpg123-dev libaubio-dev lame
  libgl1-mesa-dri xvfb xauth fonts-noto-cjk
  at-spi2-core dbus-x11 python3-pyatspi
  dpkg-dev desktop-file-utils appstream x11-utils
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
  local install_line="apt-get install -y ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "Nimbrel needs Debian packages that are not installed, and this account"
        echo "is not root and has no sudo to install them. As root, run:"
        echo
        echo "  apt-get update && $install_line"
        echo
        echo "then start this script again."
      } >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing missing Debian packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo[@]}" apt-get update -q >&2; then
    {
      echo
      echo "setup: 'apt-get update' failed, so the missing packages cannot be installed."
      echo "Check the network and the package sources (/etc/apt/sources.list*), then run:"
      echo
      echo "  ${sudo[*]}${sudo:+ }apt-get update && ${sudo[*]}${sudo:+ }$install_line"
    } >&2
    exit 1
  fi
  if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >&2; then
    {
      echo
      echo "setup: installing the packages failed (see apt-get's message above). To retry by hand:"
      echo
      echo "  ${sudo[*]}${sudo:+ }$install_line"
    } >&2
    exit 1
  fi
}

# Configures build/ when needed, then builds the given targets (all of them
# when none is given). NIMBREL_WERROR=ON in the environment turns warnings in
# our own code into errors.
nimbrel_build() {
  if [ ! -f "$NIMBREL_BUILD/build.ninja" ] || [ -n "${NIMBREL_WERROR:-}" ]; then
    local options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    if [ -n "${NIMBREL_WERROR:-}" ]; then
      options+=("-DNIMBREL_WERROR=${NIMBREL_WERROR}")
    fi
    cmake -S "$NIMBREL_ROOT" -B "$NIMBREL_BUILD" -G Ninja "${options[@]}"
  fi
  local targets=()
  if [ $# -gt 0 ]; then
    targets=(--target "$@")
  fi
  cmake --build "$NIMBREL_BUILD" --parallel "$(nproc)" "${targets[@]}"
}

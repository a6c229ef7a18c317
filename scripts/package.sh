#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, builds only the
# program and its desktop files (no tests, benchmarks or asset generator) in
# build/package/, and leaves the .deb in build/. Install it with
#   sudo apt-get install ./build/nimbrel_<version>_<arch>.deb
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
nimbrel_install_packages

package_build="$NIMBREL_BUILD/package"
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_BUILD_BENCH=OFF -DNIMBREL_BUILD_TOOLS=OFF)
if [ -n "${NIMBREL_WERROR:-}" ]; then
  options+=("-DNIMBREL_WERROR=${NIMBREL_WERROR}")
fi
cmake -S "$NIMBREL_ROOT" -B "$package_build" -G Ninja "${options[@]}" >&2
cmake --build "$package_build" --parallel "$(nproc)" >&2
# A fresh staging folder each time, so no file of an earlier build slips in.
rm -rf "$package_build/cpack"
cpack -G DEB --config "$package_build/CPackConfig.cmake" -B "$package_build/cpack" >&2
debs=("$package_build"/cpack/nimbrel_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package: cpack made no single nimbrel_*.deb in $package_build/cpack" >&2
  exit 1
fi
mkdir -p "$NIMBREL_BUILD"
rm -f "$NIMBREL_BUILD"/nimbrel_*.deb
cp "${debs[0]}" "$NIMBREL_BUILD/"
deb="$NIMBREL_BUILD/$(basename "${debs[0]}")"
echo "$deb"
echo "  size: $(du -h "$deb" | cut -f1), installed: $(dpkg-deb -f "$deb" Installed-Size) KiB" >&2
echo "  depends: $(dpkg-deb -f "$deb" Depends)" >&2

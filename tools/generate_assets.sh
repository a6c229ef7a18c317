#!/usr/bin/env bash
# Rebuilds every generated asset under assets/ from tools/assetgen.
# Deterministic: fixed seeds throughout, so two runs give the same bytes.
#
#   tools/generate_assets.sh            # build the generator and regenerate
#   tools/generate_assets.sh --sheet    # also write build-assetgen/contact_sheet.png
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${root}/build-assetgen"
assets="${root}/assets"
jobs="${ASSETGEN_JOBS:-2}"

command -v lame >/dev/null || { echo "generate_assets.sh: needs 'lame' (apt-get install lame)" >&2; exit 1; }

cmake -S "${root}/tools/assetgen" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "${build}" -j "${jobs}"

export QT_QPA_PLATFORM=offscreen
tmp="$(mktemp -d)"
trap 'rm -rf "${tmp}"' EXIT
export XDG_RUNTIME_DIR="${tmp}"  # keeps Qt quiet on headless machines

# Start from nothing so files dropped from the set do not linger.
rm -rf "${assets}/item" "${assets}/icon" "${assets}/background" "${assets}/ui" "${assets}/audio" "${assets}/table.json"
"${build}/nimbrel_assetgen" --out "${assets}" --wav "${tmp}/menu.wav" >/dev/null

mkdir -p "${assets}/audio"
# -V 4 keeps the soft pad clean at roughly 130-170 kbit/s; --noreplaygain and
# no tags keep the output byte-identical from run to run.
lame --quiet --noreplaygain -V 4 "${tmp}/menu.wav" "${assets}/audio/menu.mp3"

"${build}/nimbrel_assetgen" --verify "${assets}"

if [[ "${1:-}" == "--sheet" ]]; then
    "${build}/nimbrel_assetgen" --contact-sheet "${build}/contact_sheet.png" --assets "${assets}"
fi

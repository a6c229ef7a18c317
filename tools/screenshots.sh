#!/usr/bin/env bash
# Builds the app and saves screenshots of its screens, taken by the GUI
# test as it clicks through them, into the given folder (default shots/).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$(realpath -m "${1:-$ROOT/shots}")"
source "$ROOT/scripts/setup.sh"
nimbrel_install_packages
nimbrel_build
mkdir -p "$OUT"
NIMBREL_SHOTS="$OUT" QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1280x720x24" "$NIMBREL_BUILD/tests/gui_tst_app" >/dev/null
ls "$OUT"

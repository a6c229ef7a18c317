#!/usr/bin/env bash
# Builds the app's GUI test and saves screenshots of the screens it clicks
# through (each after the test has checked what it shows) into the given
# folder (default shots/).
# The suites expect the Chinese interface they are written against (as ctest
# gives them), whatever the shell's language.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$(realpath -m "${1:-$ROOT/shots}")"
source "$ROOT/scripts/setup.sh"
nimbrel_install_packages
nimbrel_build gui_tst_app gui_tst_editor
mkdir -p "$OUT"
for suite in gui_tst_app gui_tst_editor; do
  LANGUAGE=zh_CN NIMBREL_SHOTS="$OUT" QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
    xvfb-run -a -s "-screen 0 1280x720x24" "$NIMBREL_BUILD/tests/$suite" >/dev/null
done
ls "$OUT"

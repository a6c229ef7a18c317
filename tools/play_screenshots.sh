#!/usr/bin/env bash
# Plays a section of the example level with every kind of piece for each
# kind (jump board, falling floors, link collapse, vanishing floor, blocks,
# the two-wide wall and its mirror, mid-air bar, rising spikes, the loop,
# vanishing obstacle) and saves a few frames of each into the given folder
# (default /tmp/shots-play), four frames a second.
#
#   tools/play_screenshots.sh [OUT] [BUILD_DIR]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$(realpath -m "${1:-/tmp/shots-play}")"
BUILD="$(realpath -m "${2:-$ROOT/build}")"
cmake -S "$ROOT" -B "$BUILD" -G Ninja >/dev/null
cmake --build "$BUILD" --target gui_tst_play_view
mkdir -p "$OUT"
LANGUAGE=zh_CN NIMBREL_PLAY_SHOTS="$OUT" QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 \
  xvfb-run -a -s "-screen 0 1280x720x24" "$BUILD/tests/gui_tst_play_view" shots_through_every_piece >/dev/null
ls "$OUT"

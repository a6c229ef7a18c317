#!/usr/bin/env bash
# Builds everything and runs every test suite; GUI suites run under Xvfb
# with Mesa's software OpenGL. Exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
nimbrel_install_packages
nimbrel_build

export QSG_RHI_BACKEND=opengl
export LIBGL_ALWAYS_SOFTWARE=1
export QT_QUICK_BACKEND=
cd "$NIMBREL_BUILD"
ctest --output-on-failure -L core "$@"
xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -L gui "$@"
# The Debian package from this build, installed, started and removed again
# (about 20 seconds; skipped when not root). It starts its own Xvfb.
ctest --output-on-failure -L package "$@"

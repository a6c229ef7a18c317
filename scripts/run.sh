#!/usr/bin/env bash
# Starts Nimbrel, building it first when needed: only the program itself,
# not the tests, benchmarks or asset generator, so a first start is short.
# Arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
nimbrel_install_packages
nimbrel_build nimbrel >&2
exec "$NIMBREL_BUILD/nimbrel" "$@"

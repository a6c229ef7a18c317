#!/usr/bin/env bash
# Starts Nimbrel, building it first when needed. Arguments go to the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
nimbrel_install_packages
nimbrel_build >&2
exec "$NIMBREL_BUILD/nimbrel" "$@"

#!/usr/bin/env bash
# Starts Nimbrel, building it first when needed: only the program and the
# community site server, not the tests, benchmarks or asset generator, so a
# first start is short. Arguments go to the program.
#
# Unless the arguments name another site (--site), the community site is
# started in the background on 127.0.0.1:8765, the program's default site,
# when nothing listens there yet, and stopped again when the program exits.
# Its data stay in ~/.local/share/nimbrel-site (XDG_DATA_HOME is honoured),
# its log in the build folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
nimbrel_install_packages
nimbrel_build nimbrel nimbrel-site >&2

site_host=127.0.0.1
site_port=8765
listening() { (exec 3<>"/dev/tcp/$site_host/$site_port") 2>/dev/null; }

# A --site naming another address than the default one needs no local site.
own_site=1
next_is_site=0
for arg in "$@"; do
  site=
  if [ "$next_is_site" = 1 ]; then site="$arg"; next_is_site=0; fi
  case "$arg" in --site) next_is_site=1 ;; --site=*) site="${arg#--site=}" ;; esac
  if [ -n "$site" ]; then
    case "${site%/}" in
      "http://localhost:$site_port" | "http://$site_host:$site_port") ;;
      *) own_site=0 ;;
    esac
  fi
done

site_pid=
if [ "$own_site" = 1 ] && ! listening; then
  "$NIMBREL_BUILD/nimbrel-site" --host "$site_host" --port "$site_port" \
    >"$NIMBREL_BUILD/nimbrel-site.log" 2>&1 &
  site_pid=$!
  # Only the server this script started is stopped, by its own id.
  trap 'kill "$site_pid" 2>/dev/null || true; wait "$site_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    listening && break
    kill -0 "$site_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! listening; then
    echo "run.sh: the community site did not start (see $NIMBREL_BUILD/nimbrel-site.log); going on without it" >&2
  fi
fi

if [ -z "$site_pid" ]; then
  exec "$NIMBREL_BUILD/nimbrel" "$@"
fi
status=0
"$NIMBREL_BUILD/nimbrel" "$@" || status=$?
exit "$status"

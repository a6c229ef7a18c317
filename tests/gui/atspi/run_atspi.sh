#!/bin/sh
# Runs the AT-SPI check inside a private D-Bus session with its own
# accessibility bus, so it never touches the desktop's. Needs a display
# (Xvfb). Usage: run_atspi.sh NIMBREL_BINARY
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
exec timeout 60 dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  trap "kill $launcher 2>/dev/null" EXIT
  sleep 1
  timeout 40 /usr/bin/python3 "$0" "$1"
' "$here/start_menu_atspi.py" "$1"

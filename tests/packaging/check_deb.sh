#!/usr/bin/env bash
# Builds the Debian package from an already built tree, installs it with
# apt-get as a user would, starts the installed program the way its menu
# entry does (under its own Xvfb), then removes the package and checks that
# nothing of it is left but the user's data folder.
#   check_deb.sh BUILD_DIR
# Needs root, because it installs into the system; skipped otherwise
# (exit 77), and also when a nimbrel package is already installed, which
# this test must not replace or remove.
set -euo pipefail
build="$1"
app_id=org.nimbrel.Nimbrel
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "the package test installs into the system and needs root (run ./scripts/test.sh as root)"
if dpkg-query -W -f='${Status}' nimbrel 2>/dev/null | grep -q "install ok installed"; then
  skip "a nimbrel package is installed on this machine already; this test will not replace or remove it"
fi
for tool in cpack apt-get dpkg-deb dpkg-shlibdeps xvfb-run xwininfo; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/setup.sh installs it)"
done

work="$(mktemp -d)"
# apt reads a local package as its unprivileged user, which must see it.
chmod 755 "$work"
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q nimbrel >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
debs=("$work"/cpack/nimbrel_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single nimbrel_*.deb"
deb="${debs[0]}"
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "depends: $depends"
# The libraries come from the binary (dpkg-shlibdeps), the rest from the list
# of what the program loads by name.
for dep in libqt6core6 libqt6quick6 libquazip1-qt6-1 libc6 qml6-module-qtquick-controls qt6-qpa-plugins \
    gstreamer1.0-plugins-good fonts-noto-cjk; do
  grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || fail "the package does not depend on $dep"
done
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package is not in section games"

apt-get install -y -q -o DPkg::Lock::Timeout=120 "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; fail "apt-get install of the package failed"; }
installed=1
dpkg-query -L nimbrel >"$work/files"

[ -x /usr/bin/nimbrel ] || fail "/usr/bin/nimbrel is not installed"
version="$(/usr/bin/nimbrel --version)"
[[ "$version" =~ ^v[0-9.]+\ Build\ [0-9]+$ ]] || fail "installed nimbrel --version printed '$version'"
echo "installed: /usr/bin/nimbrel --version -> $version"
desktop=/usr/share/applications/$app_id.desktop
[ -f "$desktop" ] || fail "the menu entry $desktop is not installed"

# Start it as the menu entry says, from PATH, with a fresh data folder; it has
# to come up, write its start-up files and keep running.
# Started from the menu there is no address: the launcher drops the %u.
exec_line="$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ %[uU]//g')"
data="$work/data"
cat >"$work/start.sh" <<'INNER'
#!/usr/bin/env bash
set -u
data="$1"; shift
cd /
env -i PATH=/usr/bin:/bin HOME="$data.home" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" \
  QSG_RHI_BACKEND=opengl LIBGL_ALWAYS_SOFTWARE=1 "$@" --data-dir "$data" >"$data.log" 2>&1 &
pid=$!
# The start menu's window: the program's own (its WM_CLASS), mapped.
shown() {
  local id
  id="$(xwininfo -root -tree | awk '/\("nimbrel" "Nimbrel"\)/ {print $1; exit}')"
  [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsViewable'
}
for _ in $(seq 1 600); do
  [ -s "$data/table/table.json" ] && shown && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# Still up a few seconds after its window came: start-up went through.
sleep 3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program ended early with status $?" >&2
  exit 1
fi
ok=0
if [ -s "$data/table/table.json" ] && shown; then ok=1; fi
kill "$pid"
wait "$pid" 2>/dev/null
[ "$ok" = 1 ] || echo "no table/table.json in the data folder, or no window of the program shown" >&2
[ "$ok" = 1 ]
INNER
# shellcheck disable=SC2086 # the Exec line is words, as the desktop runs it
xvfb-run -a -s "-screen 0 1280x720x24" bash "$work/start.sh" "$data" $exec_line \
  || { cat "$data.log" >&2 || true; fail "the installed program did not start as its menu entry says and stay up with its window"; }
echo "started: '$exec_line --data-dir DIR' showed its window, stayed up and wrote table/table.json"

apt-get remove -y -q -o DPkg::Lock::Timeout=120 nimbrel >"$work/remove.log" 2>&1 \
  || { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
installed=0
status="$(dpkg-query -W -f='${Status}' nimbrel 2>/dev/null || true)"
case "$status" in
  "" | "unknown ok not-installed" | "deinstall ok not-installed") ;;
  *) fail "after removal dpkg still records nimbrel as '$status'" ;;
esac
left=()
while read -r f; do
  # Shared folders such as /usr/share/icons stay; files of ours must not.
  if [ -e "$f" ] && [ ! -d "$f" ]; then left+=("$f"); fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after removal: ${left[*]}"
for d in $(grep -E 'nimbrel|Nimbrel' "$work/files"); do
  [ ! -e "$d" ] || fail "left behind after removal: $d"
done
[ -s "$data/table/table.json" ] || fail "removing the package touched the user's data folder"
echo "removed: no file of the package is left; the user's data folder is kept"

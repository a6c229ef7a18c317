#!/usr/bin/env bash
# Installs the build into an empty DESTDIR under /usr and checks that exactly
# the files of a desktop application arrive, and that they fit together: the
# menu entry starts an installed program and names an installed icon, every
# icon has the size its folder says, the metainfo and the manual page name the
# version the program prints.
#   check_install.sh BUILD_DIR [EXTRA_PROGRAM...]
set -euo pipefail
build="$1"
shift
extra_programs=("$@")
app_id=org.nimbrel.Nimbrel
sizes=(16 22 24 32 48 64 128 256)

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

expected=(
  usr/bin/nimbrel
  "usr/share/applications/$app_id.desktop"
  "usr/share/metainfo/$app_id.metainfo.xml"
  usr/share/man/man6/nimbrel.6.gz
)
for p in "${extra_programs[@]}"; do [ -n "$p" ] && expected+=("usr/bin/$p"); done
for s in "${sizes[@]}"; do expected+=("usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png"); done
want="$(printf '%s\n' "${expected[@]}" | sort)"
got="$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)"
if [ "$want" != "$got" ]; then
  diff <(echo "$want") <(echo "$got") >&2 || true
  fail "installed files differ from the expected list (< missing, > unexpected)"
fi

[ -x "$root/usr/bin/nimbrel" ] || fail "usr/bin/nimbrel is not executable"
version="$("$root/usr/bin/nimbrel" --version)"
[[ "$version" =~ ^v[0-9.]+\ Build\ [0-9]+$ ]] || fail "unexpected --version output: '$version'"

desktop="$root/usr/share/applications/$app_id.desktop"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
program="${exec_line%% *}"
[ -x "$root/usr/bin/$program" ] || fail "the menu entry starts '$program', which is not installed in usr/bin"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[ "$icon" = "$app_id" ] || fail "the menu entry's icon is '$icon', not $app_id"
grep -qx 'Categories=.*Game;.*' "$desktop" || fail "the menu entry is not in the Game category"
grep -qx 'Categories=.*Development;.*' "$desktop" || fail "the menu entry is not in the Development category"
# A level's web address (nimbrel://level/<id>) opens the program, which is
# handed the address as its one argument.
grep -qx 'MimeType=.*x-scheme-handler/nimbrel;.*' "$desktop" || fail "the menu entry does not take nimbrel:// addresses"
[ "$exec_line" = "$program %u" ] || fail "the menu entry starts '$exec_line', not '$program %u'"

# PNG: the width and height are the big-endian words at bytes 16 and 20.
for s in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png"
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$s" ] && [ "$h" = "$s" ] || fail "icon ${s}x${s} is ${w}x${h}"
done

metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not '$version'"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $app_id.desktop"
for lang in zh_CN zh_TW; do
  grep -q "<summary xml:lang=\"$lang\">" "$metainfo" || fail "the metainfo has no $lang summary"
done

man="$(gzip -dc "$root/usr/share/man/man6/nimbrel.6.gz")" || fail "the manual page is not a gzip file"
grep -q "^\.TH NIMBREL 6 .*$version" <<<"$man" || fail "the manual page does not name version '$version'"
for word in 'data\\-dir' 'site' 'table/table.json' 'ui.cfg'; do
  grep -q -- "$word" <<<"$man" || fail "the manual page does not mention $word"
done
echo "installed files complete: ${#expected[@]} files, version $version"

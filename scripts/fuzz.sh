#!/usr/bin/env bash
# Runs one libFuzzer target of fuzz/ for a while:
#   scripts/fuzz.sh TARGET SECONDS      e.g. scripts/fuzz.sh fuzz_package 600
# Targets: fuzz_package, fuzz_events, fuzz_item_table, fuzz_gltf (the level
# readers), fuzz_ove_reply (the site client's replies and upload form),
# fuzz_editor_text (the editor's map, header and clipboard checks), fuzz_music_cache
# (the music analysis cache's reader and the MP3 decoding), fuzz_site_upload and
# fuzz_site_request (the site server's upload check and request readers).
# NIMBREL_FUZZ_BUILD names another build folder than build-fuzz/.
# Installs clang and its fuzzer runtime from Debian when they are missing,
# configures build-fuzz/ (beside build/) with clang, NIMBREL_FUZZ=ON and the
# sanitizers, builds only TARGET and runs it for SECONDS on the corpus
# folder build-fuzz/corpus/TARGET, seeded from the fixtures in tests/data.
# Whatever it finds lands in build-fuzz/findings/TARGET; replay one with
#   build-fuzz/fuzz/TARGET build-fuzz/findings/TARGET/crash-...
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ $# -ne 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  targets="$(cd "$NIMBREL_ROOT/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')"
  echo "usage: scripts/fuzz.sh TARGET SECONDS   (targets: $targets)" >&2
  exit 2
fi
target="$1"
seconds="$2"
if [ ! -f "$NIMBREL_ROOT/fuzz/$target.cpp" ]; then
  echo "fuzz: no target $target (no fuzz/$target.cpp)" >&2
  exit 2
fi

NIMBREL_PACKAGES+=(clang libclang-rt-14-dev)
nimbrel_install_packages

fuzz_build="${NIMBREL_FUZZ_BUILD:-$NIMBREL_ROOT/build-fuzz}"
if [ ! -f "$fuzz_build/build.ninja" ]; then
  cmake -S "$NIMBREL_ROOT" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNIMBREL_FUZZ=ON \
    -DNIMBREL_BUILD_TESTS=OFF -DNIMBREL_BUILD_BENCH=OFF -DNIMBREL_BUILD_TOOLS=OFF >&2
fi
cmake --build "$fuzz_build" --parallel "$(nproc)" --target "$target" >&2

corpus="$fuzz_build/corpus/$target"
findings="$fuzz_build/findings/$target"
mkdir -p "$corpus" "$findings"
if [ -z "$(ls -A "$corpus")" ]; then
  # Seeds: the fixtures of the tests, as whole files. The package target
  # reads its first byte as the kind of input (0 package, 1 map, 2 settings).
  data="$NIMBREL_ROOT/tests/data"
  n=0
  seed() { cp "$1" "$corpus/seed-$n"; n=$((n + 1)); }
  prefixed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$corpus/seed-$n"; n=$((n + 1)); }
  case "$target" in
    fuzz_package)
      for f in "$data"/level/*.zip; do prefixed 0 "$f"; done
      for f in "$data"/level/*.ove "$data"/level/*.txt; do [ -f "$f" ] && prefixed 1 "$f"; done
      for f in "$data"/level/*.ovei "$data"/level/*.json; do [ -f "$f" ] && prefixed 2 "$f"; done
      ;;
    fuzz_events)
      for f in "$data"/level/*.ovei "$data"/level/*.json; do [ -f "$f" ] && seed "$f"; done
      printf '{"events":[{"row":3,"type":"bg","value":"#fff"},{"row":"1","type":"wait"}]}' >"$corpus/seed-inline"
      ;;
    fuzz_item_table)
      seed "$NIMBREL_ROOT/assets/table.json"
      ;;
    fuzz_ove_reply)
      # A kind byte (3 the upload form), then the status in two bytes.
      printf '\x00\x00\xc8{"ok":true,"token":"ab","user":{"id":1}}' >"$corpus/seed-ok"
      printf '\x00\x01\x90{"ok":false,"error":"no","code":400}' >"$corpus/seed-refused"
      printf '\x00\x01\xf4<html>busy</html>' >"$corpus/seed-html"
      { printf '\x03'; cat "$data/level/level.zip"; printf '\xff\xff\xd8\xff\xe0\xfftitle\xffdesc\xffabc'; } >"$corpus/seed-form"
      ;;
    fuzz_editor_text)
      for f in "$data"/level/*.ove; do prefixed 0 "$f"; done
      for f in "$data"/level/*.ovei; do prefixed 1 "$f"; done
      for f in "$data"/level/*.ove; do prefixed 2 "$f"; done
      ;;
    fuzz_music_cache)
      # A kind byte (0 a cache file, 1 an MP3), then the file: a cache of a
      # one-second track with two bins, a beat, an onset and one stretch,
      # and MP3 frames made by lame when it is there.
      { printf '\x00NBMA\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0\x3f'
        printf '\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00'
        printf '\x10\x20\x08\x10'
        printf '\x00\x00\x00\x00\x00\x00\xe0\x3f\x00\x00\x00\x00\x00\x00\xe0\x3f'
        printf '\x00\x00\x00\x00\x00\x00\xe0\x3f\x00\x00\x00\x00\x00\x00\xe0\x3f\x01\x00\x00\x00'
      } >"$corpus/seed-cache"
      if command -v lame >/dev/null && command -v sox >/dev/null; then
        tmp="$(mktemp -d)"
        sox -n -r 22050 -c 1 "$tmp/click.wav" synth 2 sine 1500 tremolo 2 100 >/dev/null 2>&1 &&
          lame --quiet -b 32 "$tmp/click.wav" "$tmp/click.mp3" &&
          { printf '\x01'; cat "$tmp/click.mp3"; } >"$corpus/seed-mp3"
        rm -rf "$tmp"
      fi
      ;;
    fuzz_site_upload)
      for f in "$data"/level/*.zip; do prefixed 0 "$f"; done
      for f in "$data"/site/cover.*; do prefixed 2 "$f"; done
      ;;
    fuzz_site_request)
      # "@TOKEN@" stands for a signed-in account's token.
      crlf() { printf '%s\r\n' "$@"; }
      body='{"action":"login","account":"fuzzer","password":"wrong"}'
      { crlf "POST /api/auth.php HTTP/1.1" "Host: x" "Content-Type: application/json" \
          "Content-Length: ${#body}" ""; printf '%s' "$body"; } >"$corpus/seed-login"
      # As if through a reverse proxy (the harness trusts its own address).
      { crlf "POST /api/auth.php HTTP/1.1" "Host: x" "Content-Type: application/json" \
          "X-Forwarded-For: 203.0.113.9, 127.0.0.1" "Content-Length: ${#body}" ""; printf '%s' "$body"; } \
        >"$corpus/seed-login-forwarded"
      crlf "GET /api/client.php?action=list&page=2&sort=hot&q=%E5%B1%B1 HTTP/1.1" "Host: x" \
        "Authorization: Bearer @TOKEN@" "" >"$corpus/seed-list"
      crlf "GET /api/client.php?action=me HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" "" >"$corpus/seed-me"
      crlf "POST /api/checkin.php HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" "Content-Length: 0" "" >"$corpus/seed-checkin"
      body='{"id":1}'
      { crlf "POST /api/client.php?action=buy HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" \
          "Content-Length: ${#body}" ""; printf '%s' "$body"; } >"$corpus/seed-buy"
      crlf "GET /api/level/?action=download&id=1 HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" "" >"$corpus/seed-download"
      body='{"action":"create","title":"mine","description":"d"}'
      { crlf "POST /api/collection.php HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" \
          "Content-Length: ${#body}" ""; printf '%s' "$body"; } >"$corpus/seed-collection"
      crlf "GET /cover/1 HTTP/1.1" "Host: x" "" >"$corpus/seed-cover"
      crlf "GET / HTTP/1.1" "Host: x" "" >"$corpus/seed-home"
      crlf "GET /levels/1?lang=zh_hant HTTP/1.1" "Host: x" "Accept-Language: en-GB;q=0.8, zh-Hant-TW" "" >"$corpus/seed-level-page"
      crlf "GET /search?q=%E8%B7%B3&page=2 HTTP/1.1" "Host: x" "Accept-Language: zh-TW,en;q=0.5" "" >"$corpus/seed-search"
      crlf "GET /nowhere HTTP/1.1" "Host: x" "Accept: text/html" "Accept-Language: en" "" >"$corpus/seed-not-found"
      crlf "GET /levels/2/picture HTTP/1.1" "Host: x" "" >"$corpus/seed-picture"
      form="$(mktemp)"
      { crlf "--XyZ" 'Content-Disposition: form-data; name="title"' "" "A title" "--XyZ" \
          'Content-Disposition: form-data; name="price"' "" "5" "--XyZ" \
          'Content-Disposition: form-data; name="file"; filename="a.zip"' "Content-Type: application/zip" ""
        cat "$data/level/level.zip"; crlf "" "--XyZ"
        crlf 'Content-Disposition: form-data; name="cover"; filename="c.png"' "Content-Type: image/png" ""
        cat "$data/site/cover.png"; crlf "" "--XyZ--"; } >"$form"
      { crlf "POST /api/level/index.php?action=upload HTTP/1.1" "Host: x" "Authorization: Bearer @TOKEN@" \
          "Content-Type: multipart/form-data; boundary=XyZ" "Content-Length: $(stat -c %s "$form")" ""
        cat "$form"; } >"$corpus/seed-upload"
      rm -f "$form"
      ;;
    *)
      find "$data" -type f -size -256k | while read -r f; do cp "$f" "$corpus/seed-$(basename "$f")"; done
      ;;
  esac
fi

# Cap memory the way a user's machine would fail: a reader that needs more
# than this for one input is a finding. Timeouts catch decoders that spin.
echo "fuzz: running $target for $seconds s on $corpus" >&2
exec "$fuzz_build/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -max_len=1048576 -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"

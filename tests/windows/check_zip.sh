#!/usr/bin/env bash
# Makes the Windows zip in the build directory given and checks it as a
# Windows user would meet it: it holds exactly the programs, the example,
# the licence, a README.txt and the manual in HTML with an index; every text
# file has CRLF line ends; every link of the manual leads to a file of the
# zip; no example or table of the manual has a stray blank line; and
# headless Chromium renders each page whole, into build/zip-pages/*.png,
# where a reader can look at them.
set -euo pipefail
build=$(cd "$1" && pwd)
(cd "$build" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
stem=tarnkey-$version-windows-x86_64
zip=$build/$stem.zip
. "$(dirname "$0")/../checks.sh"

listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf "$stem/%s\n" LICENSE README.txt doc/index.html doc/tarnkey-dump.1.html \
  doc/tarnkey-lsp.1.html doc/tarnkey.1.html doc/tarnkey.5.html tarnkey-dump.exe tarnkey-lsp.exe \
  tarnkey.exe tarnkey.ini | LC_ALL=C sort)
if [ "$listed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$listed") >&2 || true
  fail "the zip does not hold what it should"
fi

unpacked=$build/zip-contents
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
folder=$unpacked/$stem

for file in "$folder"/LICENSE "$folder"/README.txt "$folder"/tarnkey.ini "$folder"/doc/*.html; do
  text=${file#"$folder"/}
  [ -s "$file" ] || { fail "$text is empty"; continue; }
  # Every line feed comes after a carriage return, and the last line ends.
  if grep -q $'[^\r]$' "$file" || grep -q '^$' "$file" || [ "$(tail -c 1 "$file" | od -An -c)" != '  \n' ]; then
    fail "$text has lines that do not end in CRLF"
  fi
done

for page in "$folder"/doc/*.html; do
  name=$(basename "$page")
  # Each link leads to a file of the zip, and each fragment to an anchor.
  while IFS= read -r target; do
    case $target in
      http:* | https:* | mailto:*) fail "$name links outside the zip: $target" ;;
      '#'*) grep -q "id=\"${target#\#}\"" "$page" || fail "$name: no anchor $target" ;;
      *)
        file=${target%%#*}
        [ -f "$folder/doc/$file" ] || fail "$name links to $target, which the zip does not hold"
        ;;
    esac
  done < <(grep -o 'href="[^"]*"' "$page" | sed 's/^href="//; s/"$//' | sort -u)
  # A break inside an example is a blank line in it.
  if tr -d '\r' <"$page" | awk '/<pre>/ { inside = 1 } inside && /<br\/>|<pre>$/ { bad = 1 }
      /<\/pre>/ { inside = 0 } END { exit !bad }'; then
    fail "$name has a stray blank line in an example or a table"
  fi
done
for page in tarnkey.1 tarnkey-dump.1 tarnkey-lsp.1 tarnkey.5; do
  grep -q "href=\"$page.html\"" "$folder"/doc/index.html || fail "the index does not link $page"
done
for reference in 'tarnkey.5.html"><b>tarnkey</b>(5)' 'tarnkey-dump.1.html"><b>tarnkey-dump</b>(1)'; do
  grep -qF "$reference" "$folder/doc/tarnkey.1.html" || fail "tarnkey(1) does not link $reference"
done

# With TARNKEY_PICTURES=yes (and Debian's chromium), each page whole, as
# a reader sees it in a small window: the page's height is measured first,
# so that the picture holds every table down to the end, and each page must
# be taller than the window and hold the tables that its HTML has.
shots=$build/zip-pages
rm -rf "$shots"
if [ "${TARNKEY_PICTURES:-no}" = yes ]; then
  mkdir -p "$shots"
  chromium_run() {
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --user-data-dir="$shots/profile" --hide-scrollbars "$@" 2>/dev/null
  }
  for page in "$folder"/doc/*.html; do
    name=$(basename "$page" .html)
    measured=$shots/$name.measure.html
    sed 's|</body>|<script>document.body.dataset.height = document.documentElement.scrollHeight</script></body>|' \
      "$page" >"$measured"
    dom=$(chromium_run --window-size=900,1200 --dump-dom "file://$measured") || true
    rm -f "$measured"
    height=$(sed -n 's/.*data-height="\([0-9]*\)".*/\1/p' <<<"$dom")
    [ -n "$height" ] || { fail "Chromium cannot measure $name"; continue; }
    [ "$name" = index ] || [ "$height" -gt 1200 ] || fail "$name is only $height pixels high"
    same "the tables of $name as Chromium shows them" "$(grep -o '<table' "$page" | wc -l)" \
      "$(grep -o '<table' <<<"$dom" | wc -l)"
    chromium_run --window-size="900,$height" --screenshot="$shots/$name.png" "file://$page" \
      >/dev/null || fail "Chromium cannot render $name"
    [ -s "$shots/$name.png" ] || fail "no picture of $name"
  done
  rm -rf "$shots/profile"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$zip holds $(echo "$listed" | wc -l) files"
[ -d "$shots" ] && echo "its pages are pictured in $shots"
exit 0

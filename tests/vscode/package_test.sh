#!/usr/bin/env bash
# The VS Code extension's package: what it holds, and the same bytes from
# two builds in other directories, with another umask and time zone.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
said=$(cmake --build "$build" --target vscode_extension 2>&1) || { echo "$said" >&2; exit 1; }
vsix=$(echo "$build"/tarnkey-*.vsix)
again=$(mktemp -d)
trap 'rm -rf "$again"' EXIT
version=${vsix##*/tarnkey-}
version=${version%.vsix}
# The date that the build gave every member.
epoch=$(python3 -c 'import calendar, sys, zipfile
print(calendar.timegm(zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time + (0, 0, -1)))' "$vsix")
(umask 002 && TZ=Pacific/Auckland misc/vscode/package.sh "$PWD" "$again" "$version" "$epoch" >/dev/null)
cmp "$vsix" "$again/tarnkey-$version.vsix" || { echo "the .vsix differs between two builds" >&2; exit 1; }
members=$(unzip -Z1 "$vsix")
for member in extension/package.json extension/extension.js extension/language-configuration.json \
  extension/syntaxes/tarnkey.tmLanguage.json extension/readme.md extension/LICENSE.txt \
  extension/images/editor.png \
  extension/node_modules/vscode-languageclient/node.js; do
  grep -qxF "$member" <<<"$members" || { echo "the .vsix lacks $member" >&2; exit 1; }
done
unzip -p "$vsix" extension/package.json | grep -q "\"version\": \"$version.0.0\"" ||
  { echo "the .vsix has another version than $version.0.0" >&2; exit 1; }
echo "the VS Code extension $(basename "$vsix"): $(wc -l <<<"$members") members, the same from two builds"

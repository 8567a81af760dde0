#!/usr/bin/env bash
# Packs the VS Code extension, tarnkey-VERSION.vsix, into OUT: the files of
# misc/vscode, the licence, and the language client from npm, packed by
# npm's @vscode/vsce; then written again with its members in name order and
# every date SOURCE_DATE_EPOCH's, so that every build gives the same bytes.
#   package.sh SOURCE_DIR OUT VERSION EPOCH
set -euo pipefail
source_dir=$1 out=$2 version=$3 epoch=$4
stage=$out/vscode-extension
tools=$out/vscode-tools
rm -rf "$stage"
mkdir -p "$stage/syntaxes" "$tools"
cd "$source_dir/misc/vscode"
cp extension.js language-configuration.json README.md "$stage/"
cp syntaxes/tarnkey.tmLanguage.json "$stage/syntaxes/"
mkdir -p "$stage/images" && cp images/editor.png "$stage/images/"
cp "$source_dir/LICENSE" "$stage/LICENSE"
sed "s/@PROJECT_VERSION@/$version/" package.json.in >"$stage/package.json"
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
[ -x "$tools/node_modules/.bin/vsce" ] ||
  npm install --prefix "$tools" --no-save --ignore-scripts @vscode/vsce@3.6.0 >/dev/null
(cd "$stage" && npm install --omit=dev --ignore-scripts --no-package-lock >/dev/null)
vsix=$out/tarnkey-$version.vsix
# vsce's advice to bundle the client is shown only where the packing fails.
if ! said=$(cd "$stage" && "$tools/node_modules/.bin/vsce" package --no-update-package-json \
  --allow-missing-repository --skip-license --no-rewrite-relative-links \
  --out "$vsix.unsorted" 2>&1); then
  echo "$said" >&2
  exit 1
fi
python3 - "$vsix.unsorted" "$vsix" "$epoch" <<'PY'
import sys, time, zipfile
source, target, epoch = sys.argv[1], sys.argv[2], int(sys.argv[3])
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip holds no date before 1980
with zipfile.ZipFile(source) as packed, zipfile.ZipFile(target, "w") as out:
    for name in sorted(packed.namelist()):
        member = zipfile.ZipInfo(name, stamp)
        member.compress_type = zipfile.ZIP_DEFLATED
        member.external_attr = 0o644 << 16
        member.create_system = 3
        out.writestr(member, packed.read(name), compresslevel=9)
PY
rm "$vsix.unsorted"
echo "$vsix"

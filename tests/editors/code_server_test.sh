#!/usr/bin/env bash
# VS Code itself, as code-server in headless Chromium, with the extension
# built here installed by --install-extension and tarnkey-lsp installed as
# a user installs it (code_server.js): the language, the problems that
# tarnkey -c -W counts, and a typed fix. A screenshot of the editor with
# its diagnostics is kept as BUILD_DIR/code-server.png.
#   code_server_test.sh SOURCE_DIR BUILD_DIR CODE_SERVER_DIR
. "$(dirname "$0")/common.sh" "$1" "$2"
tools=$3
entry=$tools/node_modules/code-server/out/node/entry.js
[ -f "$entry" ] || skip "no code-server in $tools (tests/run_all.sh installs it)"
[ -x /usr/bin/chromium ] || skip "Debian's chromium is not installed"
vsix=$(echo "$build_dir"/tarnkey-*.vsix)
[ -f "$vsix" ] || skip "no .vsix in $build_dir: cmake --build $build_dir --target vscode_extension"

# Every file of code-server's and of the browser's in the test's own
# directory; the server found by the setting of the user, as the PATH of
# the extension host is the login shell's.
mkdir -p home user/User extensions folder
cp typed.tarnkey folder/
printf '{"tarnkey.server.path": "%s", "workbench.startupEditor": "none",
  "security.workspace.trust.enabled": false, "telemetry.telemetryLevel": "off",
  "extensions.autoCheckUpdates": false, "extensions.autoUpdate": false}\n' \
  "$work/usr/bin/tarnkey-lsp" >user/User/settings.json
export HOME=$work/home
node "$entry" --install-extension "$vsix" --extensions-dir extensions --user-data-dir user \
  >install.log 2>&1 || { cat install.log >&2; exit 1; }
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
node "$entry" --auth none --bind-addr "127.0.0.1:$port" --disable-telemetry --disable-update-check \
  --user-data-dir user --extensions-dir extensions folder >server.log 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q "HTTP server listening" server.log && break; sleep 0.1; done

errors=$(compiler_findings typed.tarnkey | grep -c ' error ' || true)
warnings=$(compiler_findings typed.tarnkey | grep -c ' warning ' || true)
NODE_PATH=$tools/node_modules timeout 180 node "$source_dir/tests/editors/code_server.js" \
  "http://127.0.0.1:$port/?folder=$work/folder" typed.tarnkey "$errors" "$warnings" seen \
  "$build_dir/code-server.png" "$work/chromium" || { cat seen server.log >&2; exit 1; }
{
  echo "problems $errors errors, $warnings warnings"
  echo "language tarnkey"
  compiler_findings typed.tarnkey | sed 's/^\([0-9]*\):[0-9]* /diagnostic \1 /'
} >want
cat >>want <<EOF2
after the fix 0 errors, $warnings warnings
quick fix Write '\e' for '\x1b'
after the quick fix 0 errors, $((warnings - 1)) warnings
completion word-backspace word-delete word-left word-right
hover Key \e[A: the 3 bytes 1B 5B 41, which Up usually sends.
outline typed.tarnkey > #line-edit > \e[A
EOF2
same want seen "VS Code showed other diagnostics than tarnkey -c -W, or a feature of the server went wrong"
# Formatted and saved: the file is laid out (a second layout changes
# nothing), with the tab before line 3's key gone.
tarnkey-lsp --format folder/typed.tarnkey >formatted
cmp folder/typed.tarnkey formatted || { echo "Format Document left the source not laid out" >&2; exit 1; }
sed -n 3p folder/typed.tarnkey | grep -q '^cl' || { echo "Format Document did not lay out line 3" >&2; exit 1; }
echo "VS Code $(node "$entry" --version | awk '{ print $NF }' | tail -1): the extension's language," \
  "the $errors error and $warnings warnings of tarnkey -c -W, a typed fix, a quick fix, completion," \
  "hover, the outline and formatting (screenshot: $build_dir/code-server.png)"

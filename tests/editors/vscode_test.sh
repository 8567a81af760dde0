#!/usr/bin/env bash
# VS Code's protocol library (npm's vscode-languageserver-protocol and
# vscode-jsonrpc) driving the installed server from Node, in UTF-16.
#   vscode_test.sh SOURCE_DIR BUILD_DIR [NODE_MODULES]
. "$(dirname "$0")/common.sh" "$1" "$2"
modules=${3:-$source_dir/build-node/node_modules}
command -v node >/dev/null || skip "Node is not installed"
[ -d "$modules/vscode-languageserver-protocol" ] ||
  skip "no vscode-languageserver-protocol in $modules (tests/run_all.sh installs it)"

NODE_PATH=$modules timeout 60 node "$source_dir/tests/editors/vscode_client.js" \
  "$work/usr/bin/tarnkey-lsp" "$work/typed.tarnkey" "$work/seen"
{
  echo "encoding utf-16"
  compiler_findings typed.tarnkey
  echo 'completion 52 code 24 2:7-2:11'
  printf 'hover Key cl\303\251\360\237\230\200: the 8 bytes 63 6C C3 A9 F0 9F 98 80.\n'
  echo "exit 0"
} >want
same want seen "VS Code's library saw other diagnostics than tarnkey -c -W prints"
echo "VS Code's protocol library: diagnostics, completion and hover in UTF-16"

#!/usr/bin/env bash
# The VS Code extension's grammar against the golden scopes of the fixtures
# and of tests/vscode/grammar (grammar_test.js), with VS Code's own
# tokenizer from npm.
#   grammar_test.sh SOURCE_DIR [NODE_MODULES]
set -euo pipefail
source_dir=$1
modules=${2:-$source_dir/build-node/node_modules}
command -v node >/dev/null || { echo "skipped: Node is not installed"; exit 77; }
for module in vscode-textmate vscode-oniguruma; do
  [ -d "$modules/$module" ] ||
    { echo "skipped: no $module in $modules (tests/run_all.sh installs it)"; exit 77; }
done
NODE_PATH=$modules exec node "$source_dir/tests/vscode/grammar_test.js" \
  "$source_dir/misc/vscode/syntaxes/tarnkey.tmLanguage.json" \
  "$source_dir/tests/vscode/grammar" "$source_dir/tests/diagnostics"

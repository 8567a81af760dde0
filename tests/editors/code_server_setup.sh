#!/usr/bin/env bash
# Installs VS Code as code-server (npm's code-server 4.100, VS Code 1.100)
# and puppeteer-core into DIR, by hand, as its install scripts would
# download binaries: its native modules are built here, and ripgrep is
# Debian's. Does nothing where DIR holds them already.
#   code_server_setup.sh DIR
set -euo pipefail
dir=$1
entry=$dir/node_modules/code-server/out/node/entry.js
[ -f "$entry" ] && [ -d "$dir/node_modules/puppeteer-core" ] && exit 0
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false
mkdir -p "$dir"
npm install --prefix "$dir" --no-save --ignore-scripts code-server@4.100.3 puppeteer-core@24.43.1
(cd "$dir" && npm_config_yes=true npm rebuild argon2)
vscode=$dir/node_modules/code-server/lib/vscode
(cd "$vscode" && npm install --unsafe-perm --omit=dev --ignore-scripts)
mkdir -p "$vscode/node_modules/@vscode/ripgrep/bin"
ln -sf /usr/bin/rg "$vscode/node_modules/@vscode/ripgrep/bin/rg"
(cd "$vscode" && npm_config_yes=true npm rebuild --unsafe-perm)
(cd "$vscode/extensions" && npm install --unsafe-perm --omit=dev --ignore-scripts)
ln -sfn node_modules "$vscode/node_modules.asar"
(cd "$vscode/bin/remote-cli" && ln -sf code-linux.sh code-server)
(cd "$vscode/bin/helpers" && ln -sf browser-linux.sh browser.sh)
# It writes a configuration file into the home directory: a home of its own.
HOME=$dir/home node "$entry" --version

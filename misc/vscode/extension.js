// The tarnkey extension: starts tarnkey-lsp for tarnkey sources, from the
// setting tarnkey.server.path or the PATH, and says plainly where it finds
// none; "tarnkey: Restart the language server" starts it again.
'use strict';
const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The server's program: the setting's, where it names one, else the first
// tarnkey-lsp on the PATH; null where there is none.
function serverProgram() {
  const configured = vscode.workspace.getConfiguration('tarnkey').get('server.path', '');
  const runnable = (file) => {
    try {
      fs.accessSync(file, fs.constants.X_OK);
      return fs.statSync(file).isFile();
    } catch {
      return false;
    }
  };
  if (configured) return runnable(configured) ? configured : null;
  const name = process.platform === 'win32' ? 'tarnkey-lsp.exe' : 'tarnkey-lsp';
  for (const directory of (process.env.PATH || '').split(path.delimiter)) {
    if (directory && runnable(path.join(directory, name))) return path.join(directory, name);
  }
  return null;
}

async function start() {
  const command = serverProgram();
  if (command === null) {
    const configured = vscode.workspace.getConfiguration('tarnkey').get('server.path', '');
    vscode.window.showWarningMessage(
      configured
        ? `tarnkey: ${configured}, which the setting tarnkey.server.path names, cannot be run; ` +
            'tarnkey sources are not checked.'
        : 'tarnkey: tarnkey-lsp is not on the PATH, so tarnkey sources are not checked; install ' +
            'it, or name it in the setting tarnkey.server.path.');
    return;
  }
  client = new LanguageClient('tarnkey', 'tarnkey-lsp', { command, args: ['--stdio'] }, {
    documentSelector: [{ language: 'tarnkey' }],
  });
  await client.start();
}

async function restart() {
  if (client !== undefined) {
    const running = client;
    client = undefined;
    await running.stop();
  }
  await start();
}

async function activate(context) {
  context.subscriptions.push(
    vscode.commands.registerCommand('tarnkey.restartServer', restart),
    vscode.workspace.onDidChangeConfiguration((change) => {
      if (change.affectsConfiguration('tarnkey.server.path')) restart();
    }));
  await start();
}

function deactivate() {
  return client === undefined ? undefined : client.stop();
}

module.exports = { activate, deactivate };

// Drives tarnkey-lsp from Node with VS Code's own protocol library, as
// VS Code's client does: in UTF-16, over the server's standard streams.
// Writes what it sees to OUT, a line each: the agreed encoding, each
// diagnostic as "LINE:COLUMN SEVERITY MESSAGE" (the column turned back
// into bytes from 1, as tarnkey -W counts), a completion, a hover and the
// exit status.
//   node vscode_client.js SERVER SOURCE OUT
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const rpc = require('vscode-jsonrpc/node');
const lsp = require('vscode-languageserver-protocol');

const [server, source, out] = process.argv.slice(2);
const seen = [];
const child = spawn(server, ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createMessageConnection(
  new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
const published = new Promise((resolve) =>
  connection.onNotification(lsp.PublishDiagnosticsNotification.type, resolve));
connection.listen();

function byteColumn(line, character) {
  // A JavaScript string counts UTF-16 code units, as the session does.
  return Buffer.byteLength(line.slice(0, character), 'utf8') + 1;
}

async function main() {
  const text = fs.readFileSync(source, 'utf8');
  const uri = 'file://' + source;
  const document = { textDocument: { uri } };
  const initialized = await connection.sendRequest(lsp.InitializeRequest.type, {
    processId: process.pid, rootUri: null, capabilities: {},
  });
  seen.push('encoding ' + initialized.capabilities.positionEncoding);
  await connection.sendNotification(lsp.InitializedNotification.type, {});
  await connection.sendNotification(lsp.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'tarnkey', version: 1, text },
  });
  const lines = text.split(/\r\n|\r|\n/);
  const diagnostics = (await published).diagnostics.map((d) => {
    const start = d.range.start;
    return [start.line, byteColumn(lines[start.line], start.character),
      `${start.line + 1}:${byteColumn(lines[start.line], start.character)} ` +
      `${d.severity === lsp.DiagnosticSeverity.Error ? 'error' : 'warning'} ${d.message}`];
  });
  diagnostics.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  for (const d of diagnostics) seen.push(d[2]);

  // The action of line 3 comes after the emoji, which UTF-16 counts as
  // two units.
  const completion = await connection.sendRequest(lsp.CompletionRequest.type,
    { ...document, position: { line: 2, character: 9 } });
  const quit = completion.items.find((item) => item.label === 'quit');
  const { start, end } = quit.textEdit.range;
  seen.push(`completion ${completion.items.length} ${quit.detail} ` +
    `${start.line}:${start.character}-${end.line}:${end.character}`);
  const hover = await connection.sendRequest(lsp.HoverRequest.type,
    { ...document, position: { line: 2, character: 4 } });
  seen.push('hover ' + hover.contents.value.split('\n')[0]);
  await connection.sendRequest(lsp.ShutdownRequest.type);
  await connection.sendNotification(lsp.ExitNotification.type);
}

child.on('exit', (code) => {
  seen.push('exit ' + code);
  fs.writeFileSync(out, seen.join('\n') + '\n');
  process.exit(0);
});
main().catch((error) => {
  seen.push('failed: ' + error);
  child.kill();
});

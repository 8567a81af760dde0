// The TextMate grammar of the VS Code extension, tokenized by VS Code's own
// engine (npm's vscode-textmate and vscode-oniguruma), against the golden
// scopes beside each source: NAME.scopes beside NAME.tarnkey, a line for
// each token that has scopes of its own, "LINE:FIRST-LAST SCOPE...", with
// columns from 1 in UTF-16 code units, as VS Code counts them. A changed
// scope fails with its line and column; TARNKEY_UPDATE_SCOPES=1 writes the
// files instead.
//   node grammar_test.js GRAMMAR DIRECTORY...
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

async function main() {
  const [grammarFile, ...directories] = process.argv.slice(2);
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  const registry = new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () =>
      textmate.parseRawGrammar(fs.readFileSync(grammarFile, 'utf8'), grammarFile),
  });
  const grammar = await registry.loadGrammar('source.tarnkey');
  let failures = 0, sources = 0;
  for (const directory of directories) {
    for (const name of fs.readdirSync(directory).sort()) {
      if (!name.endsWith('.tarnkey')) continue;
      const source = path.join(directory, name);
      const lines = fs.readFileSync(source, 'utf8').split(/\r?\n/);
      if (lines[lines.length - 1] === '') lines.pop();
      const scopes = [];
      let state = textmate.INITIAL;
      lines.forEach((line, index) => {
        const result = grammar.tokenizeLine(line, state);
        for (const token of result.tokens) {
          const own = token.scopes.filter((scope) => scope !== 'source.tarnkey');
          if (own.length > 0 && token.endIndex > token.startIndex)
            scopes.push(`${index + 1}:${token.startIndex + 1}-${token.endIndex} ${own.join(' ')}`);
        }
        state = result.ruleStack;
      });
      const got = scopes.join('\n') + '\n';
      const golden = source.replace(/\.tarnkey$/, '.scopes');
      ++sources;
      if (process.env.TARNKEY_UPDATE_SCOPES === '1') {
        fs.writeFileSync(golden, got);
        continue;
      }
      const want = fs.existsSync(golden) ? fs.readFileSync(golden, 'utf8') : '';
      if (got === want) continue;
      ++failures;
      const wanted = want.split('\n'), gotten = got.split('\n');
      const first = wanted.findIndex((line, i) => line !== gotten[i]);
      console.error(`${source}: the scopes differ from ${path.basename(golden)}:`);
      console.error(`  want ${wanted[first] || '(nothing)'}`);
      console.error(`  got  ${gotten[first] || '(nothing)'}`);
    }
  }
  if (failures > 0) process.exit(1);
  console.log(`the grammar gives ${sources} sources their golden scopes`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

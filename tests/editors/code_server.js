// VS Code itself (code-server, in Debian's headless Chromium, through
// puppeteer-core) with the tarnkey extension installed, driven by the keys
// a user presses: a source opened gets the language and the problems that
// tarnkey -c -W counts; a fix typed makes its error go, a quick fix its
// warning; completion, a hover and the outline's breadcrumbs; Format
// Document and a save. Writes what it sees to OUT, a line each, and a
// screenshot of the editor with its diagnostics to SHOT.
//   node code_server.js URL FILE ERRORS WARNINGS OUT SHOT PROFILE
'use strict';
const fs = require('fs');
const puppeteer = require('puppeteer-core');

const [url, file, errors, warnings, out, shot, profile] = process.argv.slice(2);
const seen = [];
const say = (line) => seen.push(line);
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The errors and warnings that the status bar's problems item counts, as
// "E errors, W warnings", once they are `wanted`, or after 60 seconds.
async function problems(page, wanted) {
  let said = '';
  for (let waited = 0; waited < 60000; waited += 250) {
    const label = await page.$eval('[id="status.problems"]', (e) => e.getAttribute('aria-label'))
      .catch(() => '');
    const count = (kind) => ((label || '').match(new RegExp(kind + ': (\\d+)')) || [0, 0])[1];
    said = `${count('Errors')} errors, ${count('Warnings')} warnings`;
    if (said === wanted) break;
    await pause(250);
  }
  return said;
}

// The start of line `line`, through Go to Line.
async function goto(page, line) {
  await keys(page, 'Control', 'KeyG');
  await page.waitForSelector('.quick-input-widget input', { visible: true });
  await page.keyboard.type(String(line));
  await page.keyboard.press('Enter');
  await page.keyboard.press('Home');
  await pause(300);
}

async function keys(page, ...names) {
  for (const name of names) await page.keyboard.down(name);
  for (const name of names.reverse()) await page.keyboard.up(name);
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', `--user-data-dir=${profile}`],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1200, height: 700 });
    await page.goto(url, { waitUntil: 'domcontentloaded' });
    await page.waitForSelector('.monaco-workbench', { timeout: 60000 });
    await page.waitForSelector('[id="status.problems"]', { timeout: 60000 });
    // Quick Open, as a user opens a file.
    await keys(page, 'Control', 'KeyP');
    await page.waitForSelector('.quick-input-widget input', { visible: true });
    await page.keyboard.type(file);
    await page.waitForFunction(
      (name) => [...document.querySelectorAll('.quick-input-list .monaco-list-row')]
        .some((row) => row.textContent.includes(name)),
      { timeout: 60000 }, file);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.monaco-editor .view-lines', { visible: true });
    say('problems ' + await problems(page, `${errors} errors, ${warnings} warnings`));
    say('language ' + await page.$eval('[id="status.editor.mode"]', (e) => e.textContent.trim()));
    // The Problems panel (Ctrl-Shift-M): each diagnostic as "LINE SEVERITY
    // MESSAGE", in its order (its columns count UTF-16 units, not bytes).
    await keys(page, 'Control', 'Shift', 'KeyM');
    await page.waitForSelector('.markers-panel .monaco-list-row', { visible: true });
    await pause(500);
    for (const row of await page.$$eval('.markers-panel .monaco-list-row',
                                        (rows) => rows.map((e) => e.getAttribute('aria-label')))) {
      const found = /^(Error|Warning): (.*) at line (\d+) and character \d+\./.exec(row);
      if (found) say(`diagnostic ${found[3]} ${found[1].toLowerCase()} ${found[2]}`);
    }
    await page.screenshot({ path: shot });
    await keys(page, 'Control', 'Shift', 'KeyM');
    // The misspelt action at the end of line 3 typed again: its error goes.
    await keys(page, 'Control', 'KeyG');
    await page.waitForSelector('.quick-input-widget input', { visible: true });
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await page.keyboard.press('End');
    for (let i = 0; i < 4; ++i) await page.keyboard.press('Backspace');
    await page.keyboard.type('quit');
    say('after the fix ' + await problems(page, `0 errors, ${warnings} warnings`));

    // The quick fix of line 4's "\x", offered at its start: a warning goes.
    await goto(page, 4);
    await keys(page, 'Control', 'Period');
    await page.waitForSelector('.action-widget .monaco-list-row', { visible: true });
    say('quick fix ' + await page.$eval('.action-widget .monaco-list-row.focused',
                                        (e) => e.textContent.trim()));
    await page.keyboard.press('Enter');
    say('after the quick fix ' + await problems(page, `0 errors, ${warnings - 1} warnings`));

    // Completion at a new last line, in the line-edit section.
    await keys(page, 'Control', 'End');
    await page.keyboard.type('w wo');
    await keys(page, 'Control', 'Space');
    await page.waitForSelector('.suggest-widget .monaco-list-row', { visible: true });
    await pause(500);
    say('completion ' + (await page.$$eval('.suggest-widget .monaco-list-row .label-name',
                                            (rows) => rows.map((e) => e.textContent.trim()))).join(' '));
    await page.keyboard.press('Escape');
    await keys(page, 'Shift', 'Home');  // what was typed goes again
    await page.keyboard.press('Backspace');

    // The hover of line 7's key, and where the outline puts it.
    await goto(page, 7);
    await keys(page, 'Control', 'KeyK');
    await keys(page, 'Control', 'KeyI');
    await page.waitForSelector('.monaco-hover .hover-contents', { visible: true });
    // (VS Code shows the blanks of a plain text as no-break spaces.)
    say('hover ' + (await page.$eval('.monaco-hover .hover-contents', (e) => e.innerText))
      .split('\n')[0].replace(/\u00a0/g, ' '));
    await page.keyboard.press('Escape');
    say('outline ' + (await page.$$eval('.breadcrumbs-control .monaco-breadcrumb-item .label-name',
                                         (items) => items.map((e) => e.textContent.trim())))
      .join(' > '));

    // Format Document (Ctrl-Shift-I on Linux), then save: the file on
    // disk is the layout.
    await keys(page, 'Control', 'Shift', 'KeyI');
    await pause(1000);
    await keys(page, 'Control', 'KeyS');
    await pause(1000);
  } finally {
    fs.writeFileSync(out, seen.join('\n') + '\n');
    await browser.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});

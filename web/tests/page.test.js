// SPDX-License-Identifier: GPL-3.0-or-later
// The game's page in Debian's chromium: the title and its tune, keys that
// steer a pair, pictures that match the headless host's dot for dot, the
// best-players table across a reload, and uploaded tables checked by the
// game's own reader.
// Environment: PUFFY_PAGE_DIR (the built page, default ../../build-web/page),
// PUFFY_WORLD_EXE (the native program, default ../../build-release/puffy_world).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');
const {
  ROOT, DATE, WIDTH, HEIGHT, headlessShots, canvasRGB, shotRGB, assertSamePicture, dotAt, waitFor, waitForPicture,
  copyOfPage, keysToLevelSelect, playToNameEntry, assertClean,
} = require('./util.js');

let site, served;
before(async () => {
  // A copy of the page, so that script files can sit in its folder.
  served = copyOfPage();
  site = await harness.start(served);
});
after(async () => {
  if (site) await site.close();
  fs.rmSync(served, { recursive: true, force: true });
});

// --- the tests ---------------------------------------------------------------
test('the title appears at once, silent until a first key starts its tune', async () => {
  const expected = headlessShots('wait 3\nshot title.png\n', ['title.png']);
  const opened = await site.open();
  const { page } = opened;
  await waitForPicture(page, expected['title.png'], 'the title');
  await waitFor(page, () => window.puffy.tones.dropped >= 4);
  assert.equal(await page.textContent('#notice'), 'press a key to start');
  const before = await page.evaluate(() => window.puffy.tones);
  assert.equal(before.scheduled, 0, 'no tone sounds before a key');
  assert.ok(before.dropped > 0, 'the tune plays on the game\'s clock all the same');

  await page.keyboard.press('Enter');  // starts the sound only
  await waitFor(page, () => window.puffy.tones.scheduled >= 8);
  const after = await page.evaluate(() => window.puffy.tones);
  assert.equal(await page.textContent('#notice'), '');
  // The title tune: C1 G1 C1 G1, then B-flat 0 and F1 twice, each a staccato eighth of 0.1875 s,
  // on the audio clock with the very length it has on the game's clock.
  for (const [frequency, start, end, from, to] of after.log.filter(([f]) => f > 0)) {
    assert.ok([131, 196, 117, 175].includes(frequency), `tone of ${frequency} Hz`);
    assert.equal(end - start, 187500);
    assert.ok(Math.abs((to - from) - 0.1875) < 1e-9, `sounds ${to - from} s`);
  }
  // Still the title: the first key was not the game's.
  assertSamePicture(await canvasRGB(page), expected['title.png'], 'the title after the first key');
  assertClean(opened);
  await opened.context.close();
});

test('keys steer the falling pair', async () => {
  const opened = await site.open(`?date=${DATE}`);
  const { page } = opened;
  await keysToLevelSelect(page);
  await page.keyboard.press('Enter');  // NORMAL: play

  // Which well columns hold something other than the empty well's colour, read
  // down the middle of each column (the well's lines run between the columns).
  const middleX = (k) => Math.round((200 + 56 * k + 28 + 203) * WIDTH / 1003);
  const takenColumns = (rgb) => {
    const empty = dotAt(rgb, middleX(5), HEIGHT - 4);
    const columns = [];
    for (let k = 0; k < 6; ++k) {
      let y = 2;
      while (y < HEIGHT - 2 && dotAt(rgb, middleX(k), y) === empty) ++y;
      if (y < HEIGHT - 2) columns.push(k);
    }
    return columns;
  };
  const waitForColumns = async (columns, what) => {
    let seen = null;
    for (const end = Date.now() + 5000; Date.now() < end;) {
      seen = takenColumns(await canvasRGB(page));
      if (seen.join() === columns.join()) return;
      await page.waitForTimeout(50);
    }
    assert.deepEqual(seen, columns, what);
  };
  await waitForColumns([2, 3], 'the pair enters in the middle');
  // A held key remembers one press: one step at a time.
  await page.keyboard.press('ArrowLeft');
  await waitForColumns([1, 2], 'one step left');
  await page.keyboard.press('ArrowLeft');
  await waitForColumns([0, 1], 'two steps left');
  await page.keyboard.press('ArrowRight');
  await waitForColumns([1, 2], 'one step right');
  assertClean(opened);
  await opened.context.close();
});

test('a script shows the same pictures as the headless host, from the address or from a file', async () => {
  const script = 'wait 3\nshot title.png\npress RETURN\nwait 5\nshot instructions.png\n' +
                 'press RETURN\nwait 2\npress RIGHT\nwait 1\nshot level.png\n';
  const names = ['title.png', 'instructions.png', 'level.png'];
  const expected = headlessShots(script, names);
  fs.writeFileSync(path.join(served, 'look.txt'), script);
  for (const query of [`?script-text=${encodeURIComponent(script)}`, '?script=look.txt']) {
    const opened = await site.open(`${query}&date=${DATE}`);
    const { page } = opened;
    await waitFor(page, () => window.puffy.ended !== null);
    assert.deepEqual(await page.evaluate(() => window.puffy.ended), { status: 0, message: '' });
    for (const name of names) assertSamePicture(await shotRGB(page, name), expected[name], `${query}: ${name}`);
    // The canvas keeps the last screen once the script has run out.
    assertSamePicture(await canvasRGB(page), expected['level.png'], `${query}: the canvas at the end`);
    assertClean(opened);
    await opened.context.close();
  }
});

test('a bad script, or one from outside the page\'s folder, is refused and nothing runs', async () => {
  const cases = [
    { query: `?script-text=${encodeURIComponent('wait 1\njump 3\n')}`, message: /^script: line 2: unknown command "jump"$/ },
    { query: '?script=https%3A%2F%2Fexample.com%2Fs.txt', message: /^script name not allowed: https:\/\/example.com\/s.txt$/ },
    { query: '?script=..%2Fs.txt', message: /^script name not allowed: \.\.\/s.txt$/ },
    { query: '?script=missing.txt', message: /^cannot read script missing.txt$/ },
  ];
  for (const c of cases) {
    const opened = await site.open(c.query);
    await waitFor(opened.page, () => window.puffy.ended !== null);
    const ended = await opened.page.evaluate(() => window.puffy.ended);
    assert.equal(ended.status, 2, c.query);
    assert.match(ended.message, c.message, c.query);
    assert.equal(await opened.page.evaluate(() => window.puffy.pictures), 0, c.query);
    assert.deepEqual(opened.foreign, [], c.query);
    await opened.context.close();
  }
});

test('the table a game writes survives a reload, in the file\'s own bytes', async () => {
  // The visitor's own files: no date of a link (such a run uses fresh copies of the shipped files).
  const opened = await site.open();
  const { page } = opened;
  const today = await page.evaluate(() => window.puffy.today());
  await playToNameEntry(page);
  // "ＡＢ": RETURN on A, one step right, RETURN on B; then ESC, which saves the table.
  for (const key of ['a', 'Enter', 'ArrowRight', 'Enter', 'Escape']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(700);
  }
  await waitFor(page, () => window.puffy.table && window.puffy.table.ok && window.puffy.table.rows[0][2] === 'ＡＢ');

  // A new visit: the table below the canvas is the one just written, as the game reads it.
  await page.goto(site.url);
  await waitFor(page, () => window.puffy.table !== null);
  const shown = await page.evaluate(() => window.puffy.table);
  assert.equal(shown.ok, true);
  assert.deepEqual(shown.rows[0].slice(2), ['ＡＢ', today]);
  assert.equal(shown.rows.length, 10);
  assert.match(await page.textContent('#best-table'), /ＡＢ/);
  // Kept as the file's bytes: ten lines ending in CR LF, the name in Shift-JIS between quotes.
  const bytes = Buffer.from(await page.evaluate(() => localStorage.getItem('puffy_world/PUFFY_W.DAT')), 'base64');
  const lines = bytes.toString('latin1').split('\r\n');
  assert.equal(lines.length, 11);
  assert.equal(lines[10], '');
  assert.ok(bytes.includes(Buffer.from([0x2c, 0x22, 0x82, 0x60, 0x82, 0x61, 0x22, 0x2c])), 'the name in Shift-JIS');
  // And the game itself reads that file after the reload.
  assert.equal(Buffer.from(await page.evaluate(() => Array.from(window.puffy.gameFile('PUFFY_W.DAT')))).compare(bytes), 0);
  assertClean(opened);
  await opened.context.close();
});

test('an uploaded table is read as the game reads it: a bad one is refused with the game\'s message', async () => {
  const shipped = fs.readFileSync(path.join(ROOT, 'data', 'PUFFY_W.DAT'));
  const good = Buffer.concat([Buffer.from('1200,5,"'), Buffer.from([0x82, 0xa0, 0x82, 0xa2]), Buffer.from('","2026-01-02"\r\n'),
                              Buffer.from(shipped.toString('latin1').split('\r\n').slice(1).join('\r\n'), 'latin1')]);
  const cases = [
    { what: 'a short file', bytes: Buffer.from('100,3,"X","2026-01-01"\r\n'), refused: 'input past end of PUFFY_W.DAT' },
    { what: 'a word for a score', bytes: Buffer.from(shipped.toString('latin1').replace(/^0/, 'lots'), 'latin1'),
      refused: 'not a number in PUFFY_W.DAT: "lots"' },
    { what: 'an empty file', bytes: Buffer.alloc(0), refused: 'input past end of PUFFY_W.DAT' },
    { what: 'a good table with a Shift-JIS name', bytes: good, first: ['1200', '5', 'あい', '2026-01-02'] },
  ];
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.table !== null);
  const storedTable = () => page.evaluate(() => localStorage.getItem('puffy_world/PUFFY_W.DAT'));
  for (const c of cases) {
    const before = await storedTable();
    await page.setInputFiles('#upload', { name: 'PUFFY_W.DAT', mimeType: 'application/octet-stream', buffer: c.bytes });
    await waitFor(page, () => document.getElementById('upload-status').textContent !== '');
    const line = await page.textContent('#upload-status');
    if (c.refused) {
      assert.equal(line, `Refused: ${c.refused}`, c.what);
      assert.equal(await storedTable(), before, `${c.what}: the kept table is untouched`);
    } else {
      assert.match(line, /^Loaded/, c.what);
      assert.equal(Buffer.from(await storedTable(), 'base64').compare(c.bytes), 0, `${c.what}: kept byte for byte`);
      assert.deepEqual((await page.evaluate(() => window.puffy.table)).rows[0], c.first, c.what);
      // And the game itself now reads it, and the page offers it back as it was.
      const inGame = await page.evaluate(() => Array.from(window.puffy.gameFile('PUFFY_W.DAT')));
      assert.equal(Buffer.from(inGame).compare(c.bytes), 0, `${c.what}: the game's file`);
      // (The button's click as an event: this chromium takes no mouse input from playwright-core 1.49.)
      const [download] = await Promise.all([page.waitForEvent('download'), page.dispatchEvent('#download', 'click')]);
      assert.equal(download.suggestedFilename(), 'PUFFY_W.DAT');
      assert.equal(fs.readFileSync(await download.path()).compare(c.bytes), 0, `${c.what}: downloaded`);
    }
    await page.evaluate(() => { document.getElementById('upload-status').textContent = ''; });
  }
  assertClean(opened);
  await opened.context.close();
});

test('a damaged data file in the browser\'s storage stops the game with its message, as on the desktop', async () => {
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.table !== null);
  await page.evaluate(() => localStorage.setItem('puffy_world/PUFFY_S.DAT', btoa('8,fast,100\r\n')));
  // The speed setting is read after the title and the instructions, reached by keys (a
  // script's run would use fresh copies of the shipped files).
  await page.goto(site.url);
  await waitFor(page, () => window.puffy.firstPicture !== null);
  await page.waitForTimeout(1500);
  await page.keyboard.press('Shift');  // the sound
  await page.keyboard.press('Enter');
  await page.waitForTimeout(4000);
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.puffy.ended !== null);
  assert.deepEqual(await page.evaluate(() => window.puffy.ended), { status: 1, message: 'not a number in PUFFY_S.DAT: "fast"' });
  assert.equal(await page.textContent('#status'), 'The program stopped with an error: not a number in PUFFY_S.DAT: "fast"');
  // The stored file is left as it was for the player to see.
  assert.equal(await page.evaluate(() => atob(localStorage.getItem('puffy_world/PUFFY_S.DAT'))), '8,fast,100\r\n');
  assertClean(opened);
  await opened.context.close();
});

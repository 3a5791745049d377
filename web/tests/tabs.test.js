// SPDX-License-Identifier: GPL-3.0-or-later
// The visitor's stored files: two tabs saving together keep both entries and
// show each other's, a stored value that cannot be decoded is reported with a
// way back to the shipped file, a link's script or date never reads or writes
// them, and an upload holding more than a table can hold is refused.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');
const {
  ROOT, DATE, headlessShots, shotRGB, assertSamePicture, waitFor, copyOfPage, assertClean, playToNameEntry, pressEach,
} = require('./util.js');

let site, served;
before(async () => {
  served = copyOfPage();
  site = await harness.start(served);
});
after(async () => {
  if (site) await site.close();
  fs.rmSync(served, { recursive: true, force: true });
});

const SHIPPED_TABLE = fs.readFileSync(path.join(ROOT, 'data', 'PUFFY_W.DAT'));
const storedFile = (page, name) => page.evaluate((n) => localStorage.getItem(`puffy_world/${n}`), name);
const shownNames = (page) => page.evaluate(() => (window.puffy.table && window.puffy.table.ok ? window.puffy.table.rows.map((r) => r[2]) : []));

test('two tabs finishing a game together keep both entries, and each shows the other\'s', async () => {
  const first = await site.open();
  const second = await first.context.newPage();
  const errors = [];
  second.on('pageerror', (error) => errors.push(error.message));
  await second.goto(site.url);
  // Both games are played at once, each to its name entry.
  await Promise.all([playToNameEntry(first.page), playToNameEntry(second)]);
  // "ＡＢ" in one, "Ｃ" in the other; their ESC saves the table at the same moment.
  await Promise.all([pressEach(first.page, ['a', 'Enter', 'ArrowRight', 'Enter']),
                     pressEach(second, ['a', 'ArrowRight', 'ArrowRight', 'Enter'])]);
  await Promise.all([first.page.keyboard.press('Escape'), second.keyboard.press('Escape')]);
  const both = (names) => names.includes('ＡＢ') && names.includes('Ｃ');
  for (const page of [first.page, second]) {
    await waitFor(page, () => {
      const t = window.puffy.table;
      return t && t.ok && t.rows.some((r) => r[2] === 'ＡＢ') && t.rows.some((r) => r[2] === 'Ｃ');
    });
    assert.ok(both(await shownNames(page)));
  }
  // The stored table holds both, read as the game reads it, ten lines still.
  const bytes = Buffer.from(await storedFile(first.page, 'PUFFY_W.DAT'), 'base64');
  assert.equal(bytes.toString('latin1').split('\r\n').length, 11);
  await first.page.reload();
  await waitFor(first.page, () => window.puffy.table !== null);
  assert.ok(both(await shownNames(first.page)), 'kept across a reload');
  assert.deepEqual(errors, []);
  assertClean(first);
  await first.context.close();
});

test('a stored file that cannot be decoded is reported, and restored to the shipped one at the player\'s choice', async () => {
  for (const name of ['PUFFY_W.DAT', 'PUFFY_S.DAT']) {
    const opened = await site.open();
    const { page } = opened;
    await waitFor(page, () => window.puffy.table !== null);
    await page.evaluate((n) => localStorage.setItem(`puffy_world/${n}`, '%%% not base64 %%%'), name);
    await page.reload();
    // Not a blank page: a message naming the file, and the button to restore it.
    await waitFor(page, () => !document.getElementById('restore').hidden);
    assert.match(await page.textContent('#status'), new RegExp(name.replace('.', '\\.')), name);
    assert.equal(await page.textContent('#restore'), `Restore the shipped ${name}`);
    assert.ok(await page.evaluate(() => window.puffy.firstPicture !== null), `${name}: the game still starts`);
    // Nothing is changed until the player chooses.
    assert.equal(await storedFile(page, name), '%%% not base64 %%%', name);
    await Promise.all([page.waitForNavigation(), page.dispatchEvent('#restore', 'click')]);
    await waitFor(page, () => window.puffy.table !== null);
    const restored = Buffer.from(await storedFile(page, name), 'base64');
    assert.equal(restored.compare(fs.readFileSync(path.join(ROOT, 'data', name))), 0, `${name}: the shipped bytes`);
    assert.equal(await page.evaluate(() => document.getElementById('restore').hidden), true);
    assertClean(opened);
    await opened.context.close();
  }
});

test('a link\'s script or date runs on fresh copies of the shipped files and leaves the stored ones alone', async () => {
  // The stored speed is not the shipped one, and a table of the visitor's own.
  const storedSpeed = Buffer.from('7,65,150\r\n').toString('base64');
  const storedTable = Buffer.from(SHIPPED_TABLE.toString('latin1').replace(/^0,0,""/, '500,2,"X"'), 'latin1').toString('base64');
  // Into the speed select with ESC on the instructions, and out of it with RETURN: it saves the speed.
  const script = 'wait 3\npress RETURN\nwait 4\npress ESC\nwait 3\nshot speed.png\npress RETURN\nwait 3\n';
  const expected = headlessShots(script, ['speed.png']);
  fs.writeFileSync(path.join(served, 'speed.txt'), script);
  for (const query of [`?script-text=${encodeURIComponent(script)}&date=${DATE}`, '?script=speed.txt']) {
    const opened = await site.open();
    const { page } = opened;
    await waitFor(page, () => window.puffy.table !== null);
    await page.evaluate(([s, t]) => {
      localStorage.setItem('puffy_world/PUFFY_S.DAT', s);
      localStorage.setItem('puffy_world/PUFFY_W.DAT', t);
    }, [storedSpeed, storedTable]);
    await page.goto(`${site.url}${query}`);
    await waitFor(page, () => window.puffy.ended !== null);
    assert.deepEqual(await page.evaluate(() => window.puffy.ended), { status: 0, message: '' }, query);
    // The speed select showed the shipped speed, not the stored one.
    assertSamePicture(await shotRGB(page, 'speed.png'), expected['speed.png'], `${query}: the speed select`);
    assert.equal(await storedFile(page, 'PUFFY_S.DAT'), storedSpeed, `${query}: the stored speed`);
    assert.equal(await storedFile(page, 'PUFFY_W.DAT'), storedTable, `${query}: the stored table`);
    assert.match(await page.textContent('#upload-status'), /fresh copies of the shipped files/);
    assertClean(opened);
    await opened.context.close();
  }
  // A date alone does the same: the game's table is the shipped one.
  const opened = await site.open();
  await opened.page.evaluate((t) => localStorage.setItem('puffy_world/PUFFY_W.DAT', t), storedTable);
  await opened.page.goto(`${site.url}?date=${DATE}`);
  await waitFor(opened.page, () => window.puffy.firstPicture !== null);
  assert.equal(Buffer.from(await opened.page.evaluate(() => Array.from(window.puffy.gameFile('PUFFY_W.DAT')))).compare(SHIPPED_TABLE), 0);
  await opened.context.close();
});

test('an upload holding more than a table can hold is refused, and the stored table kept', async () => {
  const line = (score, name) => Buffer.concat([Buffer.from(`${score},1,"`), name, Buffer.from('","2026-01-02"\r\n')]);
  const cases = [
    { what: 'a good table and junk after it', bytes: Buffer.concat([SHIPPED_TABLE, Buffer.from('junk\r\n')]),
      refused: 'something follows the last line of PUFFY_W.DAT' },
    { what: 'a good table and a megabyte of zeros', bytes: Buffer.concat([SHIPPED_TABLE, Buffer.alloc(1 << 20)]),
      refused: `PUFFY_W.DAT is larger than a table can be (${SHIPPED_TABLE.length + (1 << 20)} bytes)` },
    { what: 'an eleventh line', bytes: Buffer.concat([SHIPPED_TABLE, line(1, Buffer.from('X'))]),
      refused: 'something follows the last line of PUFFY_W.DAT' },
    { what: 'a name of eight letters', bytes: Buffer.concat([line(100, Buffer.alloc(16, 0x82)), ...SHIPPED_TABLE.toString('latin1').split('\r\n').slice(1, 10).map((l) => Buffer.from(`${l}\r\n`, 'latin1'))]),
      refused: 'a name longer than seven letters in line 1 of PUFFY_W.DAT' },
  ];
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.table !== null);
  const before = await storedFile(page, 'PUFFY_W.DAT');
  for (const c of cases) {
    await page.setInputFiles('#upload', { name: 'PUFFY_W.DAT', mimeType: 'application/octet-stream', buffer: c.bytes });
    await waitFor(page, () => document.getElementById('upload-status').textContent !== '');
    assert.equal(await page.textContent('#upload-status'), `Refused: ${c.refused}`, c.what);
    assert.equal(await storedFile(page, 'PUFFY_W.DAT'), before, `${c.what}: the stored table is untouched`);
    await page.evaluate(() => { document.getElementById('upload-status').textContent = ''; });
  }
  assertClean(opened);
  await opened.context.close();
});

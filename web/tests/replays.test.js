// SPDX-License-Identifier: GPL-3.0-or-later
// Replays in the page, in the desktop's format and exact across hosts: one
// recorded headless plays in the page to its recorded final picture, with the
// viewer's pause, step, speeds and jumps on the way; a game recorded in the
// page plays headless to the page's final picture and files; both are of
// format 2, whose tone lines and data files' hash each host checks alike; a
// replay that no longer matches is reported; the visitor's files are never touched.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');
const {
  ROOT, PAGE_DIR, DATE, canvasRGB, assertSamePicture, waitFor, waitForPicture, assertClean, headlessRun, pngRGB,
  playToNameEntry, pressEach, MENU_SCRIPT,
} = require('./util.js');

let site;
before(async () => { site = await harness.start(PAGE_DIR); });
after(async () => { if (site) await site.close(); });

const SHIPPED_REPLAY = fs.readFileSync(path.join(ROOT, 'replays', 'whole_game.replay'));
const replayState = (page) => page.evaluate(() => window.puffy.replay);
const chooseReplay = (page, bytes) =>
  page.setInputFiles('#replay-file', { name: 'game.replay', mimeType: 'text/plain', buffer: bytes });
// A replay's text with the first line matching `pattern` rewritten by `change`.
const edited = (text, pattern, change) => {
  const lines = text.split('\n');
  const at = lines.findIndex((line) => pattern.test(line));
  assert.ok(at >= 0, `a line matching ${pattern}`);
  lines[at] = change(lines[at]);
  return lines.join('\n');
};
// The data files' hash on an end line of format 2, changed.
const otherFiles = (line) => line.replace(/[0-9a-f]{16}$/, (hash) => (hash[0] === '0' ? '1' : '0') + hash.slice(1));
// As the desktop writes format 2: a line for each tone, counted on the end line, which ends with the data files' hash.
function assertFormatTwo(text, what) {
  assert.match(text, /^PUFFY_WORLD replay 2\n/, what);
  const tones = (text.match(/^tone \d+ \d+ \d+ \d+$/gm) || []).length;
  const end = text.match(/^end \d+ \w+ [0-9a-f]{16} (\d+) [0-9a-f]{16} [0-9a-f]{16}$/m);
  assert.ok(end, `${what}: an end line with the data files' hash`);
  assert.ok(tones > 0, `${what}: tone lines`);
  assert.equal(Number(end[1]), tones, `${what}: the tones counted on the end line`);
}
async function playInPage(page, text) {
  await chooseReplay(page, Buffer.from(text, 'latin1'));
  await page.dispatchEvent('#viewer [data-rate="0"]', 'click');
  await waitFor(page, () => window.puffy.replay && window.puffy.replay.result !== null, null, 120000);
  return (await replayState(page)).result;
}

test('a replay recorded headless plays in the page to its final picture, with the viewer\'s controls on the way', async () => {
  const headless = headlessRun(['--replay', 'game.replay', '--final-shot', 'final.png'], { 'game.replay': SHIPPED_REPLAY });
  assert.equal(headless.status, 0, headless.stderr);
  const final = pngRGB(headless.files['final.png']);
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.table !== null);
  const table = await page.evaluate(() => localStorage.getItem('puffy_world/PUFFY_W.DAT'));
  await chooseReplay(page, SHIPPED_REPLAY);
  await waitFor(page, () => window.puffy.replay && window.puffy.replay.at > 3000);
  assert.equal((await replayState(page)).length, 157000, 'the length from the file');

  // Paused, the replay's clock stands still; a step plays on to the next frame and stops again.
  await page.dispatchEvent('#viewer-pause', 'click');
  await page.waitForTimeout(300);
  const paused = (await replayState(page)).at;
  await page.waitForTimeout(1000);
  assert.equal((await replayState(page)).at, paused, 'paused');
  await page.dispatchEvent('#viewer-step', 'click');
  await waitFor(page, (at) => window.puffy.replay.at > at && window.puffy.replay.paused, paused);
  const stepped = (await replayState(page)).at;
  assert.ok(stepped - paused <= 200, `a step of ${stepped - paused} ms`);
  await page.waitForTimeout(800);
  assert.equal((await replayState(page)).at, stepped, 'paused again after the step');
  await page.dispatchEvent('#viewer-pause', 'click');

  // Four times as fast.
  await page.dispatchEvent('#viewer [data-rate="4"]', 'click');
  const from = (await replayState(page)).at, started = Date.now();
  await page.waitForTimeout(2000);
  const ratio = ((await replayState(page)).at - from) / (Date.now() - started);
  assert.ok(ratio > 2.5 && ratio < 4.5, `${ratio} times real time`);
  await page.dispatchEvent('#viewer [data-rate="1"]', 'click');

  // A jump forward runs on unseen to the moment; one back starts again from the beginning.
  for (const target of [600, 300]) {
    await page.evaluate((v) => {
      const range = document.getElementById('progress');
      range.value = String(v);
      range.dispatchEvent(new Event('change'));
    }, target);
    await waitFor(page, (ms) => Math.abs(window.puffy.replay.at - ms) < 3000, target * 157);
  }
  // And to the end as fast as it goes: the recorded final picture, and no mismatch.
  await page.dispatchEvent('#viewer [data-rate="0"]', 'click');
  await waitFor(page, () => window.puffy.replay.result !== null, null, 120000);
  assert.deepEqual((await replayState(page)).result, { status: 0, message: '' });
  assert.equal(await page.textContent('#replay-status'), 'The replay ended as recorded.');
  assertSamePicture(await canvasRGB(page), final, 'the final picture');
  // The replay ran on its own copies: the visitor's table is as it was.
  assert.equal(await page.evaluate(() => localStorage.getItem('puffy_world/PUFFY_W.DAT')), table);
  assertClean(opened);
  await opened.context.close();
});

test('a replay that no longer matches its recording is reported, and a damaged file refused', async () => {
  const text = SHIPPED_REPLAY.toString('latin1');
  const cases = [
    // A key the recorded run never took: the game differs from there on.
    { what: 'a changed key', bytes: Buffer.from(text.replace(/^key (\d+) LEFT$/m, 'key $1 RIGHT'), 'latin1'),
      status: 1, message: /^the replay no longer matches the recording at poll point \d+/ },
    { what: 'a damaged file', bytes: Buffer.from(text.replace('PUFFY_WORLD replay 1', 'PUFFY_WORLD replay 99'), 'latin1'),
      status: 2, message: /^replay: / },
  ];
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  for (const c of cases) {
    await chooseReplay(page, c.bytes);
    await page.dispatchEvent('#viewer [data-rate="0"]', 'click');
    await waitFor(page, () => window.puffy.replay && window.puffy.replay.result !== null, null, 120000);
    const { result } = await replayState(page);
    assert.equal(result.status, c.status, c.what);
    assert.match(result.message, c.message, c.what);
    assert.match(await page.textContent('#replay-status'), /does not match its recording/, c.what);
  }
  assertClean(opened);
  await opened.context.close();
});

test('a game recorded in the page plays headless to the page\'s final picture and files', async () => {
  const opened = await site.open();
  const { page } = opened;
  await playToNameEntry(page);
  await pressEach(page, ['a', 'Enter', 'Escape']);  // "Ａ", saved
  await waitFor(page, () => window.puffy.table && window.puffy.table.rows[0][2] === 'Ａ');
  await page.keyboard.press('End');  // STOP: the ending, and the end of the run
  await waitFor(page, () => window.puffy.ended !== null && window.puffy.recordings.length === 1);
  const recording = await page.evaluate(() => window.puffy.recordings[0]);
  const finalPicture = await canvasRGB(page);
  const files = {};
  for (const name of ['PUFFY_S.DAT', 'PUFFY_W.DAT']) files[name] = Buffer.from(await page.evaluate((n) => Array.from(window.puffy.gameFile(n)), name));
  // Offered for download, in the desktop's format.
  assert.match(recording, /^PUFFY_WORLD replay \d+\nhost window\nclock real\n/);
  assertFormatTwo(recording, 'the page\'s recording');
  const [download] = await Promise.all([page.waitForEvent('download'), page.dispatchEvent('#recorded a', 'click')]);
  assert.match(download.suggestedFilename(), /^puffy_world-\d{8}-\d{6}\.replay$/);
  assert.equal(fs.readFileSync(await download.path(), 'latin1'), recording);

  const headless = headlessRun(['--replay', 'page.replay', '--data-dir', '.', '--final-shot', 'final.png'], { 'page.replay': recording });
  assert.equal(headless.status, 0, headless.stderr);
  assertSamePicture(pngRGB(headless.files['final.png']), finalPicture, 'the final picture');
  for (const name of ['PUFFY_S.DAT', 'PUFFY_W.DAT']) assert.equal(headless.files[name].compare(files[name]), 0, `${name} as the page wrote it`);
  // The page's hash of its files is the one the desktop checks: another one is caught at the end.
  const changed = headlessRun(['--replay', 'page.replay'], { 'page.replay': edited(recording, /^end /, otherFiles) });
  assert.equal(changed.status, 1);
  assert.match(changed.stderr, /error: the replay no longer matches the recording at poll point \d+: the data files as the run left them differ/);
  // And played in the page again, it ends as recorded.
  await chooseReplay(page, Buffer.from(recording));
  await page.dispatchEvent('#viewer [data-rate="0"]', 'click');
  await waitFor(page, () => window.puffy.replay && window.puffy.replay.result !== null, null, 120000);
  assert.deepEqual((await replayState(page)).result, { status: 0, message: '' });
  await waitForPicture(page, finalPicture, 'the final picture again');
  assertClean(opened);
  await opened.context.close();
});

test('a headless recording of format 2 plays in the page, its tones and data files checked there', async () => {
  const script = `${MENU_SCRIPT}press RETURN\nwait 4\npress LEFT\nwait 2\npress F5\nwait 3\npress STOP\nwait 5\n`;
  const headless = headlessRun(['--script', 'game.txt', '--date', DATE, '--record', 'game.replay', '--final-shot', 'final.png'], { 'game.txt': script });
  assert.equal(headless.status, 0, headless.stderr);
  const text = headless.files['game.replay'].toString('latin1');
  assertFormatTwo(text, 'the headless recording');
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  assert.deepEqual(await playInPage(page, text), { status: 0, message: '' });
  await waitForPicture(page, pngRGB(headless.files['final.png']), 'the final picture');
  const cases = [
    { what: 'a tone changed', text: edited(text, /^tone /, (line) => line.replace(/^(tone \d+) (\d+)/, (all, head, hz) => `${head} ${Number(hz) + 1}`)),
      message: /^the replay no longer matches the recording at poll point \d+: the tone sounded here is .*, the recorded one / },
    { what: 'other data files', text: edited(text, /^end /, otherFiles),
      message: /^the replay no longer matches the recording at poll point \d+: the data files as the run left them differ/ },
  ];
  for (const c of cases) {
    const result = await playInPage(page, c.text);
    assert.equal(result.status, 1, c.what);
    assert.match(result.message, c.message, c.what);
  }
  assertClean(opened);
  await opened.context.close();
});

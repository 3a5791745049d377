// SPDX-License-Identifier: GPL-3.0-or-later
// What the browser tests share: the headless host's screenshots of a script,
// the canvas and the page's shots as RGB, pictures compared dot for dot, and
// waiting for the page.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');

const ROOT = path.resolve(__dirname, '../..');
const PAGE_DIR = process.env.PUFFY_PAGE_DIR || path.join(ROOT, 'build-web/page');
const EXE = process.env.PUFFY_WORLD_EXE || path.join(ROOT, 'build-release/puffy_world');
const DATE = '2026-12-24';
const WIDTH = 640, HEIGHT = 400;

// The headless host's screenshots of `script` (name -> RGB bytes), run in a fresh folder with the shipped data.
function headlessShots(script, names) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'puffy-headless-'));
  try {
    for (const name of ['PUFFY_S.DAT', 'PUFFY_W.DAT']) fs.copyFileSync(path.join(ROOT, 'data', name), path.join(dir, name));
    fs.writeFileSync(path.join(dir, 'script.txt'), script);
    execFileSync(EXE, ['--headless', '--script', 'script.txt', '--date', DATE], { cwd: dir });
    const shots = {};
    for (const name of names) {
      const png = PNG.sync.read(fs.readFileSync(path.join(dir, name)));
      assert.equal(png.width, WIDTH);
      assert.equal(png.height, HEIGHT);
      shots[name] = rgbOf(png.data, 4);
    }
    return shots;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function rgbOf(data, stride) {
  const rgb = Buffer.alloc(WIDTH * HEIGHT * 3);
  for (let i = 0; i < WIDTH * HEIGHT; ++i) data.copy(rgb, 3 * i, stride * i, stride * i + 3);
  return rgb;
}

// The canvas as RGB bytes (its own 640 x 400 dots, whatever its size on the page).
async function canvasRGB(page) {
  const base64 = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
    let s = '';
    for (let i = 0; i < data.length; i += 4) s += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return btoa(s);
  });
  return Buffer.from(base64, 'base64');
}

async function shotRGB(page, name) {
  const base64 = await page.evaluate((n) => {
    const shot = window.puffy.shots[n];
    if (!shot) return null;
    let s = '';
    for (let i = 0; i < shot.length; i += 0x8000) s += String.fromCharCode.apply(null, shot.subarray(i, i + 0x8000));
    return btoa(s);
  }, name);
  assert.ok(base64, `the page made no shot ${name}`);
  return Buffer.from(base64, 'base64');
}

// Fails naming the first differing dot and how many differ.
function assertSamePicture(actual, expected, what) {
  assert.equal(actual.length, expected.length, `${what}: size`);
  let differing = 0, first = -1;
  for (let i = 0; i < WIDTH * HEIGHT; ++i) {
    if (actual[3 * i] !== expected[3 * i] || actual[3 * i + 1] !== expected[3 * i + 1] || actual[3 * i + 2] !== expected[3 * i + 2]) {
      if (first < 0) first = i;
      ++differing;
    }
  }
  assert.equal(differing, 0, `${what}: ${differing} dots differ, the first at (${first % WIDTH}, ${Math.floor(first / WIDTH)})`);
}

const dotAt = (rgb, x, y) => rgb.readUIntBE(3 * (y * WIDTH + x), 3);

async function waitFor(page, predicate, arg, timeout = 20000) {
  await page.waitForFunction(predicate, arg, { timeout, polling: 50 });
}

// Waits until the canvas shows `rgb` dot for dot (the comparison runs in the page).
async function waitForPicture(page, rgb, what, timeout = 20000) {
  await page.evaluate((base64) => {
    const bytes = atob(base64);
    window.expectedPicture = Uint8Array.from(bytes, (c) => c.charCodeAt(0));
  }, rgb.toString('base64'));
  try {
    await page.waitForFunction(() => {
      const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data;
      const expected = window.expectedPicture;
      for (let i = 0, j = 0; i < data.length; i += 4, j += 3)
        if (data[i] !== expected[j] || data[i + 1] !== expected[j + 1] || data[i + 2] !== expected[j + 2]) return false;
      return true;
    }, null, { timeout, polling: 100 });
  } catch (error) {
    assertSamePicture(await canvasRGB(page), rgb, what);  // names the first differing dot
    throw error;
  }
}


// Through the title and the instructions to the level select with real keys,
// each step taken once the screen before it is wholly shown.
const MENU_SCRIPT = 'wait 3\nshot title.png\npress RETURN\nwait 4\nshot instructions.png\npress RETURN\nwait 2\nshot level.png\n';
async function keysToLevelSelect(page) {
  const pictures = headlessShots(MENU_SCRIPT, ['title.png', 'instructions.png', 'level.png']);
  await waitForPicture(page, pictures['title.png'], 'the title');
  await page.keyboard.press('Shift');  // the sound
  await page.keyboard.press('Enter');
  await waitForPicture(page, pictures['instructions.png'], 'the instructions');
  // A screen empties the keyboard buffer once it is drawn: a key in that moment would be lost.
  await page.waitForTimeout(300);
  await page.keyboard.press('Enter');
  await waitForPicture(page, pictures['level.png'], 'the level select');
  await page.waitForTimeout(300);
}

function assertClean(opened) {
  assert.deepEqual(opened.errors, [], 'errors on the page');
  assert.deepEqual(opened.foreign, [], 'requests outside the page\'s folder');
}

// From the title to the name entry: NORMAL, every pair dropped where it
// enters until the game-over siren sounds (its first tone is 999 Hz) and the
// buzz after it ends on 50 Hz; then the striped well waits for a key.
async function playToNameEntry(page) {
  await keysToLevelSelect(page);
  await page.keyboard.press('Enter');  // NORMAL
  const sounded = (frequency) => page.evaluate((f) => window.puffy.tones.log.some(([g]) => g === f), frequency);
  for (const end = Date.now() + 90000; !(await sounded(999));) {
    assert.ok(Date.now() < end, 'the game ends');
    await page.keyboard.press('ArrowDown');
    await page.waitForTimeout(100);
  }
  await waitFor(page, () => window.puffy.tones.log.some(([f]) => f === 50));
  await page.waitForTimeout(500);
}

// Keys pressed one by one, each when the screen can take it.
async function pressEach(page, keys) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await page.waitForTimeout(700);
  }
}

// The headless program run in a fresh folder holding the shipped data files
// (and `files`: name -> bytes) with `args`; the folder's files after it, and its status.
function headlessRun(args, files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'puffy-headless-'));
  try {
    for (const name of ['PUFFY_S.DAT', 'PUFFY_W.DAT']) fs.copyFileSync(path.join(ROOT, 'data', name), path.join(dir, name));
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    let status = 0, stderr = '';
    try {
      execFileSync(EXE, ['--headless', ...args], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (error) {
      status = error.status;
      stderr = String(error.stderr);
    }
    const out = {};
    for (const name of fs.readdirSync(dir)) out[name] = fs.readFileSync(path.join(dir, name));
    return { status, stderr, files: out };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A PNG's dots as RGB.
function pngRGB(bytes) {
  const png = PNG.sync.read(bytes);
  assert.equal(png.width, WIDTH);
  assert.equal(png.height, HEIGHT);
  return rgbOf(png.data, 4);
}

// A copy of the page in a folder of its own (script files can sit beside it).
function copyOfPage() {
  const served = fs.mkdtempSync(path.join(os.tmpdir(), 'puffy-page-'));
  for (const name of fs.readdirSync(PAGE_DIR)) fs.copyFileSync(path.join(PAGE_DIR, name), path.join(served, name));
  return served;
}

module.exports = {
  ROOT, PAGE_DIR, EXE, DATE, WIDTH, HEIGHT, headlessShots, rgbOf, canvasRGB, shotRGB, assertSamePicture, dotAt,
  waitFor, waitForPicture, copyOfPage, keysToLevelSelect, assertClean, headlessRun, pngRGB, MENU_SCRIPT,
  playToNameEntry, pressEach,
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The page on other devices and habits: sound started by the first real
// gesture whatever keys came before, a whole game and a name entered by touch
// alone in a phone's emulation, the picture crisp at every size, a layout that
// fits a laptop's screen, the page's volume keys, and the pause of a hidden tab.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const harness = require('./harness.js');
const { headlessShots, waitFor, waitForPicture, MENU_SCRIPT, assertClean, PAGE_DIR } = require('./util.js');

let site;
before(async () => { site = await harness.start(PAGE_DIR); });
after(async () => { if (site) await site.close(); });

const PHONE = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// Where the canvas stands and how many device pixels each of its dots takes.
const canvasFit = (page) => page.evaluate(() => {
  const rect = document.getElementById('screen').getBoundingClientRect();
  return {
    left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, width: rect.width,
    perDot: (rect.width * devicePixelRatio) / 640, perDotDown: (rect.height * devicePixelRatio) / 400,
    innerWidth, innerHeight, smooth: document.getElementById('screen').classList.contains('smooth'),
  };
});

test('the first gesture starts the sound whatever keys came before; those keys are the game\'s', async () => {
  // A browser that lets a page sound only after a gesture, as a visitor's does.
  const strict = await harness.start(PAGE_DIR, { args: ['--autoplay-policy=document-user-activation-required'] });
  try {
    const opened = await strict.open('', 'puffy_world.html', {}, async (page) => {
      // The module waits until the keys are in: they are the page's very first inputs.
      let release;
      const held = new Promise((resolve) => { release = resolve; });
      await page.route('**/puffy_world.wasm', async (route) => { await held; await route.continue(); });
      return release;
    });
    const { page, before: release } = opened;
    // Looked at without the gesture the test tool's own evaluation would grant.
    const cdp = await opened.context.newCDPSession(page);
    const look = async (expression) =>
      (await cdp.send('Runtime.evaluate', { expression, returnByValue: true, userGesture: false })).result.value;
    const state = () => look(`({ gesture: navigator.userActivation.hasBeenActive, sound: window.puffy.soundState(),
                                 notice: document.getElementById('notice').textContent, given: window.puffy.keysGiven })`);
    assert.deepEqual(await state(), { gesture: false, sound: 'none', notice: 'press a key to start', given: [] });
    await page.keyboard.press('Shift');
    await page.keyboard.press('Escape');
    // Neither counts as a gesture: the sound waits, the notice stays, and ESC went to the game.
    assert.deepEqual(await state(), { gesture: false, sound: 'suspended', notice: 'press a key to start', given: ['ESC'] });
    await page.keyboard.press('a');
    release();
    await waitFor(page, () => window.puffy.tones.scheduled >= 4);
    assert.equal(await page.textContent('#notice'), '');
    // The title's tune, heard: the letter only started the sound, and ESC before it was
    // emptied from the keyboard buffer by the title, as any key typed before it is.
    const tones = await page.evaluate(() => window.puffy.tones.log.filter(([f]) => f > 0).map(([f]) => f));
    assert.deepEqual(tones.slice(0, 4), [131, 196, 131, 196]);
    assert.deepEqual(await page.evaluate(() => window.puffy.keysGiven), ['ESC']);
    assert.equal(await page.evaluate(() => window.puffy.ended), null, 'still the title');
    assertClean(opened);
    await opened.context.close();
  } finally {
    await strict.close();
  }
});

test('a phone: the picture crisp at device pixel ratio 3 in both orientations, controls for thumbs', async () => {
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    const opened = await site.open('', 'puffy_world.html', { ...PHONE, viewport });
    const { page } = opened;
    await waitFor(page, () => window.puffy.firstPicture !== null);
    const fit = await canvasFit(page);
    const what = `${viewport.width} x ${viewport.height}`;
    // Whole device pixels a dot, the same across and down (to the layout's rounding of CSS pixels).
    assert.ok(Math.abs(fit.perDot - Math.round(fit.perDot)) < 0.01 && Math.round(fit.perDot) >= 1, `${what}: ${fit.perDot} device pixels a dot`);
    assert.ok(Math.abs(fit.perDot - fit.perDotDown) < 0.01, what);
    assert.equal(fit.smooth, false, what);
    assert.ok(fit.left >= 0 && fit.top >= 0 && fit.right <= fit.innerWidth && fit.bottom <= fit.innerHeight, `${what}: on screen ${JSON.stringify(fit)}`);
    // Centred across the screen.
    assert.ok(Math.abs(fit.left - (fit.innerWidth - fit.right)) <= 2, `${what}: centred (${fit.left}, ${fit.innerWidth - fit.right})`);
    // Every control on screen, beside the picture in landscape and below it in portrait, and none on the picture.
    const buttons = await page.$$eval('.pad button', (list) => list.map((b) => b.getBoundingClientRect().toJSON()));
    assert.equal(buttons.length, 7);
    for (const b of buttons) {
      assert.ok(b.width >= 44 && b.height >= 44, `${what}: a button for a thumb`);
      assert.ok(b.right <= fit.innerWidth && b.bottom <= fit.innerHeight + 1, `${what}: a button on screen`);
      assert.ok(b.bottom <= fit.top || b.top >= fit.bottom || b.right <= fit.left || b.left >= fit.right, `${what}: beside the picture`);
    }
    if (viewport.width > viewport.height) assert.ok(fit.perDot >= 1.99, `${what}: the picture at least twice as large`);
    assertClean(opened);
    await opened.context.close();
  }
});

test('a whole game and a name entered by touch alone on a phone', async () => {
  const opened = await site.open('', 'puffy_world.html', { ...PHONE, viewport: { width: 390, height: 844 } });
  const { page } = opened;
  const tap = (key) => page.tap(`.pad button[data-key="${key}"]`);
  const pictures = headlessShots(MENU_SCRIPT, ['title.png', 'instructions.png', 'level.png']);
  await waitForPicture(page, pictures['title.png'], 'the title');
  // A tap on the picture is the gesture that starts the sound, and nothing else.
  assert.equal(await page.textContent('#notice'), 'tap the picture to start the sound');
  await page.tap('#screen');
  await waitFor(page, () => window.puffy.tones.scheduled > 0);
  assert.equal(await page.textContent('#notice'), '');
  assert.deepEqual(await page.evaluate(() => window.puffy.keysGiven), []);
  await tap('RETURN');
  await waitForPicture(page, pictures['instructions.png'], 'the instructions');
  await page.waitForTimeout(300);
  await tap('RETURN');
  await waitForPicture(page, pictures['level.png'], 'the level select');
  await page.waitForTimeout(300);
  await tap('RETURN');  // NORMAL
  const sounded = (frequency) => page.evaluate((f) => window.puffy.tones.log.some(([g]) => g === f), frequency);
  for (const end = Date.now() + 90000; !(await sounded(999));) {
    assert.ok(Date.now() < end, 'the game ends');
    await tap('DOWN');
    await page.waitForTimeout(100);
  }
  await waitFor(page, () => window.puffy.tones.log.some(([f]) => f === 50));
  await page.waitForTimeout(500);
  // Any key leaves the striped well; then "ＡＢ": RETURN on A, → and RETURN on B; ESC saves the table.
  for (const key of ['RETURN', 'RETURN', 'RIGHT', 'RETURN', 'ESC']) {
    await tap(key);
    await page.waitForTimeout(700);
  }
  await waitFor(page, () => window.puffy.table && window.puffy.table.ok && window.puffy.table.rows[0][2] === 'ＡＢ');
  // STOP asks a second time before it ends the program.
  await page.tap('#touch-stop');
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.puffy.ended), null, 'one tap of STOP ends nothing');
  await page.tap('#touch-stop');
  await waitFor(page, () => window.puffy.ended !== null);
  assert.deepEqual(await page.evaluate(() => window.puffy.ended), { status: 0, message: '' });
  assertClean(opened);
  await opened.context.close();
});

test('a laptop\'s screen of 1366 x 768 holds the whole page, centred, without scrolling', async () => {
  const opened = await site.open('', 'puffy_world.html', { viewport: { width: 1366, height: 768 } });
  const { page } = opened;
  await waitFor(page, () => window.puffy.table !== null);
  const box = await page.evaluate(() => {
    const rects = [...document.getElementById('layout').children].filter((e) => e.offsetParent).map((e) => e.getBoundingClientRect());
    const upload = document.getElementById('upload').getBoundingClientRect();
    return {
      left: Math.min(...rects.map((r) => r.left)), right: Math.max(...rects.map((r) => r.right)),
      uploadBottom: upload.bottom, scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight, innerWidth, innerHeight,
    };
  });
  assert.ok(box.scrollWidth <= box.innerWidth && box.scrollHeight <= box.innerHeight, `scrolls: ${JSON.stringify(box)}`);
  assert.ok(box.uploadBottom <= box.innerHeight, 'the upload above the fold');
  assert.ok(Math.abs(box.left - (box.innerWidth - box.right)) <= 2, `centred: ${box.left}, ${box.innerWidth - box.right}`);
  const fit = await canvasFit(page);
  assert.equal(fit.perDot, 1);
  // The full-screen button fills the screen with the page, and leaves it again.
  await page.dispatchEvent('#fullscreen', 'click');
  await waitFor(page, () => document.fullscreenElement !== null);
  await page.dispatchEvent('#fullscreen', 'click');
  await waitFor(page, () => document.fullscreenElement === null);
  assertClean(opened);
  await opened.context.close();
});

test('a window too small for one device pixel a dot shows the best smooth fit', async () => {
  const opened = await site.open('', 'puffy_world.html', { viewport: { width: 420, height: 300 } });
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  const fit = await canvasFit(page);
  assert.equal(fit.smooth, true);
  assert.ok(fit.perDot < 1 && fit.perDot > 0.5, `${fit.perDot} device pixels a dot`);
  assert.ok(fit.right <= fit.innerWidth && fit.bottom <= fit.innerHeight, 'the whole picture on screen');
  assertClean(opened);
  await opened.context.close();
});

test('M, - and = mute and set the volume as in the window, and are not the game\'s', async () => {
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  await page.keyboard.press('Shift');  // the sound
  const volume = () => page.evaluate(() => window.puffy.volume);
  const cases = [['-', { volume: 90, muted: false }], ['-', { volume: 80, muted: false }], ['=', { volume: 90, muted: false }],
                 ['m', { volume: 90, muted: true }], ['m', { volume: 90, muted: false }]];
  for (const [key, expected] of cases) {
    await page.keyboard.press(key);
    assert.deepEqual(await volume(), expected, key);
    assert.equal(await page.inputValue('#volume'), String(expected.volume));
  }
  assert.deepEqual(await page.evaluate(() => window.puffy.keysGiven), []);
  // Kept for the next visit.
  await page.reload();
  await waitFor(page, () => window.puffy.volume !== undefined);
  assert.deepEqual(await volume(), { volume: 90, muted: false });
  assertClean(opened);
  await opened.context.close();
});

test('a hidden tab, or a window without the focus, is paused and silent, and goes on where it stopped', async () => {
  const opened = await site.open();
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  await page.keyboard.press('Shift');  // the sound
  await waitFor(page, () => window.puffy.tones.scheduled >= 2);
  const state = () => page.evaluate(() => ({ tones: window.puffy.tones.log.length, dropped: window.puffy.tones.dropped }));
  for (const how of ['hidden', 'blurred']) {
    await page.evaluate((h) => {
      if (h === 'hidden') {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
        document.dispatchEvent(new Event('visibilitychange'));
      } else {
        window.dispatchEvent(new Event('blur'));
      }
    }, how);
    await page.waitForTimeout(300);
    const at = await state();
    await page.waitForTimeout(1500);
    assert.deepEqual(await state(), at, `${how}: no tone, not even a silent one: the machine stands still`);
    assert.equal(await page.evaluate(() => window.puffy.paused), true);
    assert.equal(await page.evaluate(() => document.getElementById('paused').classList.contains('shown')), true);
    await page.evaluate((h) => {
      if (h === 'hidden') {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => false });
        document.dispatchEvent(new Event('visibilitychange'));
      } else {
        window.dispatchEvent(new Event('focus'));
      }
    }, how);
    await waitFor(page, (n) => window.puffy.tones.log.length > n, at.tones);
    assert.equal(await page.evaluate(() => window.puffy.paused), false);
  }
  // The tune went on where it stopped: the game's clock did not count the pauses.
  const log = await page.evaluate(() => window.puffy.tones.log);
  for (let i = 1; i < log.length; ++i) assert.ok(log[i][1] - log[i - 1][2] < 300000, `a gap of ${log[i][1] - log[i - 1][2]} us in the tune`);
  assertClean(opened);
  await opened.context.close();
});

test('a gamepad of the standard layout plays with the window\'s defaults', async () => {
  const opened = await site.open('', 'puffy_world.html', {}, async (page) => {
    // A pad the page reads as the browser would give it: Start, then the left stick pushed left, then A.
    await page.addInitScript(() => {
      const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                    buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      navigator.getGamepads = () => [pad];
      window.testPad = pad;
    });
  });
  const { page } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  await page.keyboard.press('Shift');  // the sound
  await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
  const hold = async (change, undo) => {
    await page.evaluate(change);
    await page.waitForTimeout(200);
    await page.evaluate(undo);
    await page.waitForTimeout(200);
  };
  await hold(() => { window.testPad.buttons[9].pressed = true; }, () => { window.testPad.buttons[9].pressed = false; });
  await hold(() => { window.testPad.axes[0] = -0.9; }, () => { window.testPad.axes[0] = 0; });
  await hold(() => { window.testPad.buttons[0].pressed = true; }, () => { window.testPad.buttons[0].pressed = false; });
  await hold(() => { window.testPad.buttons[16].pressed = true; }, () => { window.testPad.buttons[16].pressed = false; });
  // Each held input is one press, as a key is.
  assert.deepEqual(await page.evaluate(() => window.puffy.keysGiven), ['RETURN', 'LEFT', 'F5', 'STOP']);
  assertClean(opened);
  await opened.context.close();
});

// SPDX-License-Identifier: GPL-3.0-or-later
// The page installs and plays offline: a web app manifest Chromium accepts,
// a service worker that keeps the page's own files after a first visit (and
// asks for nothing elsewhere), and the pre-compressed files beside them.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const harness = require('./harness.js');
const { PAGE_DIR, waitFor, assertClean } = require('./util.js');

let site;
before(async () => { site = await harness.start(PAGE_DIR); });
after(async () => { if (site) await site.close(); });

test('Chromium finds the page installable', async () => {
  const opened = await site.openWithProfile();
  try {
    const { page } = opened;
    await waitFor(page, () => window.puffy.firstPicture !== null);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const cdp = await opened.context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = JSON.parse(fs.readFileSync(path.join(PAGE_DIR, 'puffy_world.webmanifest'), 'utf8'));
    assert.equal(manifest.start_url, 'puffy_world.html');
  } finally {
    await opened.done();
  }
});

test('after a first visit the page plays offline, asking for nothing', async () => {
  const opened = await site.open();
  const { page, context } = opened;
  await waitFor(page, () => window.puffy.firstPicture !== null);
  // The worker has kept every file once it controls the page.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload();
  await waitFor(page, () => navigator.serviceWorker.controller !== null && window.puffy.firstPicture !== null);
  await context.setOffline(true);
  const failed = [];
  page.on('requestfailed', (request) => failed.push(request.url()));
  await page.reload();
  await waitFor(page, () => window.puffy.firstPicture !== null && window.puffy.table !== null);
  await page.keyboard.press('Shift');  // the sound
  await page.keyboard.press('Enter');
  await waitFor(page, () => window.puffy.pictures > 1);  // the game goes on to the instructions
  assert.deepEqual(failed, []);
  await context.setOffline(false);
  assertClean(opened);
  await context.close();
});

test('every file of the page has its .gz and .br beside it, the same bytes compressed', () => {
  for (const name of ['puffy_world.wasm', 'puffy_world.js', 'puffy_page.js', 'puffy_world.html', 'puffy_offline.js',
                      'puffy_world.webmanifest', 'puffy_icon.svg']) {
    const bytes = fs.readFileSync(path.join(PAGE_DIR, name));
    assert.equal(zlib.gunzipSync(fs.readFileSync(path.join(PAGE_DIR, `${name}.gz`))).compare(bytes), 0, `${name}.gz`);
    assert.equal(zlib.brotliDecompressSync(fs.readFileSync(path.join(PAGE_DIR, `${name}.br`))).compare(bytes), 0, `${name}.br`);
  }
  const wasm = fs.statSync(path.join(PAGE_DIR, 'puffy_world.wasm')).size;
  assert.ok(fs.statSync(path.join(PAGE_DIR, 'puffy_world.wasm.br')).size < wasm / 2);
});

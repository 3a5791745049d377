// SPDX-License-Identifier: GPL-3.0-or-later
// Serves a folder on 127.0.0.1 with Python's http.server and drives Debian's
// chromium (found on PATH) headless through playwright-core.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');

function findChromium() {
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForServer(port) {
  for (let i = 0; i < 100; ++i) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no server on port ${port}`);
}

// The page's folder served, and a browser on a fresh profile (Playwright
// makes a new user-data folder for every launch). Each `open`
// gives a page in a context of its own (its own local storage); `close` ends
// the browser and the server.
async function start(pageDir, { args = [] } = {}) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', pageDir],
                       { stdio: 'ignore' });
  try {
    await waitForServer(port);
  } catch (error) {
    server.kill();
    throw error;
  }
  const launch = {
    executablePath: process.env.PUFFY_CHROMIUM || findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', ...args],
  };
  const browser = await chromium.launch(launch);
  const base = `http://127.0.0.1:${port}/`;
  return {
    base,
    url: `${base}puffy_world.html`,
    // `contextOptions` over the desktop's viewport (a phone's emulation, say);
    // `beforeGoto(page)` runs before the page is loaded, and what it returns is `before`.
    async open(query = '', file = 'puffy_world.html', contextOptions = {}, beforeGoto = null) {
      const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, ...contextOptions });
      const page = await context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      // Nothing but the page's own folder is ever asked for.
      const foreign = [];
      page.on('request', (request) => { if (!request.url().startsWith(base)) foreign.push(request.url()); });
      const before = beforeGoto ? await beforeGoto(page) : undefined;
      await page.goto(`${base}${file}${query}`);
      return { context, page, errors, foreign, before };
    },
    browser,
    // A page in a browser with a profile on disk (not an incognito one, as every context of `open` is);
    // `done()` ends that browser and removes its profile.
    async openWithProfile(query = '') {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'puffy-profile-'));
      const context = await chromium.launchPersistentContext(profile, { ...launch, viewport: { width: 1400, height: 900 } });
      const page = context.pages()[0] || await context.newPage();
      await page.goto(`${base}puffy_world.html${query}`);
      return {
        context, page,
        async done() {
          await context.close();
          fs.rmSync(profile, { recursive: true, force: true });
        },
      };
    },
    async close() {
      await browser.close();
      server.kill();
    },
  };
}

module.exports = { start, findChromium };

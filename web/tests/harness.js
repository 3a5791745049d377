// Serves a folder on 127.0.0.1 with Python's http.server and drives Debian's
// chromium (found on PATH) headless through playwright-core.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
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

// The page's folder served, and a browser with a fresh profile. `close` ends both.
async function start(pageDir) {
  const port = await freePort();
  const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1', '--directory', pageDir],
                       { stdio: 'ignore' });
  await waitForServer(port);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'puffy-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.PUFFY_CHROMIUM || findChromium(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-sandbox'],
    viewport: { width: 1400, height: 900 },
  });
  return {
    url: `http://127.0.0.1:${port}/puffy_world.html`,
    context,
    async close() {
      await context.close();
      server.kill();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { start, findChromium };

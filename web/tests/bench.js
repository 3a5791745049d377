// SPDX-License-Identifier: GPL-3.0-or-later
// The page's figures, measured in Debian's chromium on this machine: sizes of
// the files, time from load to the first picture, the share of a core of a
// trivial page of the same build flags and of each phase of the game in the
// same run (the title with its tune, a menu waiting, the best-players table,
// a game), frame pacing over a minute of play, and the game-over siren's run
// of 380 tones of 5 ms.
// Usage: node bench.js [PAGE_DIR [REFERENCE_DIR]]   (default ../../build-web/page, ../../build-web/reference)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');

const PAGE_DIR = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/page'));
const REFERENCE_DIR = path.resolve(process.argv[3] || path.join(__dirname, '../../build-web/reference'));
const PHASE_S = Number(process.env.PUFFY_BENCH_PHASE_S || 10);
const WIDTH = 640, HEIGHT = 400;  // the canvas's own dots
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// utime + stime (clock ticks) of every process below this one (the browser
// and its helpers), and of those among them that are renderers (the pages).
function browserTicks() {
  const parents = new Map(), ticks = new Map(), renderers = new Set();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('--type=renderer')) renderers.add(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  let total = 0, renderer = 0;
  for (const [pid, t] of ticks) {
    for (let p = parents.get(pid); p; p = parents.get(p)) {
      if (p === process.pid) {
        total += t;
        if (renderers.has(pid)) renderer += t;
        break;
      }
    }
  }
  return { total, renderer };
}
const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

// Percent of one core over `seconds`: all the browser's processes, and its renderers.
async function cpuShare(seconds) {
  const before = browserTicks(), start = Date.now();
  await sleep(seconds * 1000);
  const after = browserTicks(), wall = (Date.now() - start) / 1000;
  const share = (ticks) => Math.round((1000 * ticks) / TICKS_PER_SECOND / wall) / 10;
  return { all: share(after.total - before.total), renderer: share(after.renderer - before.renderer) };
}

// Dots of the canvas as 0xRRGGBB, read one by one (reading the whole canvas
// would hold up the page, and so the game, for several milliseconds).
function canvasDots(page, points) {
  return page.evaluate((list) => {
    const screen = document.getElementById('screen').getContext('2d');
    return list.map(([x, y]) => {
      const d = screen.getImageData(x, y, 1, 1).data;
      return (d[0] << 16) | (d[1] << 8) | d[2];
    });
  }, points);
}
// The centre of a well cell on the screen.
const cellX = (k) => Math.round((200 + 56 * k + 28 + 203) * WIDTH / 1003);
const cellY = (r) => Math.round((33.5 * r + 16.75 + 1) * HEIGHT / 401);

async function main() {
  const site = await harness.start(PAGE_DIR);
  const reference = await harness.start(REFERENCE_DIR);
  const results = { cpu: {} };
  try {
    for (const name of ['puffy_world.wasm', 'puffy_world.wasm.gz', 'puffy_world.wasm.br', 'puffy_world.js',
                        'puffy_world.js.gz', 'puffy_page.js', 'puffy_world.html'])
      results[name] = fs.statSync(path.join(PAGE_DIR, name)).size;

    // The trivial page first, then each phase of the game, in the same run.
    {
      const { page, context } = await reference.open('', 'reference.html');
      await page.waitForFunction(() => window.referenceStarted !== undefined);
      await sleep(1000);
      results.cpu.reference = await cpuShare(PHASE_S);
      await context.close();
    }

    const firsts = [];
    for (let i = 0; i < 5; ++i) {
      const { page, context } = await site.open();
      await page.waitForFunction(() => window.puffy.firstPicture !== null, null, { polling: 20 });
      firsts.push(await page.evaluate(() => window.puffy.firstPicture));
      await context.close();
    }
    results.firstPicture = { medianMs: median(firsts), worstMs: Math.max(...firsts) };

    const { page, context } = await site.open('?date=2026-12-24');
    await page.waitForFunction(() => window.puffy.firstPicture !== null);
    await page.keyboard.press('Shift');  // the sound
    await sleep(1000);
    results.cpu.title = await cpuShare(PHASE_S);  // the title and its tune, sounding
    await page.keyboard.press('Enter');
    await sleep(3500);
    await page.keyboard.press('Enter');
    await sleep(1500);
    results.cpu.menuWaiting = await cpuShare(PHASE_S);  // the level select waiting for a key
    results.sleepsPerSecondInMenu = await (async () => {
      const before = await page.evaluate(() => window.puffy.sleeps);
      await sleep(2000);
      return ((await page.evaluate(() => window.puffy.sleeps)) - before) / 2;
    })();
    await page.keyboard.press('ArrowLeft');  // EASY: the longest games
    await sleep(300);
    await page.keyboard.press('Enter');
    await sleep(500);
    const playStart = await page.evaluate(() => window.puffy.pagesShown.length);

    // A minute of play: each new pair is sent to the left, the right or kept in
    // the middle in turn, so the well fills slowly.
    const cpuDuringPlay = cpuShare(2 * PHASE_S);
    const targets = [-2, 2, 0];
    let pairs = 0, entryTaken = true;
    const until = Date.now() + Number(process.env.PUFFY_BENCH_PLAY_MS || 60000);
    while (Date.now() < until) {
      const [empty, left, right] = await canvasDots(page, [[cellX(5), cellY(11)], [cellX(2), cellY(0)], [cellX(3), cellY(0)]]);
      const taken = left !== empty || right !== empty;
      if (taken && !entryTaken) {
        const steps = targets[pairs++ % targets.length];
        for (let i = 0; i < Math.abs(steps); ++i) await page.keyboard.press(steps < 0 ? 'ArrowLeft' : 'ArrowRight');
      }
      entryTaken = taken;
      await sleep(100);
    }
    results.cpu.game = await cpuDuringPlay;
    const shown = (await page.evaluate(() => window.puffy.pagesShown)).slice(playStart);
    const tones = await page.evaluate(() => window.puffy.tones.log);
    if (process.env.PUFFY_BENCH_FRAMES) fs.writeFileSync(process.env.PUFFY_BENCH_FRAMES, JSON.stringify({ shown, tones }));
    // A frame of play shows the other page once, after its busy wait; a move
    // redraws both pages at once, and those flips that follow within 10 ms
    // are not frames. A frame that sounds a tone (the timer's each second, a
    // click) is meant to last that much longer: the game waits for its end.
    const speed = fs.readFileSync(path.join(__dirname, '../../data/PUFFY_S.DAT'), 'latin1').split(',').map(Number);
    const busyWait = speed[0] * speed[2] * 100;  // passes of 100 microseconds
    const flips = [];
    for (const [, when] of shown) if (!flips.length || when - flips[flips.length - 1] >= 10000) flips.push(when);
    const frames = [];
    for (let i = 1; i < flips.length; ++i) {
      const [from, to] = [flips[i - 1], flips[i]];
      const sounded = tones.filter(([, s]) => s >= from && s < to).reduce((sum, [, s, e]) => sum + e - s, 0);
      frames.push({ actual: to - from, intended: busyWait + sounded, plain: sounded === 0 });
    }
    const sum = (list, key) => list.reduce((a, f) => a + f[key], 0);
    const plain = frames.filter((f) => f.plain);
    results.frames = {
      pairs, frames: frames.length, withTones: frames.length - plain.length,
      intendedMs: busyWait / 1000,
      meanMs: sum(plain, 'actual') / plain.length / 1000,
      worstMs: Math.max(...plain.map((f) => f.actual)) / 1000,
      // All frames, tones included, against what each was meant to last.
      meanOffPercent: (100 * (sum(frames, 'actual') - sum(frames, 'intended'))) / sum(frames, 'intended'),
      worstLateMs: Math.max(...frames.map((f) => f.actual - f.intended)) / 1000,
    };

    // Fill the well: the game-over siren is a run of 380 tones of 5 ms, its first of 999 Hz.
    const tonesBefore = await page.evaluate(() => window.puffy.tones.log.length);
    const sirenSounded = () => page.evaluate((n) => window.puffy.tones.log.slice(n).some(([f]) => f === 999), tonesBefore);
    for (const end = Date.now() + 120000; Date.now() < end && !(await sirenSounded());) {
      await page.keyboard.press('ArrowDown');
      await sleep(50);
    }
    await sleep(3000);
    const log = await page.evaluate((n) => window.puffy.tones.log.slice(n), tonesBefore);
    // The siren: five sweeps of 5 ms tones, the first from 999 Hz, 380 tones back to back.
    let run = null;
    for (let i = 0; i + 380 <= log.length && !run; ++i) {
      const slice = log.slice(i, i + 380);
      if (slice[0][0] === 999 && slice.every(([, s, e], j) => e - s === 5000 && (j === 0 || s === slice[j - 1][2])))
        run = { slice, next: log[i + 380] };
    }
    if (run) {
      const first = run.slice[0], last = run.slice[379];
      results.toneRun = {
        tones: 380,
        gameClockS: (last[2] - first[1]) / 1e6,
        audioS: last[4] - first[3],
        // From the first tone's call to the call of the tone after the run: what the game waited in real time.
        waitedS: run.next ? (run.next[5] - first[5]) / 1e6 : null,
      };
    } else {
      // What was found instead: the longest run of 5 ms tones back to back, and where it broke.
      let longest = 0, length = 0, broke = null;
      for (let i = 0; i < log.length; ++i) {
        const [, s, e] = log[i];
        const follows = i > 0 && e - s === 5000 && s === log[i - 1][2];
        length = e - s === 5000 ? (follows ? length + 1 : 1) : 0;
        if (e - s === 5000 && !follows && i > 0 && log[i - 1][2] - log[i - 1][1] === 5000) broke = [log[i - 1], log[i]];
        longest = Math.max(longest, length);
      }
      results.toneRun = { found: false, sirenTones: log.filter(([f]) => f === 999).length, longest, broke };
    }
    // A key leaves the striped well, ESC the name entry at once; then the table waits for a key.
    await page.keyboard.press('a');
    await sleep(1000);
    await page.keyboard.press('Escape');
    await sleep(2000);
    results.cpu.bestPlayers = await cpuShare(PHASE_S);
    await context.close();
  } finally {
    await site.close();
    await reference.close();
  }
  console.log(JSON.stringify(results, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

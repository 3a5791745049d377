// The page's figures, measured in Debian's chromium on this machine: sizes of
// the module, time from load to the first picture, frame pacing over a minute
// of play, the game-over siren's run of 380 tones of 5 ms, and the share of a
// core the browser's processes use while a menu waits and while a game plays.
// Usage: node bench.js [PAGE_DIR]   (default ../../build-web/page)
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const harness = require('./harness.js');

const PAGE_DIR = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/page'));
const WIDTH = 640, HEIGHT = 400;  // the canvas's own dots
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// utime + stime (clock ticks) of every process below this one: the browser and its helpers.
function browserTicks() {
  const parents = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch { /* gone meanwhile */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = parents.get(pid); p; p = parents.get(p)) {
      if (p === process.pid) {
        total += t;
        break;
      }
    }
  }
  return total;
}
const TICKS_PER_SECOND = 100;  // USER_HZ on Linux

async function cpuShare(seconds) {
  const before = browserTicks(), start = Date.now();
  await sleep(seconds * 1000);
  return (100 * (browserTicks() - before)) / TICKS_PER_SECOND / ((Date.now() - start) / 1000);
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
  const results = {};
  try {
    for (const name of ['puffy_world.wasm', 'puffy_world.js', 'puffy_page.js', 'puffy_world.html'])
      results[name] = fs.statSync(path.join(PAGE_DIR, name)).size;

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
    await page.keyboard.press('Enter');
    await sleep(3500);
    await page.keyboard.press('Enter');
    await sleep(1500);
    results.cpuMenuWaiting = await cpuShare(10);  // the level select waiting for a key
    await page.keyboard.press('ArrowLeft');  // EASY: the longest games
    await sleep(300);
    await page.keyboard.press('Enter');
    await sleep(500);
    const playStart = await page.evaluate(() => window.puffy.pagesShown.length);

    // A minute of play: each new pair is sent to the left, the right or kept in
    // the middle in turn, so the well fills slowly.
    const cpuDuringPlay = cpuShare(20);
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
    results.cpuGamePlaying = await cpuDuringPlay;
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

    // Fill the well: the game-over siren is a run of 380 tones of 5 ms.
    const tonesBefore = await page.evaluate(() => window.puffy.tones.log.length);
    for (let i = 0; i < 400; ++i) {
      await page.keyboard.press('ArrowDown');
      await sleep(50);
      if (i % 20 === 19) {
        const log = await page.evaluate((n) => window.puffy.tones.log.slice(n), tonesBefore);
        if (log.filter(([, start, end]) => end - start === 5000).length > 400) break;
      }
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
      results.toneRun = 'no run of 380 tones of 5 ms found (the game did not end)';
    }
    await context.close();
  } finally {
    await site.close();
  }
  console.log(JSON.stringify(results, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});

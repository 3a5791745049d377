// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: the canvas, keys, touch controls and gamepads,
// WebAudio tones, the data files in local storage shared by every tab, the
// best-players table, replays recorded and played, the pause, the offline
// worker, and the options of the address (?script=FILE or ?script-text=...,
// ?date=YYYY-MM-DD: such a run uses fresh copies of the shipped files).
'use strict';
(() => {
  const WIDTH = 640, HEIGHT = 400;
  const DATA_FILES = ['PUFFY_S.DAT', 'PUFFY_W.DAT'];
  const TABLE_FILE = 'PUFFY_W.DAT';
  const STORAGE_PREFIX = 'puffy_world/';
  const TABLE_LOCK = 'puffy_world/PUFFY_W.DAT';
  // Tones are put this far ahead of the audio clock: more than a late wake-up
  // of the game, so a tone that starts where the last one ended is never late.
  const AUDIO_LATENCY = 0.04;
  // A run of tones is moved onto the audio clock again only when the two
  // clocks have drifted this far apart.
  const AUDIO_DRIFT = 0.02;
  const GAIN = 0.12;
  // Replays kept for download, and the largest file offered to the player.
  const RECORDINGS_KEPT = 5;
  const REPLAY_MOST = 64 * 1024 * 1024;
  // An upload larger than this cannot be a table (ten of the longest lines the game writes).
  const TABLE_MOST = 1024;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const screen = canvas.getContext('2d');
  const notice = $('notice');
  const focusLine = $('focus');
  const status = $('status');
  const params = new URLSearchParams(location.search);

  // What tests and the benchmark read.
  const report = window.puffy = {
    firstPicture: null, pictures: 0, ended: null, shots: {}, texts: {},
    tones: { scheduled: 0, dropped: 0, log: [] }, table: null, pagesShown: [], keysGiven: [],
    recordings: [], replay: null, paused: false, sleeps: 0,
    gameFile: (name) => game.FS.readFile(`${run.folder}/${name}`),
  };

  // --- files ---------------------------------------------------------------
  const toBase64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0) & 0xff);
  // {bytes} for a stored file, {bytes, damaged} for a value that is not
  // base64 (its characters as bytes, for the game to report), or null.
  const stored = (name) => {
    const value = localStorage.getItem(STORAGE_PREFIX + name);
    if (value === null) return null;
    try {
      return { bytes: latin1(atob(value)) };
    } catch {
      return { bytes: latin1(value), damaged: true };
    }
  };
  // One setItem: the old value stays until the new one is wholly in place.
  const store = (name, bytes) => {
    try {
      localStorage.setItem(STORAGE_PREFIX + name, toBase64(bytes));
      return true;
    } catch (error) {
      showStatus(`${name} could not be kept in this browser's storage (${error.message}).`, true);
      return false;
    }
  };
  const sameBytes = (a, b) => a && b && a.length === b.length && a.every((v, i) => v === b[i]);

  function showStatus(text, isError) {
    status.textContent = text;
    status.className = isError ? 'error' : '';
  }
  // A stored file the game cannot use: its message, and the player's way back to the shipped file.
  function offerRestore(name, message) {
    showStatus(message, true);
    const button = $('restore');
    button.textContent = `Restore the shipped ${name}`;
    button.hidden = false;
    button.onclick = () => {
      store(name, shipped[name]);
      location.reload();
    };
  }

  // --- picture ---------------------------------------------------------------
  // The largest whole number of device pixels per screen dot that fits; where
  // not even one does, the best smooth fit.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const touch = document.body.classList.contains('touch');
    // The layout viewport: on a phone the visual one grows with anything that overflows it.
    const viewWidth = document.documentElement.clientWidth, viewHeight = document.documentElement.clientHeight;
    const wide = viewWidth > viewHeight;
    let width = viewWidth - 24, height = viewHeight - 24;
    // Room for the side columns beside the picture (or below it on a narrow
    // screen), and for the touch controls beside it in landscape, below it in portrait.
    if (!touch) width -= viewWidth >= 1200 ? 2 * 296 : 0;
    else if (wide) width -= 2 * 190;
    else height -= 150;
    const fit = Math.min(width / WIDTH, height / HEIGHT) * ratio;
    const scale = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.1);
    canvas.classList.toggle('smooth', fit < 1);
    canvas.style.width = `${(WIDTH * scale) / ratio}px`;
    canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
    report.scale = scale;
  }
  window.addEventListener('resize', fitCanvas);
  window.addEventListener('load', fitCanvas);
  // A touch screen: the controls shown, and the notice says how to start the sound there.
  function touchScreen() {
    document.body.classList.add('touch');
    if (notice.textContent === 'press a key to start') notice.textContent = 'tap the picture to start the sound';
    fitCanvas();
  }
  if (window.matchMedia && matchMedia('(pointer: coarse)').matches) touchScreen();
  else fitCanvas();

  // The game sends a picture only when it changed, and only when it gives
  // the browser its turn: each is drawn at once, and the page asks for no
  // animation frames of its own.
  let shownFirst;
  const firstShown = new Promise((resolve) => { shownFirst = resolve; });
  function drawPicture(rgba) {
    screen.putImageData(new ImageData(rgba, WIDTH, HEIGHT), 0, 0);
    report.pictures += 1;
    if (report.firstPicture === null) {
      report.firstPicture = performance.now();
      setTimeout(shownFirst, 0);
      // The offline worker's first copy of the files waits until the game is on screen.
      if ('serviceWorker' in navigator && location.protocol !== 'file:') navigator.serviceWorker.register('puffy_offline.js').catch(() => {});
    }
  }

  // --- the module and its runs -------------------------------------------------
  let game = null, reader = null, shared = -1;
  const sharedInt = (i) => game.HEAP32[(shared >> 2) + i];
  const setShared = (i, v) => { if (game && shared >= 0) game.HEAP32[(shared >> 2) + i] = v; };
  const SHARED = { keys: 0, paused: 1, rate: 2, step: 3, leave: 4 };
  const setJump = (ms) => { game.HEAPF64[(shared + 24) >> 3] = ms; };
  const shipped = {};

  // Sleeping and waking the game: a timer set from a message is never
  // stretched to the 4 ms of nested timers, and an input wakes it at once.
  const channel = new MessageChannel();
  let sleeper = null, sleepId = 0, sleepTimer = 0;
  channel.port1.onmessage = ({ data }) => {
    if (!sleeper || data.id !== sleepId) return;
    if (data.ms > 0) sleepTimer = setTimeout(() => wakeNow(data.id), data.ms);
    else wakeNow(data.id);
  };
  function wakeNow(id) {
    if (!sleeper || id !== sleepId) return;
    clearTimeout(sleepTimer);
    const wake = sleeper;
    sleeper = null;
    wake();
  }
  // Something for the game to see (a key, the pause, the viewer): the sleep ends now.
  function wakeGame() { if (sleeper) channel.port2.postMessage({ id: sleepId, ms: 0 }); }

  // The run the module is asked for next, or is running: kind (game,
  // replay), folder, script, date, replay text; visitor: on the stored files.
  let run = { folder: '/data' }, runWaiter = null, nextRun = null;
  function requestRun(spec) {
    nextRun = spec;
    if (runWaiter) startRequested();
  }
  function startRequested() {
    if (!nextRun || !runWaiter) return;
    run = nextRun;
    nextRun = null;
    seedFolder(run);
    report.ended = null;
    // Keys typed before the first run starts are the game's, as on the desktop; a replay's run takes none.
    if (run.kind === 'replay') keyQueue.length = 0;
    for (const i of Object.values(SHARED)) setShared(i, 0);
    setShared(SHARED.keys, keyQueue.length);
    setShared(SHARED.rate, 1);
    setShared(SHARED.paused, pausedNow() ? 1 : 0);
    setJump(run.jumpTo >= 0 ? run.jumpTo : -1);
    const wake = runWaiter;
    runWaiter = null;
    setTimeout(wake, 0);
  }

  // The folder of a run: the visitor's stored files, or fresh copies of the shipped ones.
  function seedFolder(spec) {
    const FS = game.FS;
    if (!FS.analyzePath(spec.folder).exists) FS.mkdir(spec.folder);
    for (const name of DATA_FILES) {
      let bytes = shipped[name];
      if (spec.visitor) {
        const kept = stored(name);
        if (kept) bytes = kept.bytes;
        else store(name, bytes);
        if (kept && kept.damaged) offerRestore(name, `${name} kept in this browser cannot be read (it is not a stored file): the game will say what it finds in it.`);
      }
      FS.writeFile(`${spec.folder}/${name}`, bytes);
    }
  }

  const page = {
    attach(pointer) { shared = pointer; },
    nextRun(wake) {
      runWaiter = wake;
      startRequested();
    },
    option(name) {
      if (name === 'run') return run.kind || 'game';
      if (name === 'folder') return run.folder;
      if (name === 'script') return run.script || '';
      if (name === 'script-name') return run.scriptName || '';
      if (name === 'date') return run.date || '';
      if (name === 'replay') return run.replay || '';
      return '';
    },
    sleep(ms, wake) {
      report.sleeps += 1;
      sleeper = wake;
      sleepId += 1;
      channel.port2.postMessage({ id: sleepId, ms: keyQueue.length ? 0 : Math.ceil(ms) });
    },
    present(rgba) { drawPicture(new Uint8ClampedArray(rgba)); },
    tone,
    takeKey() {
      const name = keyQueue.shift();
      setShared(SHARED.keys, keyQueue.length);
      return name || '';
    },
    saved(name) { if (run.visitor) fileSaved(name); },
    recorded(text) { addRecording(text); },
    // The game's clock (microseconds) when the shown graphics page changed.
    pageShown(number, when) { if (report.pagesShown.length < 20000) report.pagesShown.push([number, when]); },
    clock(when, paused) { viewerClock(when, paused); },
    shot(path, rgb) { report.shots[path] = rgb; },
    text(path, text) { report.texts[path] = text; },
    today() {
      const d = new Date();
      const two = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
    },
    ended(code, message) {
      shownFirst();
      report.ended = { status: code, message };
      if (run.kind === 'replay') return replayEnded(code, message);
      if (message) {
        const file = DATA_FILES.find((name) => message.includes(name));
        if (file && run.visitor) offerRestore(file, `The program stopped with an error: ${message}`);
        else showStatus(`The program stopped with an error: ${message}`, true);
      } else {
        showStatus(run.script ? 'The script has ended. Reload the page to run it again.' : 'The program has ended. Reload the page to play again.', false);
      }
    },
  };

  report.today = () => page.today();

  // --- keys ----------------------------------------------------------------
  const MACHINE_KEYS = {
    ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT',
    Enter: 'RETURN', NumpadEnter: 'RETURN', Escape: 'ESC',
    Pause: 'STOP', F12: 'STOP', End: 'STOP', Insert: 'HELP', Help: 'HELP',
  };
  for (let n = 1; n <= 10; ++n) MACHINE_KEYS[`F${n}`] = `F${n}`;
  // The page's own keys, as in the window: mute, volume down and up.
  const PAGE_KEYS = { KeyM: 'mute', Minus: 'down', NumpadSubtract: 'down', Equal: 'up', NumpadAdd: 'up' };
  const keyQueue = [];
  function queueKey(name) {
    if (run.kind === 'replay') return;  // a replay brings its own keys
    keyQueue.push(name);
    if (report.keysGiven.length < 1000) report.keysGiven.push(name);
    setShared(SHARED.keys, keyQueue.length);
    wakeGame();
  }
  function machineKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;  // the browser's and the desktop's
    const special = MACHINE_KEYS[event.code] || MACHINE_KEYS[event.key];
    if (special) return special;
    if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return event.key === ' ' ? 'SPACE' : event.key;
    return null;
  }
  canvas.addEventListener('keydown', (event) => {
    const action = !event.ctrlKey && !event.altKey && !event.metaKey && PAGE_KEYS[event.code];
    const name = action ? null : machineKey(event);
    if (name || action) event.preventDefault();
    // A key the browser counts as a gesture and that starts the sound does only that.
    if (startAudio(event)) return;
    if (action) return volumeAction(action);
    if (name) queueKey(name);
  });
  canvas.addEventListener('pointerdown', () => canvas.focus());
  for (const type of ['pointerup', 'touchend', 'click']) document.addEventListener(type, (event) => startAudio(event), true);
  canvas.addEventListener('focus', () => { focusLine.textContent = 'The game has the keyboard.'; });
  canvas.addEventListener('blur', () => { focusLine.textContent = 'Click the picture to give it the keyboard.'; });

  // --- sound ---------------------------------------------------------------
  const audio = { context: null, gain: null, offset: 0, lastEnd: -1, volume: 100, muted: false };
  {
    const volume = Number(localStorage.getItem(`${STORAGE_PREFIX}volume`));
    if (Number.isInteger(volume) && volume >= 0 && volume <= 100 && localStorage.getItem(`${STORAGE_PREFIX}volume`) !== null) audio.volume = volume;
    audio.muted = localStorage.getItem(`${STORAGE_PREFIX}muted`) === '1';
  }
  const soundRuns = () => audio.context && audio.context.state === 'running';
  report.soundState = () => (audio.context ? audio.context.state : 'none');
  // Whether this event may start the sound: the browser says, where it can.
  function activates(event) {
    if (navigator.userActivation) return navigator.userActivation.isActive;
    return !(event.type === 'keydown' && (event.key === 'Escape' || ['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)));
  }
  // Tries to start the sound on every input until it runs: true when this
  // event is the one that started it (the key is then not the game's).
  function startAudio(event) {
    if (soundRuns() || pausedNow()) return false;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      notice.textContent = 'This browser has no sound for the page; the game plays silently.';
      return false;
    }
    if (!audio.context) {
      audio.context = new Context();
      audio.gain = audio.context.createGain();
      applyVolume();
      audio.gain.connect(audio.context.destination);
      audio.context.addEventListener('statechange', () => { if (soundRuns()) notice.textContent = ''; });
    }
    if (!activates(event)) return false;
    audio.context.resume();
    // Only the first such input is spent on the sound; later ones try again and go on to the game.
    const first = !audio.tried;
    audio.tried = true;
    return first;
  }
  function applyVolume() {
    if (audio.gain) audio.gain.gain.value = audio.muted ? 0 : (GAIN * audio.volume) / 100;
    $('volume').value = String(audio.volume);
    $('mute').textContent = audio.muted ? 'Unmute' : 'Mute';
    localStorage.setItem(`${STORAGE_PREFIX}volume`, String(audio.volume));
    localStorage.setItem(`${STORAGE_PREFIX}muted`, audio.muted ? '1' : '0');
    report.volume = { volume: audio.volume, muted: audio.muted };
  }
  function volumeAction(action) {
    if (action === 'mute') audio.muted = !audio.muted;
    else audio.volume = Math.max(0, Math.min(100, audio.volume + (action === 'up' ? 10 : -10)));
    applyVolume();
  }
  $('mute').addEventListener('click', () => volumeAction('mute'));
  $('volume').addEventListener('input', (event) => {
    audio.volume = Number(event.target.value);
    applyVolume();
  });
  applyVolume();

  // A tone from `start` to `end` on the game's clock (microseconds); `now` is that clock now.
  function tone(frequency, start, end, now) {
    const context = audio.context;
    if (!soundRuns() || pausedNow()) {
      report.tones.dropped += 1;
      audio.lastEnd = -1;
      return;
    }
    // Where the game's clock stands on the audio clock, a little ahead. A tone
    // that follows the last one keeps the same mapping, so a run of tones keeps
    // every length; a new run, or clocks drifted apart, take the mapping afresh.
    const fresh = context.currentTime + AUDIO_LATENCY - now / 1e6;
    if (start !== audio.lastEnd || Math.abs(fresh - audio.offset) > AUDIO_DRIFT) audio.offset = fresh;
    audio.lastEnd = end;
    const from = start / 1e6 + audio.offset, to = end / 1e6 + audio.offset;
    if (report.tones.log.length < 20000) report.tones.log.push([frequency, start, end, from, to, now]);
    if (frequency <= 0) return;
    const oscillator = context.createOscillator();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    oscillator.connect(audio.gain);
    oscillator.start(from);
    oscillator.stop(to);
    report.tones.scheduled += 1;
  }

  // --- the pause -------------------------------------------------------------
  // The machine's clock stops while the tab is hidden or the window has lost
  // the focus (and while a replay's viewer pauses); the sound with it.
  const pause = { hidden: document.hidden, blurred: false, viewer: false };
  const pausedNow = () => pause.hidden || pause.blurred;
  function pauseChanged() {
    const paused = pausedNow() || pause.viewer;
    report.paused = paused;
    $('paused').classList.toggle('shown', pausedNow());
    setShared(SHARED.paused, paused ? 1 : 0);
    if (audio.context) {
      if (pausedNow() && soundRuns()) {
        audio.suspended = true;
        audio.context.suspend();
      } else if (!pausedNow() && audio.suspended) {
        audio.suspended = false;
        audio.context.resume();
      }
    }
    wakeGame();
  }
  document.addEventListener('visibilitychange', () => { pause.hidden = document.hidden; pauseChanged(); });
  window.addEventListener('blur', () => { pause.blurred = true; pauseChanged(); });
  window.addEventListener('focus', () => { pause.blurred = false; pauseChanged(); });

  // --- full screen -------------------------------------------------------------
  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
  });
  document.addEventListener('fullscreenchange', fitCanvas);

  // --- touch controls and gamepads -------------------------------------------
  // A tap gives the machine one press, as a key does; the first tap on the
  // picture before the sound runs only starts the sound.
  function press(name, event) {
    if (startAudio(event)) return;
    queueKey(name);
  }
  for (const button of document.querySelectorAll('.pad button[data-key]')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      press(button.dataset.key, event);
    });
  }
  {
    // STOP ends the program at once: it asks to be tapped a second time.
    const stop = $('touch-stop');
    let armed = 0;
    stop.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (armed) {
        clearTimeout(armed);
        armed = 0;
        stop.textContent = 'STOP';
        stop.classList.remove('confirm');
        press('STOP', event);
        return;
      }
      stop.textContent = 'STOP? again';
      stop.classList.add('confirm');
      armed = setTimeout(() => { armed = 0; stop.textContent = 'STOP'; stop.classList.remove('confirm'); }, 3000);
    });
  }
  canvas.addEventListener('touchstart', () => { if (!document.body.classList.contains('touch')) touchScreen(); }, { passive: true });

  // The standard gamepad layout, as the window's defaults: the pad or the left
  // stick steers, A turns, Start is RETURN, Back is ESC, the guide button STOP.
  const PAD_BUTTONS = { 0: 'F5', 8: 'ESC', 9: 'RETURN', 12: 'UP', 13: 'DOWN', 14: 'LEFT', 15: 'RIGHT', 16: 'STOP' };
  const PAD_AXES = [['LEFT', 'RIGHT'], ['UP', 'DOWN']];
  const padHeld = new Set();
  let padPolling = false;
  function pollPads() {
    const pads = navigator.getGamepads ? [...navigator.getGamepads()].filter(Boolean) : [];
    const down = new Set();
    for (const pad of pads) {
      pad.buttons.forEach((b, i) => { if (b.pressed && PAD_BUTTONS[i]) down.add(PAD_BUTTONS[i]); });
      PAD_AXES.forEach(([minus, plus], axis) => {
        const v = pad.axes[axis] || 0;
        if (v < -0.5) down.add(minus);
        if (v > 0.5) down.add(plus);
      });
    }
    for (const name of down) if (!padHeld.has(name)) queueKey(name);
    padHeld.clear();
    for (const name of down) padHeld.add(name);
    padPolling = pads.length > 0;
    if (padPolling) requestAnimationFrame(pollPads);
  }
  // Gamepads are read on animation frames only while one is connected.
  window.addEventListener('gamepadconnected', () => { if (!padPolling) { padPolling = true; requestAnimationFrame(pollPads); } });

  // --- the best-players table ------------------------------------------------
  // The table as the game reads it: {ok, rows} or {ok: false, message}.
  function readTable(bytes, strict) {
    reader.FS.writeFile(`/check/${TABLE_FILE}`, bytes);
    const [head, ...lines] = reader.ccall('puffy_read_table', 'string', ['number'], [strict ? 1 : 0]).split('\n');
    if (head !== 'ok') return { ok: false, message: lines.join('\n') };
    return { ok: true, rows: lines.filter((l) => l).map((l) => l.split('\t')) };
  }
  function showTable(bytes) {
    if (!reader || !bytes) return;
    const result = readTable(bytes, false);
    report.table = result;
    const table = $('best-table');
    table.textContent = '';
    if (!result.ok) {
      table.insertRow().insertCell().textContent = result.message;
      return;
    }
    const head = table.createTHead().insertRow();
    for (const title of ['', 'date', 'name', 'score', 'level']) head.appendChild(document.createElement('th')).textContent = title;
    const body = table.createTBody();
    result.rows.forEach(([score, level, name, date], i) => {
      const row = body.insertRow();
      [String(i + 1), date, name, score, level].forEach((text, c) => {
        const cell = row.insertCell();
        cell.textContent = text;
        if (c === 0 || c >= 3) cell.className = 'number';
      });
    });
  }
  // The visitor's table, or the shipped one before a first game has stored it.
  const showStoredTable = () => {
    const kept = stored(TABLE_FILE) || { bytes: shipped[TABLE_FILE] };
    showTable(kept.bytes);
    const why = report.table.ok ? '' : `: ${report.table.message}`;
    if (kept.damaged) offerRestore(TABLE_FILE, `${TABLE_FILE} kept in this browser is not a stored file and cannot be used${why}.`);
    else if (!report.table.ok) offerRestore(TABLE_FILE, `${TABLE_FILE} kept in this browser cannot be used${why}.`);
  };

  // The table a game saved, stored under the lock every tab takes: the entry
  // it added goes into the table as another tab may have stored it
  // meanwhile, by the game's rule, so no tab's entry is lost.
  function tableSaved() {
    const rank = game.ccall('puffy_new_rank', 'number', [], []);
    const saved = game.FS.readFile(`${run.folder}/${TABLE_FILE}`);
    const folder = run.folder;
    const work = () => {
      const kept = stored(TABLE_FILE);
      let table = saved;
      if (kept && !kept.damaged && !sameBytes(kept.bytes, saved)) table = rank > 0 ? mergeTable(saved, kept.bytes, rank) : kept.bytes;
      if (!sameBytes(table, kept && kept.bytes) && !store(TABLE_FILE, table)) return;
      // The game's next look at the table finds the stored one.
      if (!sameBytes(table, saved)) game.FS.writeFile(`${folder}/${TABLE_FILE}`, table);
      showTable(table);
    };
    if (navigator.locks) navigator.locks.request(TABLE_LOCK, work);
    else work();
  }
  function mergeTable(saved, current, rank) {
    const FS = reader.FS;
    for (const folder of ['/merge', '/merge/saved', '/merge/stored', '/merge/out']) if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    FS.writeFile(`/merge/saved/${TABLE_FILE}`, saved);
    FS.writeFile(`/merge/stored/${TABLE_FILE}`, current);
    const head = reader.ccall('puffy_merge_table', 'string', ['number'], [rank]).split('\n')[0];
    return head === 'ok' ? FS.readFile(`/merge/out/${TABLE_FILE}`) : saved;
  }
  function fileSaved(name) {
    if (name === TABLE_FILE) return tableSaved();
    store(name, game.FS.readFile(`${run.folder}/${name}`));
  }
  // Another tab stored a file: this one shows it, and its game reads it next.
  window.addEventListener('storage', (event) => {
    const name = event.key && event.key.startsWith(STORAGE_PREFIX) ? event.key.slice(STORAGE_PREFIX.length) : '';
    if (!DATA_FILES.includes(name)) return;
    const kept = stored(name);
    if (!kept || kept.damaged) return;
    if (run.visitor && game) game.FS.writeFile(`${run.folder}/${name}`, kept.bytes);
    if (name === TABLE_FILE) showTable(kept.bytes);
  });

  $('download').addEventListener('click', () => {
    const kept = stored(TABLE_FILE);
    if (kept) offerDownload(kept.bytes, TABLE_FILE, 'application/octet-stream');
  });
  function offerDownload(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }
  $('upload').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    const line = $('upload-status');
    if (!file || !reader) return;
    event.target.value = '';
    const refuse = (message) => { line.textContent = `Refused: ${message}`; line.className = 'refused'; };
    // Read with a bound: anything larger cannot be a table.
    if (file.size > TABLE_MOST) return refuse(`${TABLE_FILE} is larger than a table can be (${file.size} bytes)`);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const result = readTable(bytes, true);
    if (!result.ok) return refuse(result.message);
    if (!store(TABLE_FILE, bytes)) return;
    // The game reads the file whole when it opens it, so this is safe at any moment.
    if (game && run.visitor) game.FS.writeFile(`${run.folder}/${TABLE_FILE}`, bytes);
    line.textContent = 'Loaded: the game uses it from its next look at the table.';
    line.className = '';
    showTable(bytes);
  });

  // --- replays -----------------------------------------------------------------
  function addRecording(text) {
    if (run.kind === 'replay') return;
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    report.recordings.push(text);
    if (report.recordings.length > RECORDINGS_KEPT) report.recordings.shift();
    const list = $('recorded');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = `puffy_world-${stamp}.replay`;
    link.textContent = `Download the replay of ${stamp}`;
    list.appendChild(link);
    while (list.children.length > RECORDINGS_KEPT) {
      URL.revokeObjectURL(list.firstChild.href);
      list.firstChild.remove();
    }
  }
  const viewer = { text: '', length: 0, at: 0, rate: 1 };
  const clockText = (ms) => `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}`;
  function viewerClock(when, paused) {
    viewer.at = when / 1000;
    $('progress').value = String(viewer.length ? Math.min(1000, Math.round((1000 * viewer.at) / viewer.length)) : 0);
    $('replay-time').textContent = `${clockText(viewer.at)} / ${clockText(viewer.length)}`;
    report.replay = { ...(report.replay || {}), at: viewer.at, length: viewer.length, paused: !!paused };
  }
  // Plays a replay file, whichever host recorded it, on fresh copies of the files it carries.
  function playReplay(text, jumpTo = -1) {
    viewer.text = text;
    viewer.length = 0;
    for (const match of text.matchAll(/^check \d+ (\d+) /gm)) viewer.length = Math.max(viewer.length, Number(match[1]));
    report.replay = { at: 0, length: viewer.length, result: null };
    $('viewer').classList.add('shown');
    $('replay-status').textContent = 'Playing a replay: the game is the recorded one; your files are untouched.';
    $('replay-status').className = '';
    pause.viewer = false;
    const spec = { kind: 'replay', folder: '/replay', replay: text, jumpTo };
    if (runWaiter) requestRun(spec);
    else {
      nextRun = spec;
      setShared(SHARED.leave, 1);
      wakeGame();
    }
  }
  function replayEnded(code, message) {
    if (nextRun) return;  // left for another replay, or jumped back
    report.replay = { ...(report.replay || {}), result: { status: code, message } };
    const line = $('replay-status');
    line.textContent = code === 0 ? 'The replay ended as recorded.' : `The replay does not match its recording: ${message}`;
    line.className = code === 0 ? '' : 'refused';
  }
  async function replayFile(file) {
    if (!file) return;
    if (file.size > REPLAY_MOST) {
      $('replay-status').textContent = `Refused: ${file.name} is larger than a replay can be (${file.size} bytes)`;
      $('replay-status').className = 'refused';
      return;
    }
    playReplay(await file.text());
  }
  $('replay-file').addEventListener('change', (event) => {
    replayFile(event.target.files[0]);
    event.target.value = '';
  });
  document.addEventListener('dragover', (event) => { event.preventDefault(); $('drop').classList.add('over'); });
  document.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    $('drop').classList.remove('over');
    replayFile(event.dataTransfer.files[0]);
  });
  $('viewer-pause').addEventListener('click', () => {
    pause.viewer = !pause.viewer;
    $('viewer-pause').textContent = pause.viewer ? 'Resume' : 'Pause';
    pauseChanged();
  });
  $('viewer-step').addEventListener('click', () => {
    if (!pause.viewer) $('viewer-pause').click();
    setShared(SHARED.step, 1);
    wakeGame();
  });
  for (const button of document.querySelectorAll('#viewer [data-rate]')) {
    button.addEventListener('click', () => {
      viewer.rate = Number(button.dataset.rate);
      setShared(SHARED.rate, viewer.rate);
      wakeGame();
    });
  }
  $('progress').addEventListener('change', (event) => {
    const target = (Number(event.target.value) / 1000) * viewer.length;
    if (run.kind !== 'replay' || report.ended) return playReplay(viewer.text, target);
    if (target >= viewer.at) {
      setJump(target);
      wakeGame();
    } else {
      playReplay(viewer.text, target);  // back: from the start, unseen and unheard to there
    }
  });
  $('viewer-leave').addEventListener('click', () => {
    $('viewer').classList.remove('shown');
    $('replay-status').textContent = '';
    pause.viewer = false;
    pauseChanged();
    const spec = { kind: 'game', folder: '/data', visitor: true };
    if (runWaiter) requestRun(spec);
    else {
      nextRun = spec;
      setShared(SHARED.leave, 1);
      wakeGame();
    }
  });
  report.playReplay = playReplay;

  // --- start -------------------------------------------------------------------
  // One compilation of the module for both instances.
  const compiled = WebAssembly.compileStreaming(fetch('puffy_world.wasm'));
  const instantiateWasm = (imports, receive) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => receive(instance));
    return {};
  };

  async function loadScript() {
    if (params.has('script-text')) return { script: params.get('script-text'), scriptName: 'script' };
    const name = params.get('script');
    if (!name) return {};
    // Only a file of the page's own folder.
    if (!/^[A-Za-z0-9_][A-Za-z0-9_.-]*$/.test(name)) throw new Error(`script name not allowed: ${name}`);
    const response = await fetch(name);
    if (!response.ok) throw new Error(`cannot read script ${name}`);
    return { script: await response.text(), scriptName: name };
  }
  // Only a real date; anything else leaves the browser's own.
  function dateOption() {
    const date = params.get('date') || '';
    const real = /^\d{4}-\d{2}-\d{2}$/.test(date) && !Number.isNaN(Date.parse(`${date}T00:00:00Z`)) &&
                 new Date(`${date}T00:00:00Z`).toISOString().slice(0, 10) === date;
    return real ? date : '';
  }

  async function start() {
    let first;
    try {
      first = await loadScript();
    } catch (error) {
      showStatus(error.message, true);
      report.ended = { status: 2, message: error.message };
      return;
    }
    // A link's script or date never touches the visitor's files.
    const fresh = params.has('script') || params.has('script-text') || params.has('date');
    first = { kind: 'game', ...first, date: dateOption(), folder: fresh ? '/fresh' : '/data', visitor: !fresh };
    if (fresh) $('upload-status').textContent = 'This run uses fresh copies of the shipped files: the table and the speed kept in this browser are neither read nor changed by it.';
    requestRun(first);
    await createPuffy({
      page, instantiateWasm,
      // Before main: the shipped files known, the module known to the page's side of the host.
      onRuntimeInitialized() {
        game = this;
        for (const name of DATA_FILES) shipped[name] = this.FS.readFile(`/defaults/${name}`);
      },
      print: (text) => console.log(text), printErr: (text) => console.warn(text),
    });
    // The reader's instance waits until the game is on screen, so as not to hold the first picture up.
    await firstShown;
    reader = await createPuffy({
      page: {}, instantiateWasm, noInitialRun: true,
      onRuntimeInitialized() { this.FS.mkdir('/check'); },
    });
    showStoredTable();
  }
  canvas.focus();
  start();
})();

// The page around the game: the canvas, keys, WebAudio tones, the data files
// in local storage, the best-players table, and the options of the address
// (?script=FILE or ?script-text=..., ?date=YYYY-MM-DD).
'use strict';
(() => {
  const WIDTH = 640, HEIGHT = 400;
  const DATA_FILES = ['PUFFY_S.DAT', 'PUFFY_W.DAT'];
  const TABLE_FILE = 'PUFFY_W.DAT';
  const STORAGE_PREFIX = 'puffy_world/';
  // Tones are put this far ahead of the audio clock: more than a late wake-up
  // of the game, so a tone that starts where the last one ended is never late.
  const AUDIO_LATENCY = 0.04;
  // A run of tones is moved onto the audio clock again only when the two
  // clocks have drifted this far apart.
  const AUDIO_DRIFT = 0.02;

  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d');
  const notice = document.getElementById('notice');
  const focusLine = document.getElementById('focus');
  const status = document.getElementById('status');
  const params = new URLSearchParams(location.search);

  // What tests and the benchmark read.
  const report = window.puffy = {
    firstPicture: null, pictures: 0, ended: null, shots: {}, texts: {},
    tones: { scheduled: 0, dropped: 0, log: [] }, table: null, pagesShown: [],
    gameFile: (name) => game.FS.readFile(`/data/${name}`),
  };

  // --- files ---------------------------------------------------------------
  const toBase64 = (bytes) => {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  };
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const stored = (name) => {
    const value = localStorage.getItem(STORAGE_PREFIX + name);
    return value === null ? null : fromBase64(value);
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

  function showStatus(text, isError) {
    status.textContent = text;
    status.className = isError ? 'error' : '';
  }

  // --- picture ---------------------------------------------------------------
  // The largest whole number of device dots per screen dot that fits beside the side panel.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const side = document.getElementById('side').offsetWidth + 48;
    const fit = Math.min((window.innerWidth - side) / WIDTH, (window.innerHeight - 40) / HEIGHT) * ratio;
    const scale = Math.max(1, Math.floor(fit));
    canvas.style.width = `${(WIDTH * scale) / ratio}px`;
    canvas.style.height = `${(HEIGHT * scale) / ratio}px`;
  }
  window.addEventListener('resize', fitCanvas);
  fitCanvas();

  let game = null, sharedIndex = -1;
  function nextAnimationFrame() {
    if (game && sharedIndex >= 0) game.HEAP32[sharedIndex] += 1;
    requestAnimationFrame(nextAnimationFrame);
  }

  // --- keys ----------------------------------------------------------------
  const MACHINE_KEYS = {
    ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT',
    Enter: 'RETURN', NumpadEnter: 'RETURN', Escape: 'ESC',
    Pause: 'STOP', F12: 'STOP', End: 'STOP', Insert: 'HELP', Help: 'HELP',
  };
  for (let n = 1; n <= 10; ++n) MACHINE_KEYS[`F${n}`] = `F${n}`;
  const keyQueue = [];
  function queueKey(name) {
    keyQueue.push(name);
    if (game && sharedIndex >= 0) game.HEAP32[sharedIndex + 1] = keyQueue.length;
  }
  function machineKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return null;  // the browser's and the desktop's
    const special = MACHINE_KEYS[event.code] || MACHINE_KEYS[event.key];
    if (special) return special;
    if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return event.key === ' ' ? 'SPACE' : event.key;
    return null;
  }
  canvas.addEventListener('keydown', (event) => {
    const name = machineKey(event);
    if (name) event.preventDefault();
    if (startAudio()) return;  // the first key only starts the sound
    if (!name) return;
    queueKey(name);
  });
  canvas.addEventListener('pointerdown', () => { canvas.focus(); startAudio(); });
  canvas.addEventListener('focus', () => { focusLine.textContent = 'The game has the keyboard.'; });
  canvas.addEventListener('blur', () => { focusLine.textContent = 'Click the picture to give it the keyboard.'; });

  // --- sound ---------------------------------------------------------------
  const audio = { context: null, gain: null, offset: 0, lastEnd: -1 };
  // Browsers let a page sound only after a key or click: true when this one started it.
  function startAudio() {
    if (audio.context) return false;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      notice.textContent = 'This browser has no sound for the page; the game plays silently.';
      audio.context = { state: 'none' };
      return true;
    }
    audio.context = new Context();
    audio.gain = audio.context.createGain();
    audio.gain.gain.value = 0.12;
    audio.gain.connect(audio.context.destination);
    audio.context.resume();
    notice.textContent = '';
    return true;
  }
  // A tone from `start` to `end` on the game's clock (microseconds); `now` is that clock now.
  function tone(frequency, start, end, now) {
    const context = audio.context;
    if (!context || context.state !== 'running') {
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

  // --- the best-players table ------------------------------------------------
  let reader = null;  // a second instance of the module that only reads tables
  // The table as the game reads it: {ok, rows} or {ok: false, message}.
  function readTable(bytes) {
    reader.FS.writeFile(`/check/${TABLE_FILE}`, bytes);
    const [head, ...lines] = reader.ccall('puffy_read_table', 'string', [], []).split('\n');
    if (head !== 'ok') return { ok: false, message: lines.join('\n') };
    return { ok: true, rows: lines.filter((l) => l).map((l) => l.split('\t')) };
  }
  function showTable(bytes) {
    if (!reader || !bytes) return;
    const result = readTable(bytes);
    report.table = result;
    const table = document.getElementById('best-table');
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
      const cells = [String(i + 1), date, name, score, level];
      cells.forEach((text, c) => {
        const cell = row.insertCell();
        cell.textContent = text;
        if (c === 0 || c >= 3) cell.className = 'number';
      });
    });
  }
  document.getElementById('download').addEventListener('click', () => {
    const bytes = stored(TABLE_FILE);
    if (!bytes) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = TABLE_FILE;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  });
  document.getElementById('upload').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    const line = document.getElementById('upload-status');
    if (!file || !reader) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    event.target.value = '';
    const result = readTable(bytes);
    if (!result.ok) {
      line.textContent = `Refused: ${result.message}`;
      line.className = 'refused';
      return;
    }
    if (!store(TABLE_FILE, bytes)) return;
    // The game reads the file whole when it opens it, so this is safe at any moment.
    if (game) game.FS.writeFile(`/data/${TABLE_FILE}`, bytes);
    line.textContent = 'Loaded: the game uses it from its next look at the table.';
    line.className = '';
    showTable(bytes);
  });

  // --- the module ----------------------------------------------------------
  // The page's side of the host; the module calls these.
  const yieldChannel = new MessageChannel();
  let yielded = null;
  yieldChannel.port1.onmessage = () => { const wake = yielded; yielded = null; wake(); };
  let scriptText = '', scriptName = '';
  const page = {
    attach(pointer) { sharedIndex = pointer >> 2; },
    option(name) {
      if (name === 'script') return scriptText;
      if (name === 'script-name') return scriptName;
      if (name === 'date') {
        // Only a real date; anything else leaves the browser's own.
        const date = params.get('date') || '';
        const real = /^\d{4}-\d{2}-\d{2}$/.test(date) && !Number.isNaN(Date.parse(`${date}T00:00:00Z`)) &&
                     new Date(`${date}T00:00:00Z`).toISOString().slice(0, 10) === date;
        return real ? date : '';
      }
      return '';
    },
    // Back into the game as soon as the browser has done what is waiting, without a timer's delay.
    yieldNow(wake) { yielded = wake; yieldChannel.port2.postMessage(0); },
    present(rgba) {
      screen.putImageData(new ImageData(new Uint8ClampedArray(rgba), WIDTH, HEIGHT), 0, 0);
      report.pictures += 1;
      if (report.firstPicture === null) report.firstPicture = performance.now();
    },
    tone,
    takeKey() {
      const name = keyQueue.shift();
      if (game && sharedIndex >= 0) game.HEAP32[sharedIndex + 1] = keyQueue.length;
      return name || '';
    },
    saved(name) {
      const bytes = game.FS.readFile(`/data/${name}`);
      if (store(name, bytes) && name === TABLE_FILE) showTable(bytes);
    },
    // The game's clock (microseconds) when the shown graphics page changed.
    pageShown(number, when) { if (report.pagesShown.length < 20000) report.pagesShown.push([number, when]); },
    shot(path, rgb) { report.shots[path] = rgb; },
    text(path, text) { report.texts[path] = text; },
    today() {
      const d = new Date();
      const two = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
    },
    ended(code, message) {
      report.ended = { status: code, message };
      if (message) showStatus(`The program stopped with an error: ${message}`, true);
      else showStatus('The program has ended. Reload the page to play again.', false);
    },
  };

  // One compilation of the module for both instances.
  const compiled = WebAssembly.compileStreaming(fetch('puffy_world.wasm'));
  const instantiateWasm = (imports, receive) => {
    compiled.then((module) => WebAssembly.instantiate(module, imports)).then((instance) => receive(instance));
    return {};
  };

  // The data files of this browser, or the shipped ones on the first visit.
  function seedFiles(module) {
    module.FS.mkdir('/data');
    for (const name of DATA_FILES) {
      let bytes = stored(name);
      if (!bytes) {
        bytes = module.FS.readFile(`/defaults/${name}`);
        store(name, bytes);
      }
      module.FS.writeFile(`/data/${name}`, bytes);
    }
  }

  async function loadScript() {
    if (params.has('script-text')) {
      scriptName = 'script';
      return params.get('script-text');
    }
    const name = params.get('script');
    if (!name) return '';
    // Only a file of the page's own folder.
    if (!/^[A-Za-z0-9_][A-Za-z0-9_.-]*$/.test(name)) throw new Error(`script name not allowed: ${name}`);
    scriptName = name;
    const response = await fetch(name);
    if (!response.ok) throw new Error(`cannot read script ${name}`);
    return response.text();
  }

  async function start() {
    try {
      scriptText = await loadScript();
    } catch (error) {
      showStatus(error.message, true);
      report.ended = { status: 2, message: error.message };
      return;
    }
    await createPuffy({
      page, instantiateWasm,
      // Before main: the files in place, and the module known to the page's side of the host.
      onRuntimeInitialized() { game = this; seedFiles(this); },
      print: (text) => console.log(text), printErr: (text) => console.warn(text),
    });
    requestAnimationFrame(nextAnimationFrame);
    reader = await createPuffy({
      page: {}, instantiateWasm, noInitialRun: true,
      onRuntimeInitialized() { this.FS.mkdir('/check'); },
    });
    showTable(stored(TABLE_FILE));
  }
  canvas.focus();
  start();
})();

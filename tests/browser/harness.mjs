// Starts a panel server on a free loopback port and Debian's Chromium,
// headless with a fresh profile, and gives the tests small helpers to look at
// the page: points of a gauge on the screen, pixels of the drawn panel (also
// inside the page, as window.testPixels, for waitUntil), the text beside it.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  throw new Error('playwright-core is missing: run scripts/setup.sh (it runs "npm ci" in tests/browser)');
}

export const kChromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

// Runs the server program with --port 0 and waits for the address it prints.
export async function startServer(program, args = []) {
  const child = spawn(program, ['--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ALSOFT_DRIVERS: 'null' },
  });
  let output = '';
  let errors = '';
  child.stderr.on('data', (data) => { errors += data; });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from ${program}: ${output}${errors}`)), 30000);
    child.stdout.on('data', (data) => {
      output += data;
      const found = output.match(/http:\/\/127\.0\.0\.1:\d+\//);
      if (found) {
        clearTimeout(timer);
        resolve(found[0]);
      }
    });
    child.on('exit', (code) => reject(new Error(`${program} ended (${code}): ${output}${errors}`)));
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    url,
    child,
    output: () => output,
    errors: () => errors,
    // Ctrl-C, then the exit status.
    async stop() {
      child.kill('SIGINT');
      return exited;
    },
  };
}

// Installed in every page of a test browser as window.testPixels: the one
// place where the tests read the drawn panel, in gauge pixels. The canvas
// holds the panel at window.panelView.scale device pixels per gauge pixel.
function installTestPixels() {
  const deviceBox = (name, box) => {
    const view = window.panelView;
    const gauge = view.layout.gauges.find((g) => g.name === name);
    const s = view.scale;
    return {
      x: (gauge.x + box.x) * s, y: (gauge.y + box.y) * s, width: (box.width || 1) * s, height: (box.height || 1) * s,
    };
  };
  const read = (b) => document.getElementById('panel').getContext('2d').getImageData(b.x, b.y, b.width, b.height).data;
  window.testPixels = {
    // Every device pixel of a box of the gauge (x, y, width, height in gauge pixels), as [r, g, b].
    box(name, box) {
      const data = read(deviceBox(name, box));
      const pixels = [];
      for (let i = 0; i < data.length; i += 4) pixels.push([data[i], data[i + 1], data[i + 2]]);
      return pixels;
    },
    // The colour [r, g, b] at the middle of pixel (x, y) of the gauge.
    at(name, x, y) {
      const b = deviceBox(name, { x, y });
      const half = window.panelView.scale >> 1;
      const data = read({ x: b.x + half, y: b.y + half, width: 1, height: 1 });
      return [data[0], data[1], data[2]];
    },
    // The yellow of a lit annunciator bar and of highlighted readout digits.
    isYellow([r, g, b]) { return r > 200 && g > 200 && b < 120; },
  };
}

// Installed in a page under test (context.addInitScript) to watch its Web
// Audio: window.testAudio.decoded holds the bytes of every file given to
// decodeAudioData, window.testAudio.started counts the buffers started, and
// window.testAudio.states holds the AudioContext's state at each start
// ("running": the sound is heard; "suspended": the browser holds it back).
export function watchAudio() {
  const watched = { decoded: [], started: 0, states: [] };
  window.testAudio = watched;
  const decode = BaseAudioContext.prototype.decodeAudioData;
  BaseAudioContext.prototype.decodeAudioData = function (bytes, ...rest) {
    watched.decoded.push(Array.from(new Uint8Array(bytes.slice(0))));
    return decode.call(this, bytes, ...rest);
  };
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    watched.started += 1;
    watched.states.push(this.context.state);
    return start.apply(this, args);
  };
}

// Installed in a page under test (context.addInitScript) to note its input:
// window.testInput.sent holds every press, release and click as it goes out,
// as { kind, at } with the page's performance.now(), and
// window.testInput.inFlight counts those not answered yet.
export function watchInput() {
  const watched = { sent: [], inFlight: 0 };
  window.testInput = watched;
  const fetch = window.fetch;
  window.fetch = (url, options) => {
    const input = /\/api\/(press|release|click)$/.exec(String(url));
    if (!input) return fetch(url, options);
    watched.sent.push({ kind: input[1], at: performance.now() });
    watched.inFlight += 1;
    return fetch(url, options).finally(() => { watched.inFlight -= 1; });
  };
}

// Stops the clock of every page of the context, which the context's first
// page must not have opened yet: their timers, Date and performance.now()
// stand still until the test runs the clock on (runClock, clock.runFor), so
// that a knob held, a name shown or a long press lasts exactly as long as
// the test says, however slowly a loaded machine runs the browser.
export async function stopClock(context) {
  await context.clock.install({ time: 0 });
  await context.clock.pauseAt(1000);
}

// Waits until every press, release and click the page sent (watchInput) was answered.
export async function inputAnswered(page) {
  while (await page.evaluate(() => window.testInput.inFlight > 0)) await page.waitForTimeout(1);
}

// Runs the stopped clock on by ms, stepMs at a time, each step once what the
// page sent was answered: the page presses a held knob again only when the
// press before was answered, and here every answer comes in time.
export async function runClock(page, ms, stepMs = 10) {
  for (let t = 0; t < ms; t += stepMs) {
    await page.clock.runFor(Math.min(stepMs, ms - t));
    await inputAnswered(page);
  }
}

// Holds the mouse button down at point (screen CSS pixels) for ms of the
// page's stopped clock, lets go, and runs the clock 500 ms more. Gives what
// the page sent meanwhile (watchInput): the presses, as page milliseconds
// after the button went down, the kinds of everything sent in order, and
// the wall-clock milliseconds from the button going down to the release
// being answered, within which the host held the press.
export async function holdOnClock(page, point, ms) {
  await page.mouse.move(point.x, point.y);
  const before = await page.evaluate(() => window.testInput.sent.length);
  const down = await page.evaluate(() => performance.now());
  const wallStart = Date.now();
  await page.mouse.down();
  await runClock(page, ms);
  await page.mouse.up();
  await inputAnswered(page);
  const heldMs = Date.now() - wallStart;
  await runClock(page, 500, 50);
  const sent = (await page.evaluate(() => window.testInput.sent)).slice(before);
  return {
    presses: sent.filter((s) => s.kind === 'press').map((s) => s.at - down),
    kinds: sent.map((s) => s.kind),
    heldMs,
  };
}

// A held knob's presses (holdOnClock) counted before the first (250 ms),
// and in the first, second and third second after it.
export function pressesBySecond(presses) {
  const between = (from, to) => presses.filter((at) => at >= from && at < to).length;
  return [between(0, 250), between(250, 1250), between(1250, 2250), between(2250, 3250)];
}

// A browser context of its own (a fresh profile folder, removed at close).
export async function startBrowser(contextOptions = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'panel-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: kChromiumFlags,
    viewport: { width: 1280, height: 900 },
    ...contextOptions,
  });
  await context.addInitScript(installTestPixels);
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens the panel page and waits for its first frame.
export async function openPanel(context, url) {
  const page = context.pages()[0] || (await context.newPage());
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await page.goto(url);
  await page.waitForFunction(() => window.panelView && window.panelView.framesDrawn > 0);
  return { page, problems };
}

// The screen point (CSS pixels) at the middle of pixel (x, y) of a gauge.
export async function gaugePoint(page, gaugeName, x, y) {
  return page.evaluate(([name, gx, gy]) => {
    const layout = window.panelView.layout;
    const gauge = layout.gauges.find((g) => g.name === name);
    const rect = document.getElementById('panel').getBoundingClientRect();
    const unit = rect.width / layout.width;
    return { x: rect.left + (gauge.x + gx + 0.5) * unit, y: rect.top + (gauge.y + gy + 0.5) * unit };
  }, [gaugeName, x, y]);
}

// The colour [r, g, b] the page shows at pixel (x, y) of a gauge.
export async function gaugePixel(page, gaugeName, x, y) {
  return page.evaluate(([name, gx, gy]) => window.testPixels.at(name, gx, gy), [gaugeName, x, y]);
}

// The drawn pixels of a box of a gauge, as one string, to see whether it changed.
export async function gaugeBox(page, gaugeName, box) {
  return page.evaluate(([name, b]) => window.testPixels.box(name, b).join(';'), [gaugeName, box]);
}

// Whether the page shows the yellow of a lit bar at a point {x, y} of a gauge.
export async function isYellowAt(page, gaugeName, point) {
  return page.evaluate(([name, p]) => window.testPixels.isYellow(window.testPixels.at(name, p.x, p.y)), [gaugeName, point]);
}

// How many bytes of the page's canvas differ from the host's own frame at
// the page's scale (0: the page shows exactly what the host drew).
export async function differenceFromHost(page) {
  return page.evaluate(async () => {
    const canvas = document.getElementById('panel');
    const response = await fetch(`/api/frame.png?scale=${window.panelView.scale}`);
    const bitmap = await createImageBitmap(await response.blob());
    if (bitmap.width !== canvas.width || bitmap.height !== canvas.height) return Infinity;
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const host = scratch.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const drawn = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < host.length; i += 1) if (host[i] !== drawn[i]) differing += 1;
    return differing;
  });
}

// The host variable's value as the page last received it.
export async function variable(page, id) {
  return page.evaluate((wanted) => window.panelView.state.variables.find((v) => v.id === wanted).value, id);
}

// The host variable's value once presses already sent have been carried out:
// read every 500 ms until two readings agree (a loaded machine may answer a
// queued press well after the finger lifts). Fails after 20 s of change.
export async function settledVariable(page, id) {
  let last = await variable(page, id);
  for (let waited = 0; waited < 20000; waited += 500) {
    await page.waitForTimeout(500);
    const now = await variable(page, id);
    if (now === last) return now;
    last = now;
  }
  throw new Error(`host variable ${id} still changing 20 s after the release`);
}

// page.waitForFunction, failing with what was awaited and what the page
// showed then (blocks, controls, variables, the newest events).
export async function waitUntil(page, what, fn, arg) {
  try {
    await page.waitForFunction(fn, arg, { timeout: 20000 });
  } catch (error) {
    const seen = await page.evaluate(() => {
      const state = window.panelView && window.panelView.state;
      if (!state) return 'no state';
      return JSON.stringify({
        version: state.version,
        connected: window.panelView.connected,
        blocks: state.blocks.map((b) => b.slots.map((s) => s.text)),
        controls: state.controls,
        variables: Object.fromEntries(state.variables.map((v) => [v.id, v.value])),
        events: Array.from(document.querySelectorAll('#events li')).slice(0, 5).map((li) => li.textContent),
      });
    }).catch(() => 'page gone');
    throw new Error(`waited in vain for ${what}; the page showed ${seen}`, { cause: error });
  }
}

// Waits until the page shows the text in the block slots.
export async function waitForSlot(page, text) {
  await waitUntil(page, `a slot reading ${text}`,
    (wanted) => Array.from(document.querySelectorAll('#blocks .slot-text')).some((slot) => slot.textContent === wanted),
    text);
}

// A finger on a touch screen (a context with hasTouch), through the
// browser's own touch input: the page sees pointer events of type "touch".
// Points are screen points in CSS pixels, as gaugePoint gives them.
export async function finger(page) {
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, point) => cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: point ? [{ x: point.x, y: point.y, id: 1, radiusX: 4, radiusY: 4 }] : [],
  });
  return {
    down: (point) => touch('touchStart', point),
    move: (point) => touch('touchMove', point),
    up: () => touch('touchEnd', null),
    // Down at from, to `to` in even steps, and up.
    async drag(from, to, steps = 12) {
      await touch('touchStart', from);
      for (let i = 1; i <= steps; i += 1) {
        await touch('touchMove', { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps });
      }
      await touch('touchEnd', null);
    },
  };
}

// The name the page shows for an area, once it shows one.
export async function shownName(page) {
  await page.waitForSelector('#tooltip:not([hidden])', { timeout: 5000 });
  return page.textContent('#tooltip');
}

// How sharply the page shows the edges of a run of yellow (a lit bar) in row
// y of a gauge between x0 and x1 (gauge pixels), as the screen shows it: the
// number of device pixels at the left and at the right end of the yellow
// that are neither the yellow nor the colour beside it (blends of the two).
export async function yellowEdgeBlur(page, gaugeName, y, x0, x1) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('panel').getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
  const shot = await page.screenshot({ clip: box, scale: 'device' });
  return page.evaluate(async ([png, name, row, from, to]) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const layout = window.panelView.layout;
    const gauge = layout.gauges.find((g) => g.name === name);
    const k = bitmap.width / layout.width;  // device pixels per panel pixel
    const left = Math.floor((gauge.x + from) * k);
    const right = Math.ceil((gauge.x + to) * k);
    const pixels = scratch.getImageData(left, Math.floor((gauge.y + row + 0.5) * k), right - left, 1).data;
    const at = (i) => [pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]];
    const yellow = (i) => window.testPixels.isYellow(at(i));
    const near = (a, b) => Math.max(...a.map((v, c) => Math.abs(v - b[c]))) <= 24;
    const count = right - left;
    let first = 0;
    while (first < count && !yellow(first)) first += 1;
    let last = count - 1;
    while (last > first && !yellow(last)) last -= 1;
    // From the yellow outwards, the blended pixels up to the first one that
    // is near the colour beside the bar (a panel pixel wide, taken at its middle).
    const blur = (start, step) => {
      const beside = at(Math.round(start + step * (k / 2 + 1)));
      let n = 0;
      for (let i = start + step; i >= 0 && i < count && !near(at(i), beside) && n < 8; i += step) n += 1;
      return n;
    };
    return { left: blur(first, -1), right: blur(last, 1), width: last - first + 1, k };
  }, [shot.toString('base64'), gaugeName, y, x0, x1]);
}

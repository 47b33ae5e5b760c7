// Click to pixels on the canvas in headless Chromium: the page of a running
// panel_web, clicked with the mouse on its buttons, knob halves and switch
// positions in turn; each time, from the page's pointerdown to the moment it
// has drawn the new frame on its canvas (performance.now() in the page:
// view.pressedAt to view.frameDrawnAt). At scales 1, 2 and 4 (the window's
// size and pixel ratio chosen so that the page picks that scale), with the
// page as the only viewer and with seven more event streams open at the same
// scale. Beside each figure, the floor measured in the same run: the page's
// round trip of a request the server answers without the panel.
//
// Run on demand, after building panel_web, inside a private namespace when
// other panels may be running (the server opens the named blocks):
//   unshare --mount --net --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm &&
//     ip link set lo up && exec node bench/web/page_latency.mjs [build/default/web/panel_web] [clicks]'
import http from 'node:http';
import { startBrowser, startServer, openPanel, gaugePoint } from '../../tests/browser/harness.mjs';

const program = process.argv[2] || new URL('../../build/default/web/panel_web', import.meta.url).pathname;
const clicks = Number(process.argv[3] || 200);
const kFrameWaitMs = 600;  // a click that shows nothing by then shows nothing
const kSettleMs = 80;      // between clicks: longer than one host cycle

// Window size and pixel ratio at which the debugging view takes the default panel at each scale.
const kScreens = [
  { scale: 1, viewport: { width: 800, height: 700 }, deviceScaleFactor: 1 },
  { scale: 2, viewport: { width: 1280, height: 900 }, deviceScaleFactor: 1 },
  { scale: 4, viewport: { width: 1280, height: 900 }, deviceScaleFactor: 2 },
];
const kViewerCounts = [1, 8];

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.round(q * (sorted.length - 1)))];
  return { min: sorted[0], median: at(0.5), p95: at(0.95), max: sorted[sorted.length - 1] };
}

function print(what, values) {
  const f = summary(values);
  const ms = (v) => v.toFixed(2).padStart(7);
  console.log(`    ${what.padEnd(36)} min ${ms(f.min)}  median ${ms(f.median)}  p95 ${ms(f.p95)}  max ${ms(f.max)} ms`);
}

// An event stream held open at scale, its bytes read and dropped.
function openStream(url, scale) {
  return new Promise((resolve, reject) => {
    const request = http.get(new URL(`/api/stream?scale=${scale}`, url), (response) => {
      if (response.statusCode !== 200) reject(new Error(`stream refused: ${response.statusCode}`));
      response.on('data', () => {});
      response.on('error', () => {});
      resolve(request);
    });
    request.on('error', () => {});
  });
}

// The middle of the first region of every click area, as screen points.
async function clickTargets(page) {
  const areas = await page.evaluate(() => {
    const found = [];
    for (const gauge of window.panelView.layout.gauges) {
      gauge.areas.forEach((area, index) => {
        if (area.id < 0) return;
        const region = gauge.regions.find((r) => r.area === index);
        if (region) found.push({ gauge: gauge.name, x: region.x + (region.width >> 1), y: region.y + (region.height >> 1) });
      });
    }
    return found;
  });
  const points = [];
  for (const area of areas) points.push(await gaugePoint(page, area.gauge, area.x, area.y));
  return points;
}

// Installed in the page before its own script: the moments a click's request
// went out and the time the page spent on each state message, for the
// breakdown (the page itself keeps when a frame came in, was decoded and drawn).
function recordSteps() {
  const steps = { sent: [] };
  window.benchSteps = steps;
  const fetchAsIs = window.fetch;
  window.fetch = function (input, init) {
    if (typeof input === 'string' && /\/api\/(press|click)$/.test(input)) steps.sent.push(performance.now());
    return fetchAsIs.apply(this, arguments);
  };
  steps.handled = [];
  const listenAsIs = EventSource.prototype.addEventListener;
  EventSource.prototype.addEventListener = function (type, listener, options) {
    if (type !== 'state') return listenAsIs.call(this, type, listener, options);
    return listenAsIs.call(this, type, (event) => {
      const start = performance.now();
      listener(event);
      steps.handled.push(performance.now() - start);
    }, options);
  };
}

async function run(server, screen, viewers) {
  const streams = [];
  for (let i = 1; i < viewers; i += 1) streams.push(await openStream(server.url, screen.scale));
  const browser = await startBrowser({ viewport: screen.viewport, deviceScaleFactor: screen.deviceScaleFactor });
  await browser.context.addInitScript(recordSteps);
  try {
    const { page } = await openPanel(browser.context, server.url);
    const { scale, decoder } = await page.evaluate(() => ({ scale: window.panelView.scale, decoder: window.panelView.frameDecoder }));
    if (scale !== screen.scale) throw new Error(`the page took scale ${scale}, not ${screen.scale}`);
    const targets = await clickTargets(page);
    const latencies = [];
    const floor = [];
    const steps = { sent: [], arrived: [], decoded: [], handled: [] };
    let unchanged = 0;
    let raw = 0;  // clicks whose frame came as raw pixels
    for (let i = 0; i < clicks; i += 1) {
      const point = targets[i % targets.length];
      await page.waitForTimeout(kSettleMs);  // what the last click did has been drawn
      const before = await page.evaluate(() => window.panelView.framesDrawn);
      await page.mouse.click(point.x, point.y);
      try {
        await page.waitForFunction((n) => window.panelView.framesDrawn > n, before, { timeout: kFrameWaitMs, polling: 'raf' });
      } catch (error) {
        unchanged += 1;
        continue;
      }
      const seen = await page.evaluate(() => {
        const last = (list) => list[list.length - 1];
        const view = window.panelView;
        const marks = window.benchSteps;
        return { drawn: view.frameDrawnAt - view.pressedAt, sent: last(marks.sent) - view.pressedAt,
          arrived: view.frameArrivedAt - view.pressedAt, decoded: view.frameDecodedAt - view.pressedAt,
          handled: last(marks.handled), raw: view.frameFormat === 'raw' };
      });
      if (seen.raw) raw += 1;
      latencies.push(seen.drawn);
      for (const step of Object.keys(steps)) steps[step].push(seen[step]);
      floor.push(await page.evaluate(async () => {
        const start = performance.now();
        await (await fetch('/api/nothing')).text();
        return performance.now() - start;
      }));
    }
    console.log(`  scale ${screen.scale}, ${viewers} viewer${viewers > 1 ? 's' : ''} (the page${viewers > 1 ? ` and ${viewers - 1} event streams` : ''}): ` +
      `${latencies.length} clicks that showed (${unchanged} showed nothing within ${kFrameWaitMs} ms), ${raw} drawn from raw pixels, the rest from PNG decoded by ${decoder}`);
    print('click to pixels on the canvas', latencies);
    print('  of which: to the request sent', steps.sent);
    print('            to the frame message in', steps.arrived);
    print('            to the frame decoded', steps.decoded);
    print('  the page\'s handling of the message', steps.handled);
    print('floor: the page\'s round trip', floor);
  } finally {
    await browser.close();
    for (const stream of streams) stream.destroy();
  }
}

const server = await startServer(program);
try {
  console.log(`page_latency: ${program}, ${clicks} clicks per run, Chromium headless`);
  for (const screen of kScreens) for (const viewers of kViewerCounts) await run(server, screen, viewers);
} finally {
  await server.stop();
}

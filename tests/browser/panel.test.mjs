// The panel in headless Chromium, against the real panel host with the four
// gauge modules: clicks, holds, the wheel, cursors and tooltips, the blocks,
// host variables, lighting and failure, touch on a high-density screen, the
// switches' click played in the page, and Ctrl-C. Reports the time from a click to its frame on the page.
// The knobs are held, clicked and dragged on a second page whose clock the
// test runs (the host's runs on as ever): a click or a drag cannot turn into
// a hold there on a slow machine, and a hold lasts as long as the test says.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync, truncateSync } from 'node:fs';

import {
  differenceFromHost, finger, gaugeBox, gaugePixel, gaugePoint, holdOnClock, inputAnswered, isYellowAt, openPanel,
  pressesBySecond, runClock, shownName, startBrowser, settledVariable, startServer, stopClock, variable, waitForSlot,
  waitUntil, watchAudio, watchInput, yellowEdgeBlur,
} from './harness.mjs';
import { mcpLayout } from './mcp_layout.mjs';

const MCP = 'TLX-M410-MCP-v3s';
const ND_SWITCH = 'TLX-M410-NDSW-2K-v1s';
const ENG_SWITCH = 'TLX-M410-ENSW-2K-v1s';
const program = process.env.PANEL_WEB;

// Mode control panel controls, from its layout: the middle of each mouse
// area, and the light bar.
const layout = mcpLayout(program);
const HDG_HOLD = layout.middle('hdg_hold');
const HDG_HOLD_BAR = layout.barMiddle('hdg_hold');
const INT_BAR = layout.barMiddle('int_light');        // lit at load
const RANGE_INCREASE = layout.middle('range_increase');
const HEADING_INCREASE = layout.middle('heading_increase');
const HEADING_DECREASE = layout.middle('heading_decrease');
const ALTITUDE_INCREASE = layout.middle('altitude_increase');
const HDG_WINDOW = layout.box('hdg_window');
const CRS_WINDOW = layout.box('crs_window');
const ND_TOP = { x: 51, y: 22 };
const ND_LEFT = { x: 23, y: 35 };
const ENG_RIGHT = { x: 79, y: 35 };
const RTE_BUTTON = layout.middle('rte_button');
const AT_SWITCH = layout.box('autothrottle');          // the A/T arm switch's click area
const INT_LIGHT_ROW = INT_BAR.y;                       // a row through the INT overlay light, lit at load
const INT_BUTTON = { x0: layout.box('int_button').x, x1: layout.box('int_button').x + layout.box('int_button').width };

// A point in each help box of the mode control panel (in none of its click
// areas), with the box's help id.
const HELP_POINTS = [
  { name: 'hdg_window_help', help: 42031, box: 'HDG window' },
  { name: 'alt_window_help', help: 42032, box: 'ALT window' },
  { name: 'crs_window_help', help: 42030, box: 'CRS window' },
  { name: 'speed_window_help', help: 42039, box: 'IAS/MCH window' },
  { name: 'vert_spd_window_help', help: 42049, box: 'VERT SPD window' },
  { name: 'yaw_damper_help', help: 42029, box: 'Y/D button, upper half' },
].map((point) => ({ ...point, x: layout.box(point.name).x + 2, y: layout.box(point.name).y + 2 }));

// The host's tooltip texts by help id, as docs/panel-host.md documents them.
function documentedTooltips() {
  const doc = readFileSync(new URL('../../docs/panel-host.md', import.meta.url), 'utf8');
  const texts = new Map();
  for (const [, id, text] of doc.matchAll(/^\| (\d+) \| (.+?) \|$/gm)) texts.set(Number(id), text);
  return texts;
}

// The panel file's names for click areas: gauge, a point of the area, the name.
function panelFileNames() {
  const panel = readFileSync(new URL('../../host/panels/default.panel', import.meta.url), 'utf8');
  return Array.from(panel.matchAll(/^name (\S+) +(\d+) +(\d+) +([^#\n]*?) *$/gm),
    ([, gauge, x, y, name]) => ({ gauge, x: Number(x), y: Number(y), name }));
}

// Processes that have the file open or mapped.
// Known by the file itself (device and inode), not by its path: processes in
// other mount namespaces have blocks of the same path that are not this one.
function holders(path) {
  let file;
  try { file = statSync(path); } catch (e) { return []; }
  const major = (file.dev >>> 8) & 0xfff;
  const minor = (file.dev & 0xff) | ((file.dev >>> 12) & 0xfff00);
  const device = `${major.toString(16).padStart(2, '0')}:${minor.toString(16).padStart(2, '0')}`;
  const mapping = new RegExp(`^\\S+ \\S+ \\S+ ${device} ${file.ino} `, 'm');
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const fds = readdirSync(`/proc/${pid}/fd`).some((fd) => {
        try {
          const open = statSync(`/proc/${pid}/fd/${fd}`);
          return open.dev === file.dev && open.ino === file.ino;
        } catch (e) { return false; }
      });
      if (fds || mapping.test(readFileSync(`/proc/${pid}/maps`, 'utf8'))) found.push(pid);
    } catch (e) { /* gone, or not ours to read */ }
  }
  return found;
}

// What the page sent (watchInput): [{ kind, at }].
async function sentInput(page) {
  return page.evaluate(() => window.testInput.sent);
}

async function eventCount(page, hex) {
  return page.evaluate((id) => document.querySelectorAll(`#events li[data-id="${id}"]`).length, hex);
}

describe('the panel in a browser', { timeout: 360000 }, () => {
  let server;
  let browser;
  let page;
  let problems;
  let clocked;       // a browser whose pages' clock the test runs
  let knobPage;      // the panel in it
  let knobProblems;
  const requested = [];

  before(async () => {
    assert.ok(program, 'PANEL_WEB names the panel_web program');
    server = await startServer(program);
    browser = await startBrowser();
    browser.context.on('request', (request) => requested.push(request.url()));
    ({ page, problems } = await openPanel(browser.context, server.url));
    clocked = await startBrowser();
    clocked.context.on('request', (request) => requested.push(request.url()));
    await clocked.context.addInitScript(watchInput);
    await stopClock(clocked.context);
    ({ page: knobPage, problems: knobProblems } = await openPanel(clocked.context, server.url));
    await knobPage.clock.runFor(200);  // its size settled
  });

  after(async () => {
    if (clocked) await clocked.close();
    if (browser) await browser.close();
    if (server && server.child.exitCode === null) await server.stop();
  });

  it('shows the whole panel as the host draws it, one frame pixel per device pixel', async () => {
    const shown = await page.evaluate(() => {
      const view = window.panelView;
      const canvas = document.getElementById('panel');
      const rect = canvas.getBoundingClientRect();
      return {
        scale: view.scale,
        width: canvas.width,
        cssWidth: rect.width * window.devicePixelRatio,
        deviceLeft: rect.left * window.devicePixelRatio,
        deviceTop: rect.top * window.devicePixelRatio,
        panelWidth: view.layout.width,
      };
    });
    assert.ok(shown.scale >= 2, 'a 1280 pixel wide window takes the panel at scale 2 or more');
    assert.equal(shown.width, shown.panelWidth * shown.scale);
    assert.equal(shown.cssWidth, shown.width);
    assert.ok(Math.abs(shown.deviceLeft - Math.round(shown.deviceLeft)) < 0.01, 'starts on a device pixel');
    assert.ok(Math.abs(shown.deviceTop - Math.round(shown.deviceTop)) < 0.01, 'starts on a device pixel');
    assert.equal(await differenceFromHost(page), 0, 'the canvas holds exactly the host frame');
  });

  it('clicks HDG HOLD: the event is logged and the light lights', async (t) => {
    assert.equal(await isYellowAt(page, MCP, HDG_HOLD_BAR), false);
    const point = await gaugePoint(page, MCP, HDG_HOLD.x, HDG_HOLD.y);
    await page.mouse.click(point.x, point.y);
    await waitUntil(page, 'the HDG HOLD event in the log', () => document.querySelector('#events li[data-id="0x10106"]') !== null);
    await waitUntil(page, 'the HDG HOLD light lit', ([name, p]) => {
      if (!window.testPixels.isYellow(window.testPixels.at(name, p.x, p.y))) return false;
      window.litAt = window.panelView.frameDrawnAt;
      return true;
    }, [MCP, HDG_HOLD_BAR]);
    const latency = await page.evaluate(() => window.litAt - window.panelView.pressedAt);
    t.diagnostic(`click to new frame on the page: ${latency.toFixed(1)} ms`);
    assert.equal(await variable(page, 106), 1);
    const logged = await page.textContent('#events');
    assert.match(logged, /0x10106/);
    assert.match(logged, /heading hold/);
  });

  it('clicks the right part of the range knob: Range=640 in the blocks', async () => {
    await waitForSlot(knobPage, 'Range=320');
    const point = await gaugePoint(knobPage, MCP, RANGE_INCREASE.x, RANGE_INCREASE.y);
    await knobPage.mouse.click(point.x, point.y);
    await waitForSlot(knobPage, 'Range=640');
    await waitForSlot(page, 'Range=640');  // and every other page follows
  });

  it('holds the heading knob: the host repeats the press until the release', async () => {
    const before = await variable(knobPage, 107);
    const window0 = await gaugeBox(knobPage, MCP, HDG_WINDOW);
    const events0 = await eventCount(knobPage, '0x10157');
    const sent0 = await sentInput(knobPage);
    const point = await gaugePoint(knobPage, MCP, HEADING_INCREASE.x, HEADING_INCREASE.y);
    await knobPage.mouse.move(point.x, point.y);
    await knobPage.mouse.down();
    await runClock(knobPage, 250);  // held still 250 ms: pressed, and the page's clock stops there
    assert.deepEqual((await sentInput(knobPage)).slice(sent0.length).map((s) => s.kind), ['press']);
    await waitUntil(knobPage, 'the heading moved by 4 or more while held', ([id, from]) => {
      const value = window.panelView.state.variables.find((v) => v.id === id).value;
      return (value - from + 360) % 360 >= 4;
    }, [107, before]);
    await knobPage.mouse.up();
    await inputAnswered(knobPage);
    // It stops when released.
    const released = await settledVariable(knobPage, 107);
    await knobPage.waitForTimeout(500);
    assert.equal(await variable(knobPage, 107), released);
    assert.ok((await eventCount(knobPage, '0x10157')) - events0 >= 4);
    assert.notEqual(await gaugeBox(knobPage, MCP, HDG_WINDOW), window0, 'the HDG window shows the new heading');
  });

  it('speeds a knob held longer than a second up, every press of the page a host step', async (t) => {
    const before = await variable(knobPage, 109);
    const events0 = await eventCount(knobPage, '0x10164');
    const point = await gaugePoint(knobPage, MCP, ALTITUDE_INCREASE.x, ALTITUDE_INCREASE.y);
    const hold = await holdOnClock(knobPage, point, 3240);  // pressed after 250 ms: held just under 3 s
    // In the first second the host repeats the one press.
    assert.deepEqual(pressesBySecond(hold.presses), [0, 1, 16, 32]);
    assert.deepEqual(hold.kinds.filter((kind) => kind !== 'press'), ['release']);
    assert.equal(hold.kinds[hold.kinds.length - 1], 'release', 'nothing pressed after the release');
    const settled = await settledVariable(knobPage, 109);
    await knobPage.waitForTimeout(500);
    assert.equal(await variable(knobPage, 109), settled, 'it stops when released');
    const steps = (settled - before) / 100;
    // Every press is a step at once; in between the host repeats the held
    // press on its own clock, 125 ms after the press or repeat before (one
    // more allowed for the rounding of the two clocks).
    const presses = hold.presses.length;
    const repeatsAtMost = Math.floor(hold.heldMs / 125) + 1;
    t.diagnostic(`${steps} steps for ${presses} presses in a hold of ${hold.heldMs} ms`);
    assert.ok(steps >= presses && steps <= presses + repeatsAtMost,
      `${steps} steps of 100 ft for ${presses} presses in a hold of ${hold.heldMs} ms`);
    assert.equal((await eventCount(knobPage, '0x10164')) - events0, steps, 'one host event a step');
  });

  it('turns the heading knob by a drag across it: to the right raises, a step per 12 pixels', async () => {
    const before = await variable(knobPage, 107);
    const events0 = await eventCount(knobPage, '0x10157');
    const decreases0 = await eventCount(knobPage, '0x10158');
    const start = await gaugePoint(knobPage, MCP, HEADING_DECREASE.x, HEADING_DECREASE.y);
    await knobPage.mouse.move(start.x, start.y);
    await knobPage.mouse.down();
    await knobPage.mouse.move(start.x + 120, start.y + 3, { steps: 10 });
    await knobPage.mouse.up();
    await waitUntil(knobPage, 'the heading up by 10', ([id, from]) =>
      window.panelView.state.variables.find((v) => v.id === id).value === (from + 10) % 360, [107, before]);
    await knobPage.waitForTimeout(300);
    assert.equal(await variable(knobPage, 107), (before + 10) % 360);
    assert.equal((await eventCount(knobPage, '0x10157')) - events0, 10);
    assert.equal(await eventCount(knobPage, '0x10158'), decreases0, 'the decrease half, where the drag began, not pressed');
  });

  it('turns the ND switch: NDMode=0 in the blocks', async () => {
    await waitForSlot(page, 'NDMode=1');
    const point = await gaugePoint(page, ND_SWITCH, ND_TOP.x, ND_TOP.y);
    await page.mouse.click(point.x, point.y);
    await waitForSlot(page, 'NDMode=0');
  });

  it('sets a host variable: the window changes', async () => {
    const window0 = await gaugeBox(page, MCP, HDG_WINDOW);
    const input = page.locator('#variables tr[data-id="107"] input');
    await input.fill('123');
    await input.press('Enter');
    await waitUntil(page, 'variable 107 at 123', () => window.panelView.state.variables.find((v) => v.id === 107).value === 123);
    await waitUntil(page, 'a changed HDG window',
      ([name, box, before]) => window.testPixels.box(name, box).join(';') !== before, [MCP, HDG_WINDOW, window0]);
    // A value that is no number, or out of the variable's range, is refused
    // on the page, which says why beside the field, and reaches nobody.
    const note = page.locator('#variables tr[data-id="107"] .note');
    for (const [typed, said] of [['', 'not a number'], ['1e9', 'out of range: 0 to 360'], ['-1', 'out of range: 0 to 360']]) {
      await input.fill(typed);
      await input.press('Enter');
      assert.equal(await input.evaluate((node) => node.classList.contains('rejected')), true, typed);
      assert.equal(await note.textContent(), said, typed);
      assert.equal(await note.isVisible(), true, typed);
      assert.equal(await input.getAttribute('aria-describedby'), await note.getAttribute('id'));
    }
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 107), 123);
    await input.fill('200');
    await input.press('Enter');
    await waitUntil(page, 'variable 107 at 200', () => window.panelView.state.variables.find((v) => v.id === 107).value === 200);
    assert.equal(await note.isVisible(), false, 'nothing to say');
    assert.equal(await input.evaluate((node) => node.classList.contains('rejected')), false);
  });

  it('shows the host cursors and tooltips', async () => {
    const cases = [
      [HEADING_INCREASE, 'cursor-up', /url\(/],
      [HEADING_DECREASE, 'cursor-down', /url\(/],
      [HDG_HOLD, 'cursor-hand', /pointer/],
    ];
    for (const [at, className, cursor] of cases) {
      const point = await gaugePoint(page, MCP, at.x, at.y);
      await page.mouse.move(point.x, point.y);
      assert.equal(await page.getAttribute('#panel', 'class'), className);
      assert.match(await page.$eval('#panel', (node) => getComputedStyle(node).cursor), cursor);
    }
    const documented = documentedTooltips();
    for (const at of HELP_POINTS) {
      const expected = documented.get(at.help);
      assert.ok(expected, `docs/panel-host.md gives the text of help id ${at.help}`);
      const help = await gaugePoint(page, MCP, at.x, at.y);
      await page.mouse.move(help.x, help.y);
      assert.equal(await page.getAttribute('#panel', 'class'), '', at.box);
      await page.waitForSelector('#tooltip:not([hidden])');
      assert.equal(await page.textContent('#tooltip'), expected, at.box);
      await page.mouse.move(1, 1);
      await page.waitForSelector('#tooltip', { state: 'hidden' });
    }
  });

  it('names the controls with the panel file\'s names as the mouse rests on them', async () => {
    const wanted = /HDG HOLD|A\/T|changeover|Heading select knob \(HDG\): decrease|Map range knob: increase|ND selector, left|ENG selector, right|PFD selector, top/;
    const names = panelFileNames().filter((entry) => wanted.test(entry.name));
    assert.equal(names.length, 8);
    for (const entry of names) {
      const point = await gaugePoint(page, entry.gauge, entry.x, entry.y);
      await page.mouse.move(point.x, point.y);
      assert.equal(await shownName(page), entry.name);
      await page.mouse.move(1, 1);
      await page.waitForSelector('#tooltip', { state: 'hidden' });
    }
  });

  it('turns the wheel over the altitude knob: one click per step', async () => {
    const before = await variable(page, 109);
    const events0 = await eventCount(page, '0x10164');
    const point = await gaugePoint(page, MCP, ALTITUDE_INCREASE.x, ALTITUDE_INCREASE.y);
    await page.mouse.move(point.x, point.y);
    for (let i = 0; i < 3; i += 1) await page.mouse.wheel(0, -100);
    await waitUntil(page, 'variable 109 up by 300', ([id, from]) =>
      window.panelView.state.variables.find((v) => v.id === id).value === from + 300, [109, before]);
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 109), before + 300);
    assert.equal((await eventCount(page, '0x10164')) - events0, 3);
    // Down over the same, increasing, half lowers it.
    const decreases0 = await eventCount(page, '0x10165');
    await page.mouse.wheel(0, 100);
    await waitUntil(page, 'variable 109 down by 100', ([id, from]) =>
      window.panelView.state.variables.find((v) => v.id === id).value === from + 200, [109, before]);
    assert.equal((await eventCount(page, '0x10165')) - decreases0, 1);
    // Away from a knob the wheel scrolls the page as usual and clicks nothing.
    const hold = await gaugePoint(page, MCP, HDG_HOLD.x, HDG_HOLD.y);
    await page.mouse.move(hold.x, hold.y);
    await page.mouse.wheel(0, 100);
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 106), 1);
  });

  it('switches the electrical failure on: the lights go, and come back after', async () => {
    assert.ok(await isYellowAt(page, MCP, HDG_HOLD_BAR));
    assert.ok(await isYellowAt(page, MCP, INT_BAR));
    await page.check('#failure');
    await waitUntil(page, 'the failure on', () => window.panelView.state.controls.electrical_failure === true);
    await waitUntil(page, 'the lights gone', ([name, bars]) =>
      bars.every((p) => !window.testPixels.isYellow(window.testPixels.at(name, p.x, p.y))), [MCP, [HDG_HOLD_BAR, INT_BAR]]);
    await page.uncheck('#failure');
    await waitUntil(page, 'the failure off', () => window.panelView.state.controls.electrical_failure === false);
    await waitUntil(page, 'the HDG HOLD light lit again',
      ([name, p]) => window.testPixels.isYellow(window.testPixels.at(name, p.x, p.y)), [MCP, HDG_HOLD_BAR]);
  });

  it('dims the panel with the lighting control and highlights the CRS digits with selection 14', async () => {
    const face = await gaugePixel(page, MCP, 3, 3);
    await page.locator('#lighting').fill('40');
    await waitUntil(page, 'the lighting at 40%',
      () => Math.abs(window.panelView.state.controls.lighting - 0.4) < 0.01);
    await waitUntil(page, 'a dimmer face',
      ([name, before]) => window.testPixels.at(name, 3, 3)[0] < before[0] * 0.6, [MCP, face]);
    await page.locator('#lighting').fill('100');
    await waitUntil(page, 'full lighting', () => window.panelView.state.controls.lighting === 1);

    const yellowIn = (box) => page.evaluate(
      ([name, b]) => window.testPixels.box(name, b).filter(window.testPixels.isYellow).length, [MCP, box]);
    assert.equal(await yellowIn(CRS_WINDOW), 0);
    await page.check('#selection');
    await waitUntil(page, 'selection 14 on', () => window.panelView.state.controls.selection_14 === true);
    await waitUntil(page, 'the CRS digits in the highlight colour',
      ([name, b]) => window.testPixels.box(name, b).some(window.testPixels.isYellow), [MCP, CRS_WINDOW]);
    await page.uncheck('#selection');
    await waitUntil(page, 'selection 14 off', () => window.panelView.state.controls.selection_14 === false);
  });

  it('after all those changes, drawn in parts, still shows exactly what the host drew', async () => {
    let differing = await differenceFromHost(page);
    for (let waited = 0; waited < 20000 && differing !== 0; waited += 100) {  // a last frame may be on its way
      await page.waitForTimeout(100);
      differing = await differenceFromHost(page);
    }
    assert.equal(differing, 0);
    const { partial, as } = await page.evaluate(() => ({ partial: window.panelView.framesDrawn, as: window.panelView.framesDrawnAs }));
    assert.ok(partial > 5, `${partial} frames drawn`);
    // Small parts came as raw pixels, the rest as PNG: both ways reached the same picture.
    assert.ok(as.raw > 0 && as.png > 1, `drawn from raw pixels ${as.raw}, from PNG ${as.png}`);
  });

  it('raised no error on the page, and asked nothing of any other server', () => {
    assert.deepEqual(problems, []);
    assert.deepEqual(knobProblems, []);
    assert.ok(requested.length > 0);
    assert.deepEqual(requested.filter((url) => !url.startsWith(server.url) && !url.startsWith('data:')), []);
  });

  it('a page that goes away while holding a knob lets go of it', async () => {
    const other = await browser.context.newPage();
    await other.goto(server.url);
    await other.waitForFunction(() => window.panelView && window.panelView.framesDrawn > 0);
    const point = await gaugePoint(other, MCP, HEADING_INCREASE.x, HEADING_INCREASE.y);
    await other.mouse.move(point.x, point.y);
    await other.mouse.down();
    const start = await variable(page, 107);
    await waitUntil(page, 'the heading moving', ([id, from]) =>
      window.panelView.state.variables.find((v) => v.id === id).value !== from, [107, start]);
    await other.close();  // no button-up ever comes
    // The stream of the closed page breaks at the next change; then the hold ends.
    const settled = await settledVariable(page, 107);
    await page.waitForTimeout(800);
    assert.equal(await variable(page, 107), settled, 'the heading stopped moving');
  });

  // The cockpit view, the view a touch screen opens in: the panel alone,
  // as large as the screen allows, drawn at the whole scale just above the
  // device pixels it covers (scaled down smoothly) or, past the largest
  // scale, enlarged in blocks; edges as sharp as the screen's pixels allow.
  const kTouchScreens = [
    { name: 'a phone held upright', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, upright: true },
    { name: 'a phone held upright', viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, upright: true },
    { name: 'a tablet', viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, upright: false },
    { name: 'a tablet', viewport: { width: 1024, height: 768 }, deviceScaleFactor: 3, upright: false },
  ];
  for (const screen of kTouchScreens) {
    const { name, viewport, deviceScaleFactor: ratio } = screen;
    it(`fills ${name} (${viewport.width} x ${viewport.height}, pixel ratio ${ratio}) with the panel alone, sharp`, async () => {
      const touch = await startBrowser({ viewport, deviceScaleFactor: ratio, hasTouch: true, isMobile: true });
      try {
        const { page: shownPage, problems: shownProblems } = await openPanel(touch.context, server.url);
        const shown = await shownPage.evaluate(() => {
          const view = window.panelView;
          const canvas = document.getElementById('panel');
          const rect = canvas.getBoundingClientRect();
          const room = document.getElementById('panel-section').getBoundingClientRect();
          const page = document.scrollingElement;
          return {
            mode: view.mode, scale: view.scale, smooth: view.smooth, maxScale: view.layout.max_scale,
            wakeLock: view.wakeLock, panelWidth: view.layout.width, panelHeight: view.layout.height,
            canvasWidth: canvas.width, width: rect.width, height: rect.height,
            roomWidth: room.width, roomHeight: room.height, rendering: getComputedStyle(canvas).imageRendering,
            sideShown: document.getElementById('side').offsetParent !== null,
            scrolls: page.scrollHeight > window.innerHeight || page.scrollWidth > window.innerWidth,
            hint: !document.getElementById('turn-hint').hidden,
          };
        });
        assert.equal(shown.mode, 'cockpit');
        assert.equal(shown.sideShown, false, 'no debugging panels');
        assert.equal(shown.scrolls, false, 'the page does not scroll');
        const fillsWidth = Math.abs(shown.width - shown.roomWidth) <= 1;
        const fillsHeight = Math.abs(shown.height - shown.roomHeight) <= 1;
        assert.ok(fillsWidth || fillsHeight, `${shown.width} x ${shown.height} in ${shown.roomWidth} x ${shown.roomHeight}`);
        assert.ok(Math.abs(shown.width / shown.height - shown.panelWidth / shown.panelHeight) < 0.01, 'not stretched');
        const covered = shown.width * ratio;  // device pixels across
        const wanted = Math.min(shown.maxScale, Math.ceil(covered / shown.panelWidth - 1e-9));
        assert.equal(shown.scale, wanted, `the whole scale just above ${covered / shown.panelWidth}`);
        assert.equal(shown.canvasWidth, shown.panelWidth * wanted);
        assert.equal(shown.smooth, shown.canvasWidth > covered + 0.5);
        assert.equal(shown.rendering, shown.smooth ? 'auto' : 'pixelated');
        const blur = await yellowEdgeBlur(shownPage, MCP, INT_LIGHT_ROW, INT_BUTTON.x0, INT_BUTTON.x1);
        assert.ok(blur.left <= 1 && blur.right <= 1, `edges of the lit INT bar: ${JSON.stringify(blur)}`);
        assert.ok(Math.abs(blur.width - 18 * blur.k) <= 2, `the bar is 18 panel pixels wide: ${JSON.stringify(blur)}`);
        assert.equal(shown.wakeLock, 'held', 'the screen is kept awake');
        assert.equal(shown.hint, screen.upright, 'a phone held upright is told that sideways is larger');
        assert.deepEqual(shownProblems, []);
      } finally {
        await touch.close();
      }
    });
  }

  it('works by touch on a tablet: taps, a long press that names, a finger beside a small control', async () => {
    const tablet = await startBrowser({
      viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    });
    try {
      await stopClock(tablet.context);  // a tap cannot turn into a long press
      const { page: touchPage } = await openPanel(tablet.context, server.url);
      await touchPage.clock.runFor(200);  // its size settled
      const hand = await finger(touchPage);
      await waitForSlot(touchPage, 'Item=0x1E');
      const point = await gaugePoint(touchPage, MCP, RTE_BUTTON.x, RTE_BUTTON.y);
      await touchPage.touchscreen.tap(point.x, point.y);
      await waitForSlot(touchPage, 'Item=0x1F');
      await waitForSlot(page, 'Item=0x1F');  // and every other page follows

      // A long press on HDG HOLD names it and leaves it as it was.
      const hdgHold = await variable(touchPage, 106);
      const named = panelFileNames().find((entry) => entry.gauge === MCP && entry.x === HDG_HOLD.x && entry.y === HDG_HOLD.y);
      const held = await gaugePoint(touchPage, MCP, named.x, named.y);
      await hand.down(held);
      await touchPage.clock.runFor(500);
      assert.equal(await shownName(touchPage), named.name);
      await hand.up();
      await touchPage.clock.runFor(2000);
      assert.equal(await touchPage.isVisible('#tooltip'), true, 'the name stays after the finger lifts');
      assert.equal(await variable(touchPage, 106), hdgHold);

      // The A/T switch is 11 panel pixels wide (19 CSS pixels here): a
      // finger 8 CSS pixels left of it, on no control, still turns it.
      const armed = await variable(touchPage, 123);
      const edge = await gaugePoint(touchPage, MCP, AT_SWITCH.x, AT_SWITCH.y + 12);
      const unit = await touchPage.evaluate(() => document.getElementById('panel').getBoundingClientRect().width / 594);
      await hand.down({ x: edge.x - unit / 2 - 8, y: edge.y });
      await hand.up();
      await waitUntil(touchPage, 'the A/T arm switched', ([id, from]) =>
        window.panelView.state.variables.find((v) => v.id === id).value !== from, [123, armed]);
      // The mouse there hits exactly, and misses.
      const armedNow = await variable(page, 123);
      const beside = await gaugePoint(page, MCP, AT_SWITCH.x - 1, AT_SWITCH.y + 12);
      await page.mouse.click(beside.x, beside.y);
      await page.waitForTimeout(400);
      assert.equal(await variable(page, 123), armedNow);
    } finally {
      await tablet.close();
    }
  });

  it('on a 1920 x 1080 desktop: the debugging view without scrolling, the cockpit view a click away, remembered', async () => {
    const desktop = await startBrowser({ viewport: { width: 1920, height: 1080 } });
    try {
      const { page: deskPage } = await openPanel(desktop.context, server.url);
      const look = () => deskPage.evaluate(() => {
        const page = document.scrollingElement;
        const canvas = document.getElementById('panel');
        return {
          mode: window.panelView.mode,
          scale: window.panelView.scale,
          width: canvas.getBoundingClientRect().width,
          canvasWidth: canvas.width,
          sideShown: document.getElementById('side').offsetParent !== null,
          scrolls: page.scrollHeight > window.innerHeight || page.scrollWidth > window.innerWidth,
        };
      });
      let shown = await look();
      assert.deepEqual(shown, { mode: 'debug', scale: 3, width: 1782, canvasWidth: 1782, sideShown: true, scrolls: false });
      await deskPage.click('#view-toggle');
      await waitUntil(deskPage, 'the cockpit view at its scale', () => window.panelView.mode === 'cockpit' && window.panelView.scale === 4);
      shown = await look();
      assert.deepEqual(shown, { mode: 'cockpit', scale: 4, width: 1920, canvasWidth: 2376, sideShown: false, scrolls: false });
      await deskPage.reload();
      await deskPage.waitForFunction(() => window.panelView && window.panelView.framesDrawn > 0);
      assert.equal((await look()).mode, 'cockpit', 'remembered');
      assert.equal(await deskPage.textContent('#view-toggle'), 'Debug panels');
      await deskPage.click('#view-toggle');
      await deskPage.reload();
      await deskPage.waitForFunction(() => window.panelView && window.panelView.framesDrawn > 0);
      assert.equal((await look()).mode, 'debug');
    } finally {
      await desktop.close();
    }
  });

  it('installs to a home screen: a manifest the browser accepts, its icons, and the cockpit view it opens', async () => {
    const cdp = await page.context().newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(new URL(manifest.url).pathname, '/manifest.webmanifest');
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'the browser would install the page');
    const data = JSON.parse(manifest.data);
    assert.equal(data.display, 'fullscreen');
    const sizes = data.icons.map((icon) => icon.sizes);
    assert.ok(sizes.includes('192x192') && sizes.includes('512x512'));
    for (const icon of [...data.icons, { src: '/icon-180.png', sizes: '180x180' }]) {
      const decoded = await page.evaluate(async (src) => {
        const response = await fetch(src);
        const bitmap = await createImageBitmap(await response.blob());
        return { type: response.headers.get('content-type'), size: `${bitmap.width}x${bitmap.height}` };
      }, icon.src);
      assert.deepEqual(decoded, { type: 'image/png', size: icon.sizes }, icon.src);
    }
    // The page it starts at opens in the cockpit view, on a desktop too.
    const fresh = await startBrowser();
    try {
      const { page: started } = await openPanel(fresh.context, new URL(data.start_url, server.url).href);
      assert.equal(await started.evaluate(() => window.panelView.mode), 'cockpit');
    } finally {
      await fresh.close();
    }
  });

  it('plays the switch\'s click on a tablet: its module\'s WAVE resource, through Web Audio, until muted', async () => {
    const click = readFileSync(process.env.SWITCH_CLICK_WAVE);
    const tablet = await startBrowser({
      viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    });
    try {
      await stopClock(tablet.context);  // a tap cannot turn into a long press
      await tablet.context.addInitScript(watchAudio);
      const fetched = [];
      tablet.context.on('response', async (response) => {
        const path = new URL(response.url()).pathname;
        if (path.startsWith('/sounds/')) fetched.push({ path, type: response.headers()['content-type'], body: await response.body() });
      });
      const { page: tabletPage, problems: tabletProblems } = await openPanel(tablet.context, server.url);
      const heard = () => tabletPage.evaluate(() => window.testAudio);
      const waitStarted = (count) => waitUntil(tabletPage, `${count} sounds started`,
        (wanted) => window.testAudio.started === wanted, count);
      // Taps the ND switch's other position and waits until it has turned.
      const turnNd = async () => {
        const was = await tabletPage.evaluate(() => window.panelView.state.blocks[0].slots[0].text);
        const at = was === 'NDMode=0' ? ND_LEFT : ND_TOP;
        const point = await gaugePoint(tabletPage, ND_SWITCH, at.x, at.y);
        await tabletPage.touchscreen.tap(point.x, point.y);
        await waitUntil(tabletPage, 'the ND switch turned', (slot) => window.panelView.state.blocks[0].slots[0].text !== slot, was);
      };

      // The first tap lets the page's audio start; the switch clicks.
      await turnNd();
      await waitStarted(1);
      // Each module's sound fetched once, as the WAVE file the module carries
      // (the three switches carry the same click), and decoded once.
      const sounds = ['NDSW', 'ENSW', 'FDSW'].map((name) => `/sounds/TLX-M410-${name}-2K-v1s/3001.wav`);
      assert.deepEqual(fetched.map((f) => f.path).sort(), [...sounds].sort());
      for (const file of fetched) {
        assert.equal(file.type, 'audio/wav', file.path);
        assert.ok(file.body.equals(click), `${file.path}: the bytes of the module's WAVE resource 3001`);
      }
      let audio = await heard();
      assert.equal(audio.decoded.length, 3);
      for (const bytes of audio.decoded) assert.ok(Buffer.from(bytes).equals(click), 'decoded: the WAVE file');
      assert.deepEqual(audio.states, ['running'], 'heard, not held back by the browser');

      // Every click plays once, one made on another page too; a button that
      // plays no sound plays nothing.
      await turnNd();
      await waitStarted(2);
      const engRight = await gaugePoint(page, ENG_SWITCH, ENG_RIGHT.x, ENG_RIGHT.y);
      await page.mouse.click(engRight.x, engRight.y);
      await waitStarted(3);
      const hold = await gaugePoint(tabletPage, MCP, HDG_HOLD.x, HDG_HOLD.y);
      await tabletPage.touchscreen.tap(hold.x, hold.y);
      await tabletPage.waitForTimeout(500);
      audio = await heard();
      assert.equal(audio.started, 3);
      assert.equal(audio.decoded.length, 3, 'nothing decoded again');

      // Muted, the switch turns and nothing plays; the choice outlasts a reload.
      assert.equal(await tabletPage.getAttribute('#sound-toggle', 'aria-pressed'), 'true');
      await tabletPage.tap('#sound-toggle');
      assert.equal(await tabletPage.getAttribute('#sound-toggle', 'aria-pressed'), 'false');
      await turnNd();
      await tabletPage.waitForTimeout(500);
      assert.equal((await heard()).started, 3, 'muted');
      await tabletPage.reload();
      await tabletPage.waitForFunction(() => window.panelView && window.panelView.framesDrawn > 0);
      assert.equal(await tabletPage.textContent('#sound-toggle'), 'Sound off');
      await turnNd();
      await tabletPage.waitForTimeout(500);
      assert.equal((await heard()).started, 0, 'still muted after the reload');
      await tabletPage.tap('#sound-toggle');
      await turnNd();
      await waitStarted(1);
      assert.deepEqual(tabletProblems, []);
    } finally {
      await tablet.close();
    }
  });

  it('says in the blocks panel that a block was cut short under it, and goes on', async (t) => {
    // Only the server's own block is cut: one another program holds too stays whole.
    const others = holders('/dev/shm/NDPassData').filter((pid) => pid !== String(server.child.pid));
    if (others.length > 0) {
      t.skip(`NDPassData is also held by ${others.join(', ')}`);
      return;
    }
    truncateSync('/dev/shm/NDPassData', 0);
    await waitUntil(page, 'NDPassData shown as broken', () => {
      const problem = document.querySelector('[data-block="NDPassData"] .block-problem');
      return problem !== null && problem.textContent.startsWith('NDPassData is broken');
    });
    const before = await variable(page, 107);
    const point = await gaugePoint(page, MCP, HEADING_INCREASE.x, HEADING_INCREASE.y);
    await page.mouse.click(point.x, point.y);
    await waitUntil(page, 'the heading moved on', ([id, from]) =>
      window.panelView.state.variables.find((v) => v.id === id).value !== from, [107, before]);
  });

  it('Ctrl-C kills the gauges and releases the blocks', async (t) => {
    assert.ok(existsSync('/dev/shm/NDPassData'));
    await browser.close();
    browser = null;
    await clocked.close();
    clocked = null;
    const { code } = await server.stop();
    assert.equal(code, 0);
    assert.match(server.output(), /Stopped: gauges killed, blocks released/);
    for (const block of ['NDPassData', 'ENGPassData', 'PassData']) {
      // Another program on this machine may hold a block too; then it stays.
      const others = holders(`/dev/shm/${block}`);
      if (others.length > 0) t.diagnostic(`${block} is also held by ${others.join(', ')}`);
      else assert.equal(existsSync(`/dev/shm/${block}`), false, `${block} is gone`);
    }
  });
});

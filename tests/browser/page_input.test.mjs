// The page's own input rules, against the scripted fake panel (two gauges:
// "Knobs", a knob whose increase half (0, 0, 10, 10) is on the left and
// decrease half (10, 0, 10, 10) on the right, counting variable 1, and a
// help box at (20, 0, 20, 10); "Switch", a hand area over all of its 20 x 20
// pixels toggling "Mode=0/1"): the wheel, drags, holds, touch and names.
// The pages' clocks stand still unless a test runs them on: a click, a tap
// or a drag cannot turn into a hold or a long press on a slow machine, and
// every delay is checked to the millisecond.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import {
  finger, gaugePoint, holdOnClock, openPanel, pressesBySecond, shownName, startBrowser, startServer, stopClock,
  variable, waitForSlot, waitUntil, watchInput,
} from './harness.mjs';

const INCREASE_HALF = { x: 4, y: 4 };
const DECREASE_HALF = { x: 14, y: 4 };
const HELP_BOX = { x: 30, y: 4 };

// The page's delays (web/assets/input.js).
const kTooltipDelayMs = 450;   // the mouse rests this long before an area's name shows
const kLongPressMs = 500;      // a finger held this long names the area
const kTouchTooltipMs = 2500;  // that name stays this long after the finger lifts

// A stopped clock, and the panel open under it, its size settled.
async function openStopped(context, url) {
  await stopClock(context);
  const opened = await openPanel(context, url);
  await opened.page.clock.runFor(200);
  return opened;
}

async function lastEventId(page) {
  return page.evaluate(() => {
    const newest = document.querySelector('#events li');
    return newest ? newest.dataset.id : null;
  });
}

async function eventCount(page) {
  return page.evaluate(() => document.querySelectorAll('#events li').length);
}

// Waits until variable 1 has moved by `by` from `from`, and stays there a moment.
async function counterMoves(page, from, by) {
  await waitUntil(page, `the counter at ${from + by}`,
    (wanted) => window.panelView.state.variables[0].value === wanted, from + by);
  await page.waitForTimeout(200);
  assert.equal(await variable(page, 1), from + by);
}

describe('page input', { timeout: 150000 }, () => {
  let server;
  let browser;
  let page;

  before(async () => {
    server = await startServer(process.env.FAKE_PANEL_SERVER);
    browser = await startBrowser();
    ({ page } = await openStopped(browser.context, server.url));
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  it('turns a knob by the wheel\'s direction wherever the pointer is on it', async () => {
    const rows = [
      { at: INCREASE_HALF, wheel: [0, -100], by: 1, event: '0x10001', what: 'up over the increase half' },
      { at: INCREASE_HALF, wheel: [0, 100], by: -1, event: '0x10002', what: 'down over the increase half' },
      { at: DECREASE_HALF, wheel: [0, -100], by: 1, event: '0x10001', what: 'up over the decrease half' },
      { at: DECREASE_HALF, wheel: [0, 100], by: -1, event: '0x10002', what: 'down over the decrease half' },
      { at: DECREASE_HALF, wheel: [100, 0], by: 1, event: '0x10001', what: 'right' },
      { at: INCREASE_HALF, wheel: [-100, 0], by: -1, event: '0x10002', what: 'left' },
    ];
    for (const row of rows) {
      const from = await variable(page, 1);
      const point = await gaugePoint(page, 'Knobs', row.at.x, row.at.y);
      await page.mouse.move(point.x, point.y);
      await page.mouse.wheel(row.wheel[0], row.wheel[1]);
      await counterMoves(page, from, row.by);
      assert.equal(await lastEventId(page), row.event, row.what);
    }
  });

  it('adds up a touchpad\'s small wheel movements into one click per notch, either way', async () => {
    const point = await gaugePoint(page, 'Knobs', DECREASE_HALF.x, DECREASE_HALF.y);
    await page.mouse.move(point.x, point.y);
    let from = await variable(page, 1);
    for (let i = 0; i < 10; i += 1) await page.mouse.wheel(0, -20);  // 200 pixels up: two notches
    await counterMoves(page, from, 2);
    from = await variable(page, 1);
    for (let i = 0; i < 3; i += 1) await page.mouse.wheel(0, -20);   // 60 up, then turning back:
    for (let i = 0; i < 5; i += 1) await page.mouse.wheel(0, 20);    // the 100 down make one notch down
    await counterMoves(page, from, -1);
    from = await variable(page, 1);
    await page.mouse.wheel(0, 120);  // one mouse notch, whatever its size
    await counterMoves(page, from, -1);
  });

  it('turns the wheel into clicks over knobs only', async () => {
    const from = await variable(page, 1);
    const events = await eventCount(page);
    for (const [gauge, x, y] of [['Knobs', HELP_BOX.x, HELP_BOX.y], ['Knobs', 4, 15], ['Switch', 10, 10]]) {
      const point = await gaugePoint(page, gauge, x, y);
      await page.mouse.move(point.x, point.y);
      await page.mouse.wheel(0, -100);
    }
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 1), from);
    await waitForSlot(page, 'Mode=0');  // the switch's hand area took no click
    assert.equal(await eventCount(page), events);
  });

  it('turns a knob by a mouse drag across it: right or up raises, left or down lowers, a step per 12 pixels', async () => {
    const rows = [
      { from: DECREASE_HALF, move: [60, 0], by: 5, what: 'right from the decrease half' },
      { from: INCREASE_HALF, move: [-36, 0], by: -3, what: 'left from the increase half' },
      { from: DECREASE_HALF, move: [2, -24], by: 2, what: 'up' },
      { from: INCREASE_HALF, move: [0, 24], by: -2, what: 'down' },
    ];
    for (const row of rows) {
      const from = await variable(page, 1);
      const start = await gaugePoint(page, 'Knobs', row.from.x, row.from.y);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x + row.move[0], start.y + row.move[1], { steps: 6 });
      await page.mouse.up();
      await counterMoves(page, from, row.by);
    }
  });

  it('clicks a knob once for a short press of the mouse', async () => {
    const from = await variable(page, 1);
    const point = await gaugePoint(page, 'Knobs', DECREASE_HALF.x, DECREASE_HALF.y);
    await page.mouse.click(point.x, point.y);
    await counterMoves(page, from, -1);
    await page.clock.runFor(1500);  // past the hold and the speeding up of a held knob
    await page.waitForTimeout(400);
    assert.equal(await variable(page, 1), from - 1, 'no repeat');
  });

  it('names every area once the mouse rests on it 450 ms, and presses nothing near a control', async () => {
    const names = [
      ['Knobs', INCREASE_HALF, 'Counter knob: increase'],
      ['Knobs', DECREASE_HALF, 'Counter knob: decrease'],
      ['Knobs', HELP_BOX, 'Knob help'],
      ['Switch', { x: 10, y: 10 }, 'Mode switch'],
    ];
    for (const [gauge, at, name] of names) {
      const point = await gaugePoint(page, gauge, at.x, at.y);
      await page.mouse.move(point.x, point.y);
      await page.clock.runFor(kTooltipDelayMs - 1);
      assert.equal(await page.isVisible('#tooltip'), false, `${name}: not yet`);
      await page.clock.runFor(1);
      assert.equal(await shownName(page), name);
      await page.mouse.move(1, 1);
      await page.waitForSelector('#tooltip', { state: 'hidden' });
    }
    // A tenth of a panel pixel left of the switch: the mouse hits exactly, and misses.
    const unit = await page.evaluate(() => document.getElementById('panel').getBoundingClientRect().width / 60);
    const edge = await gaugePoint(page, 'Switch', 0, 14);
    await page.mouse.click(edge.x - unit * 0.6, edge.y);
    await page.waitForTimeout(300);
    await waitForSlot(page, 'Mode=0');
  });
});

describe('a held knob', { timeout: 60000 }, () => {
  let server;
  let browser;

  before(async () => {
    server = await startServer(process.env.FAKE_PANEL_SERVER);
    browser = await startBrowser();
    // Every press, release and click is noted with the page's time as it
    // goes out, and answered here.
    await browser.context.addInitScript(watchInput);
    await browser.context.route(/\/api\/(press|release|click)$/, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: '{"ok":true}' }));
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  it('is pressed once, repeated by the host, and pressed again 16 and then 32 times a second', async () => {
    const { page } = await openStopped(browser.context, server.url);
    const point = await gaugePoint(page, 'Knobs', INCREASE_HALF.x, INCREASE_HALF.y);
    const hold = await holdOnClock(page, point, 3300);
    // Pressed after 250 ms; in the first second the host repeats the one press.
    assert.deepEqual(pressesBySecond(hold.presses), [0, 1, 16, 32]);
    assert.deepEqual(hold.kinds.filter((kind) => kind !== 'press'), ['release']);
    assert.equal(hold.kinds[hold.kinds.length - 1], 'release', 'nothing pressed after the release');
  });
});

describe('page input by touch', { timeout: 90000 }, () => {
  let server;
  let browser;
  let page;
  let hand;

  before(async () => {
    server = await startServer(process.env.FAKE_PANEL_SERVER);
    browser = await startBrowser({
      viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
    });
    ({ page } = await openStopped(browser.context, server.url));
    hand = await finger(page);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  it('presses a button once on lifting a tap; a long press names it and presses nothing', async () => {
    const button = await gaugePoint(page, 'Switch', 10, 10);
    await hand.down(button);
    await hand.up();
    await waitForSlot(page, 'Mode=1');
    await hand.down(button);
    await page.clock.runFor(kLongPressMs - 1);
    assert.equal(await page.isVisible('#tooltip'), false, 'not named yet');
    await page.clock.runFor(1);
    assert.equal(await shownName(page), 'Mode switch');
    await hand.up();
    await page.clock.runFor(kTouchTooltipMs - 1);
    assert.equal(await page.isVisible('#tooltip'), true, 'the name stays after the finger lifts');
    await page.clock.runFor(1);
    await page.waitForSelector('#tooltip', { state: 'hidden', timeout: 4000 });
    await waitForSlot(page, 'Mode=1');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#events li[data-id="0x10003"]').length), 1);
  });

  it('names a help box for a while when it is tapped', async () => {
    const help = await gaugePoint(page, 'Knobs', HELP_BOX.x, HELP_BOX.y);
    await hand.down(help);
    await hand.up();
    assert.equal(await shownName(page), 'Knob help');
  });

  it('takes a finger just off a control to it, and one farther off to nothing', async () => {
    // The fake panel fills the width: a panel pixel is about 17 CSS pixels,
    // and a finger reaches 16 CSS pixels.
    const unit = await page.evaluate(() => document.getElementById('panel').getBoundingClientRect().width / 60);
    const switchLeft = (await gaugePoint(page, 'Switch', 0, 14)).x - unit / 2;
    const y = (await gaugePoint(page, 'Switch', 0, 14)).y;
    const before = await page.evaluate(() => document.querySelectorAll('#events li[data-id="0x10003"]').length);
    await hand.down({ x: switchLeft - 10, y });
    await hand.up();
    await waitUntil(page, 'the switch toggled', (n) =>
      document.querySelectorAll('#events li[data-id="0x10003"]').length === n + 1, before);
    await hand.down({ x: switchLeft - 24, y });
    await hand.up();
    await page.waitForTimeout(400);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#events li[data-id="0x10003"]').length), before + 1);
  });

  it('goes full screen and back from the bar, and to the debugging panels, letting the screen sleep again', async () => {
    assert.equal(await page.evaluate(() => window.panelView.mode), 'cockpit');
    assert.equal(await page.evaluate(() => window.panelView.wakeLock), 'held');
    await page.tap('#fullscreen');
    // The bar's label follows the fullscreenchange event, which the browser
    // fires a task after fullscreenElement changes.
    await waitUntil(page, 'full screen, the bar offering to leave it', () =>
      document.fullscreenElement === document.documentElement &&
      document.querySelector('#fullscreen').textContent === 'Leave full screen');
    await page.tap('#fullscreen');
    await waitUntil(page, 'full screen left, the bar offering it again', () =>
      document.fullscreenElement === null && document.querySelector('#fullscreen').textContent === 'Full screen');
    await page.tap('#view-toggle');
    await waitUntil(page, 'the debugging view, the wake lock let go', () =>
      window.panelView.mode === 'debug' && window.panelView.wakeLock === 'not wanted');
    assert.equal(await page.isVisible('#side'), true);
    await page.tap('#view-toggle');
    await waitUntil(page, 'the cockpit view, the screen kept awake', () =>
      window.panelView.mode === 'cockpit' && window.panelView.wakeLock === 'held');
  });

  it('turns a knob by a swipe across it', async () => {
    const from = await variable(page, 1);
    const start = await gaugePoint(page, 'Knobs', DECREASE_HALF.x, DECREASE_HALF.y);
    await hand.drag(start, { x: start.x + 72, y: start.y });
    await counterMoves(page, from, 6);
    const back = await gaugePoint(page, 'Knobs', INCREASE_HALF.x, INCREASE_HALF.y);
    await hand.drag(back, { x: back.x, y: back.y + 48 });
    await counterMoves(page, from, 2);
  });
});

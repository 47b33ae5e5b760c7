// The page's own input rules, against the scripted fake panel (two gauges:
// "Knobs" with an increase area at (0, 0, 10, 10) counting variable 1 and a
// help box at (20, 0, 20, 10); "Switch", a hand area toggling "Mode=0/1").
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';

import { gaugePoint, openPanel, startBrowser, startServer, variable, waitForSlot } from './harness.mjs';

describe('page input', { timeout: 120000 }, () => {
  let server;
  let browser;
  let page;

  before(async () => {
    server = await startServer(process.env.FAKE_PANEL_SERVER);
    browser = await startBrowser();
    ({ page } = await openPanel(browser.context, server.url));
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await server.stop();
  });

  it('adds up a touchpad\'s small wheel movements into one click per notch', async () => {
    const point = await gaugePoint(page, 'Knobs', 4, 4);
    await page.mouse.move(point.x, point.y);
    for (let i = 0; i < 10; i += 1) await page.mouse.wheel(0, 20);  // 200 pixels: two notches
    await page.waitForFunction(() => window.panelView.state.variables[0].value === 2);
    await page.mouse.wheel(0, 120);  // one mouse notch, whatever its size
    await page.waitForFunction(() => window.panelView.state.variables[0].value === 3);
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 1), 3);
  });

  it('turns the wheel into clicks over increase and decrease areas only', async () => {
    const before = await variable(page, 1);
    for (const [gauge, x, y] of [['Knobs', 30, 4], ['Knobs', 4, 15], ['Switch', 10, 10]]) {
      const point = await gaugePoint(page, gauge, x, y);
      await page.mouse.move(point.x, point.y);
      await page.mouse.wheel(0, 100);
    }
    await page.waitForTimeout(300);
    assert.equal(await variable(page, 1), before);
    await waitForSlot(page, 'Mode=0');  // the switch's hand area took no click
    const eventCount = await page.evaluate(() => document.querySelectorAll('#events li').length);
    assert.equal(eventCount, 3);
  });

  it('keeps what is typed in a variable field while the panel changes', async () => {
    // Another party holds the increase area: the panel changes every cycle.
    const held = await page.request.post(`${server.url}api/press`, { data: { gauge: 'Knobs', x: 1, y: 1 } });
    assert.equal(held.status(), 200);
    try {
      const input = page.locator('#variables tr[data-id="2"] input');
      await input.focus();
      await input.pressSequentially('4');
      const version = await page.evaluate(() => window.panelView.version);
      await page.waitForFunction((v) => window.panelView.version > v + 3, version);
      // Still being edited: focused, and nothing sent yet.
      assert.equal(await input.evaluate((node) => document.activeElement === node), true);
      assert.equal(await variable(page, 2), 0);
      await input.pressSequentially('2');
      await input.press('Enter');
      await page.waitForFunction(() => window.panelView.state.variables[1].value === 42);
    } finally {
      await page.request.post(`${server.url}api/release`, { data: {} });
    }
  });
});

// Draws the README's picture of the cockpit view on a tablet:
//
//   node tests/browser/screenshot.mjs build/default/web/panel_web docs/cockpit-tablet.png
//
// Starts the panel (with its default starting state) on a free port, opens
// it as a 1024 x 768 tablet with touch at pixel ratio 2, engages a few modes
// as a pilot would, holds a finger on HDG HOLD until its name shows, and
// saves the screen at 1024 x 768.
import { finger, gaugePoint, openPanel, shownName, startBrowser, startServer, waitUntil } from './harness.mjs';
import { mcpLayout } from './mcp_layout.mjs';

const [program, out] = process.argv.slice(2);
if (!program || !out) {
  console.error('usage: node tests/browser/screenshot.mjs PANEL_WEB OUT.png');
  process.exit(2);
}

const MCP = 'TLX-M410-MCP-v3s';
// CMD, HDG HOLD, ALT HOLD, APP and SPD, as in docs/panel.png.
const layout = mcpLayout(program);
const kEngaged = ['cmd', 'hdg_hold', 'alt_hold', 'app', 'spd'].map(layout.middle);

const server = await startServer(program);
const tablet = await startBrowser({
  viewport: { width: 1024, height: 768 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
});
try {
  const { page } = await openPanel(tablet.context, server.url);
  for (const { x, y } of kEngaged) {
    const point = await gaugePoint(page, MCP, x, y);
    await page.touchscreen.tap(point.x, point.y);
  }
  await waitUntil(page, 'the modes engaged', () => {
    const value = (id) => window.panelView.state.variables.find((v) => v.id === id).value;
    return [103, 106, 108, 111, 115].every((id) => value(id) === 1);
  });
  const hand = await finger(page);
  const hdgHold = layout.middle('hdg_hold');
  await hand.down(await gaugePoint(page, MCP, hdgHold.x, hdgHold.y));
  await shownName(page);
  await page.waitForTimeout(300);  // the last frame drawn
  await page.screenshot({ path: out, scale: 'css' });
  await hand.up();
  console.log(`wrote ${out}`);
} finally {
  await tablet.close();
  await server.stop();
}

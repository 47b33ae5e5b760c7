// Pointer, touch and wheel input on the panel: which area is under a
// pointer, the presses, releases and clicks it makes, and the cursors and
// names shown for the areas.
//
// The mouse (and a pen) hit-test exactly as the host does; a finger gets
// the nearest control within kTouchRadiusPx. A button is pressed at once
// by the mouse, and by a finger on lifting it (a long press only names
// it). A knob (an area with the up or down arrow) is clicked by a short
// press, pressed and held (the host repeating, the page speeding it up)
// by a longer one, and turned by a drag across it: up or right raises the
// value (a clockwise turn by the knob's top), down or left lowers it, one
// step every kDragStepPx.
import { queueInput, view } from './page.js';
import { canvas, frameBox } from './drawing.js';

const kTooltipDelayMs = 450;     // the mouse rests this long on an area before its name shows
const kLongPressMs = 500;        // a finger held this long on an area shows its name
const kTouchTooltipMs = 2500;    // a name shown by touch stays this long after the finger lifts
const kKnobHoldMs = 250;         // a knob held still this long is pressed and held (the host repeats)
const kDragSlopPx = { mouse: 4, pen: 4, touch: 8 };  // CSS pixels a pointer moves before it drags a knob
const kDragStepPx = 12;          // CSS pixels of dragging per knob step
// A held knob speeds up. The host repeats a held press every 125 ms (8
// steps a second); once the knob has been held afterMs, the page presses
// it again every everyMs, each press one step at once and the host's
// repeat starting afresh, so that the steps come at the page's rate. A
// press goes out only when the one before has been answered, so a slow
// connection slows the knob down instead of piling up steps.
const kHoldSpeeds = [
  { afterMs: 1000, everyMs: 1000 / 16 },  // from 1 s: 16 steps a second
  { afterMs: 2000, everyMs: 1000 / 32 },  // from 2 s: 32 steps a second
];
const kWheelNotchPixels = 100;   // pixel-mode wheel distance of one step
const kTouchRadiusPx = 16;       // a touch on no control goes to the nearest one this close (CSS pixels)

const tooltip = document.getElementById('tooltip');

// ---- The panel's areas ----

function isKnob(area) { return area.cursor === 'up' || area.cursor === 'down'; }

// Each area's index among its gauge's areas and a point inside it (the
// middle of its largest region), where the page presses it when the
// pointer is elsewhere: on the knob's other half, or near a small control.
export function prepareAreas(layout) {
  for (const gauge of layout.gauges) {
    gauge.areas.forEach((area, index) => { area.index = index; area.size = -1; });
    for (const region of gauge.regions) {
      const area = gauge.areas[region.area];
      if (region.width * region.height <= area.size) continue;
      area.size = region.width * region.height;
      area.point = { x: region.x + (region.width >> 1), y: region.y + (region.height >> 1) };
    }
  }
}

// The point of the panel (panel pixels, fractional) under a pointer.
function panelPoint(event) {
  const layout = view.layout;
  const rect = canvas.getBoundingClientRect();
  return {
    x: ((event.clientX - rect.left) * layout.width) / rect.width,
    y: ((event.clientY - rect.top) * layout.height) / rect.height,
  };
}

// CSS pixels per panel pixel.
function unit() { return canvas.getBoundingClientRect().width / view.layout.width; }

// The host's own rule, for the mouse: the topmost gauge whose box holds
// the point, the point in its pixels and the area answering there (null
// where none does); null outside every gauge.
function exactHit(point) {
  const layout = view.layout;
  if (!layout) return null;
  const px = Math.floor(point.x);
  const py = Math.floor(point.y);
  for (let i = layout.gauges.length - 1; i >= 0; i -= 1) {
    const gauge = layout.gauges[i];
    const x = px - gauge.x;
    const y = py - gauge.y;
    if (x < 0 || y < 0 || x >= gauge.width || y >= gauge.height) continue;
    const region = gauge.regions.find((r) => x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
    return { gauge, x, y, area: region ? gauge.areas[region.area] : null };
  }
  return null;
}

// A touch: the click area under the finger; on none, the click area
// nearest to it within kTouchRadiusPx, pressed at its point nearest the
// finger, so that a small control, or one the finger just misses, still
// works; else whatever is there (a help box, or nothing).
function touchHit(point) {
  const exact = exactHit(point);
  if (exact && exact.area && exact.area.id >= 0) return exact;
  let best = null;
  let bestDistance = kTouchRadiusPx / unit();  // panel pixels
  for (const gauge of view.layout.gauges) {
    for (const region of gauge.regions) {
      const area = gauge.areas[region.area];
      if (area.id < 0) continue;
      const left = gauge.x + region.x;
      const top = gauge.y + region.y;
      const dx = Math.max(left - point.x, 0, point.x - (left + region.width));
      const dy = Math.max(top - point.y, 0, point.y - (top + region.height));
      const distance = Math.hypot(dx, dy);
      if (distance > bestDistance) continue;
      const x = Math.min(Math.max(Math.floor(point.x) - gauge.x, region.x), region.x + region.width - 1);
      const y = Math.min(Math.max(Math.floor(point.y) - gauge.y, region.y), region.y + region.height - 1);
      const there = exactHit({ x: gauge.x + x, y: gauge.y + y });
      if (!there || there.area !== area) continue;  // under another gauge: out of reach
      best = there;
      bestDistance = distance;
    }
  }
  return best || exact;
}

// The side of the knob at hit that raises (or lowers) the value: the area
// itself when it is that side, else its partner, pressed at its point.
function knobSide(hit, raise) {
  const wanted = raise ? 'up' : 'down';
  if (hit.area.cursor === wanted) return hit;
  const partner = hit.area.partner >= 0 ? hit.gauge.areas[hit.area.partner] : null;
  if (!partner || partner.cursor !== wanted) return null;
  return { gauge: hit.gauge, x: partner.point.x, y: partner.point.y, area: partner };
}

function press(hit) {
  return queueInput('/api/press', { gauge: hit.gauge.name, x: hit.x, y: hit.y, client: view.client });
}
function release() { return queueInput('/api/release', { client: view.client }); }
function click(hit) { return queueInput('/api/click', { gauge: hit.gauge.name, x: hit.x, y: hit.y }); }

// ---- Cursors and names ----

let shownCursor = 'none';
export function showCursor(cursor) {
  shownCursor = cursor;
  const classes = [];
  if (cursor !== 'none') classes.push(`cursor-${cursor}`);
  if (view.smooth) classes.push('smooth');
  canvas.className = classes.join(' ');
}

// The cursor shown again, for the canvas's new smoothness (view.smooth).
export function refreshCursor() { showCursor(shownCursor); }

let tooltipTimer = 0;
let tooltipArea = null;

export function hideTooltip() {
  clearTimeout(tooltipTimer);
  tooltip.hidden = true;
  tooltipArea = null;
}

// The area's name under its box, or above it where the panel ends below.
function placeTooltip(hit) {
  const area = hit.area;
  const u = unit();
  tooltip.textContent = area.name || area.tooltip;
  tooltip.hidden = false;
  const width = frameBox.clientWidth;
  const left = (hit.gauge.x + area.x) * u;
  let top = (hit.gauge.y + area.y + area.height) * u + 4;
  if (top + tooltip.offsetHeight > frameBox.clientHeight) top = Math.max(0, (hit.gauge.y + area.y) * u - tooltip.offsetHeight - 4);
  tooltip.style.left = `${Math.max(0, Math.min(left, width - tooltip.offsetWidth))}px`;
  tooltip.style.top = `${top}px`;
}

// The name of the area at hit, after delayMs; hidden again after hideMs when given.
function nameArea(hit, delayMs, hideMs) {
  const area = hit && hit.area;
  if (!area || !(area.name || area.tooltip)) {
    hideTooltip();
    return;
  }
  if (area === tooltipArea && hideMs === undefined) return;
  hideTooltip();
  tooltipArea = area;
  const show = () => {
    placeTooltip(hit);
    if (hideMs !== undefined) tooltipTimer = setTimeout(hideTooltip, hideMs);
  };
  if (delayMs > 0) tooltipTimer = setTimeout(show, delayMs);
  else show();
}

// ---- Pointer input ----

let gesture = null;  // the pointer pressing the panel: one at a time, as with a mouse

function endTimers(g) {
  clearTimeout(g.holdTimer);
  clearTimeout(g.nameTimer);
  clearTimeout(g.fasterTimer);
}

function hold(g) {
  if (gesture !== g || g.state !== 'pending') return;
  g.state = 'held';
  g.heldAt = performance.now();
  g.lastPressAt = g.heldAt;
  press(g.hit);
  if (isKnob(g.hit.area) && g.hit.area.repeat) g.fasterTimer = setTimeout(() => faster(g), kHoldSpeeds[0].afterMs);
}

function faster(g) {
  if (gesture !== g || g.state !== 'held') return;
  const now = performance.now();
  let speed = kHoldSpeeds[0];
  for (const next of kHoldSpeeds) if (now - g.heldAt >= next.afterMs) speed = next;
  if (!g.pressing) {
    g.pressing = true;
    g.lastPressAt = now;
    g.presses = (g.presses || 0) + 1;
    press(g.hit).finally(() => { g.pressing = false; });
  }
  g.fasterTimer = setTimeout(() => faster(g), Math.max(0, g.lastPressAt + speed.everyMs - now));
}

function turn(g, dx, dy) {
  g.dragRest += Math.abs(dx) >= Math.abs(dy) ? dx : -dy;
  const steps = Math.trunc(g.dragRest / kDragStepPx);
  if (steps === 0) return;
  g.dragRest -= steps * kDragStepPx;
  const side = knobSide(g.hit, steps > 0);
  if (side) for (let i = 0; i < Math.abs(steps); i += 1) click(side);
}

canvas.addEventListener('pointerdown', (event) => {
  if (event.pointerType === 'mouse' && event.button !== 0) return;
  if (!view.layout || gesture) return;
  const touch = event.pointerType === 'touch';
  const hit = touch ? touchHit(panelPoint(event)) : exactHit(panelPoint(event));
  if (!hit || !hit.area) return;
  event.preventDefault();
  canvas.setPointerCapture(event.pointerId);
  const g = {
    id: event.pointerId, touch, slop: kDragSlopPx[event.pointerType] || kDragSlopPx.mouse, hit,
    startX: event.clientX, startY: event.clientY, lastX: event.clientX, lastY: event.clientY,
    state: hit.area.id < 0 ? 'named' : 'pending', named: false, dragRest: 0,
  };
  gesture = g;
  view.pressedAt = performance.now();
  if (touch) {
    hideTooltip();
    g.nameTimer = setTimeout(() => {
      g.named = true;
      nameArea(g.hit, 0);
    }, kLongPressMs);
  }
  if (g.state !== 'pending') return;
  if (isKnob(hit.area)) g.holdTimer = setTimeout(() => hold(g), kKnobHoldMs);
  else if (!touch) hold(g);
});

canvas.addEventListener('pointermove', (event) => {
  if (event.pointerType !== 'touch') {
    const hit = exactHit(panelPoint(event));
    showCursor(hit && hit.area ? hit.area.cursor : 'none');
    if (!gesture) nameArea(hit, kTooltipDelayMs);
  }
  const g = gesture;
  if (!g || event.pointerId !== g.id) return;
  const dx = event.clientX - g.lastX;
  const dy = event.clientY - g.lastY;
  g.lastX = event.clientX;
  g.lastY = event.clientY;
  if (g.state === 'drag') {
    turn(g, dx, dy);
    return;
  }
  if (Math.hypot(event.clientX - g.startX, event.clientY - g.startY) < g.slop) return;
  if (isKnob(g.hit.area) && g.state !== 'named') {
    // A drag across a knob turns it; a press held so far lets go first.
    endTimers(g);
    if (g.state === 'held') release();
    g.state = 'drag';
    turn(g, event.clientX - g.startX, event.clientY - g.startY);
  } else if (g.touch && g.state === 'pending') {
    g.state = 'slid';  // a finger sliding off a button does not press it
    clearTimeout(g.nameTimer);
  }
});

function endGesture(event, cancelled) {
  const g = gesture;
  if (!g || event.pointerId !== g.id) return;
  gesture = null;
  endTimers(g);
  if (g.state === 'held') release();
  else if (g.state === 'pending' && !g.named && !cancelled) click(g.hit);  // a tap, or a short click on a knob
  if (!g.touch) return;
  // A finger's name stays a while after it lifts; a tap on a help box shows it too.
  if (g.named || (g.state === 'named' && !cancelled)) nameArea(g.hit, 0, kTouchTooltipMs);
}
canvas.addEventListener('pointerup', (event) => endGesture(event, false));
canvas.addEventListener('pointercancel', (event) => endGesture(event, true));
canvas.addEventListener('lostpointercapture', (event) => endGesture(event, true));
canvas.addEventListener('pointerleave', (event) => {
  if (event.pointerType === 'touch') return;  // a lifted finger leaves too: its name stays
  showCursor('none');
  hideTooltip();
});
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
window.addEventListener('blur', () => {
  if (gesture) endGesture({ pointerId: gesture.id }, true);
});

// The wheel over either half of a knob turns it: up (away) or right
// raises the value, down or left lowers it, one click per notch.
let wheelKnob = null;
let wheelRest = 0;
canvas.addEventListener('wheel', (event) => {
  const hit = exactHit(panelPoint(event));
  if (!hit || !hit.area || !isKnob(hit.area)) return;
  event.preventDefault();
  let delta = Math.abs(event.deltaY) >= Math.abs(event.deltaX) ? -event.deltaY : event.deltaX;
  if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) delta *= kWheelNotchPixels / 3;
  if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) delta *= kWheelNotchPixels;
  const knob = `${hit.gauge.name}/${Math.min(hit.area.index, hit.area.partner >= 0 ? hit.area.partner : Infinity)}`;
  if (knob !== wheelKnob || Math.sign(delta) !== Math.sign(wheelRest)) {
    wheelKnob = knob;
    wheelRest = 0;
  }
  let steps = 0;
  if (Math.abs(delta) >= kWheelNotchPixels / 2) {
    steps = Math.sign(delta) * Math.max(1, Math.round(Math.abs(delta) / kWheelNotchPixels));  // a mouse wheel's notch
  } else {
    wheelRest += delta;  // a touchpad's small movements add up
    steps = Math.trunc(wheelRest / kWheelNotchPixels);
    wheelRest -= steps * kWheelNotchPixels;
  }
  const side = steps !== 0 ? knobSide(hit, steps > 0) : null;
  if (side) for (let i = 0; i < Math.abs(steps); i += 1) click(side);
}, { passive: false });

// The two views (the debugging view and the cockpit view), full screen,
// the screen kept awake in the cockpit view, and how large the panel is
// shown and at which scale the host draws it.
import { showMessage, view } from './page.js';
import { canvas, frameBox, sizeCanvas, snapToDevicePixels } from './drawing.js';
import { hideTooltip, refreshCursor } from './input.js';
import { connect, streaming } from './stream.js';

const kViewKey = 'panel.view';   // where the view last chosen is remembered

const section = document.getElementById('panel-section');
const viewToggle = document.getElementById('view-toggle');
const fullscreenButton = document.getElementById('fullscreen');
const turnHint = document.getElementById('turn-hint');

// The view remembered, else the one the address asks for (the installed
// page starts at /?view=cockpit), else the cockpit on touch screens and
// the debugging view elsewhere.
export function firstView() {
  try {
    const remembered = localStorage.getItem(kViewKey);
    if (remembered === 'cockpit' || remembered === 'debug') return remembered;
  } catch (e) { /* storage blocked: not remembered */ }
  const asked = new URLSearchParams(location.search).get('view');
  if (asked === 'cockpit' || asked === 'debug') return asked;
  return matchMedia('(pointer: coarse)').matches ? 'cockpit' : 'debug';
}

export function setView(mode, remember) {
  view.mode = mode;
  document.body.dataset.view = mode;
  viewToggle.textContent = mode === 'cockpit' ? 'Debug panels' : 'Cockpit view';
  if (remember) {
    try { localStorage.setItem(kViewKey, mode); } catch (e) { /* not remembered */ }
  }
  hideTooltip();
  keepAwake();
  if (view.layout) rescale();
}

viewToggle.addEventListener('click', () => setView(view.mode === 'cockpit' ? 'debug' : 'cockpit', true));

// Full screen where the browser can (an iPhone's cannot, outside video).
function fullscreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }
export function showFullscreen() {
  const on = fullscreenElement() !== null;
  fullscreenButton.textContent = on ? 'Leave full screen' : 'Full screen';
  fullscreenButton.setAttribute('aria-pressed', String(on));
}
fullscreenButton.hidden = !(document.fullscreenEnabled || document.webkitFullscreenEnabled);
fullscreenButton.addEventListener('click', () => {
  const root = document.documentElement;
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  const leave = document.exitFullscreen || document.webkitExitFullscreen;
  const result = fullscreenElement() ? leave.call(document) : request.call(root, { navigationUI: 'hide' });
  if (result && result.catch) result.catch((e) => showMessage(`full screen: ${e.message}`));
});
document.addEventListener('fullscreenchange', showFullscreen);
document.addEventListener('webkitfullscreenchange', showFullscreen);

// The screen stays on while the cockpit view is shown (a wake lock, where
// the browser offers one: on a secure page, which loopback addresses are).
let wakeLock = null;
let wakeLockAsked = false;
async function keepAwake() {
  const wanted = view.mode === 'cockpit' && document.visibilityState === 'visible';
  if (!wanted) {
    if (wakeLock) wakeLock.release().catch(() => {});
    wakeLock = null;
    view.wakeLock = 'not wanted';
    return;
  }
  if (wakeLock || wakeLockAsked) return;
  if (!('wakeLock' in navigator)) {
    view.wakeLock = 'unsupported';
    return;
  }
  wakeLockAsked = true;
  try {
    const lock = await navigator.wakeLock.request('screen');
    lock.addEventListener('release', () => {
      if (wakeLock !== lock) return;
      wakeLock = null;
      view.wakeLock = 'released';
    });
    wakeLock = lock;
    view.wakeLock = 'held';
  } catch (e) {
    view.wakeLock = `refused: ${e.message}`;
  } finally {
    wakeLockAsked = false;
  }
  if (view.mode !== 'cockpit' || document.visibilityState !== 'visible') keepAwake();  // changed meanwhile
}
document.addEventListener('visibilitychange', keepAwake);

// ---- Size and scale ----

// How large the panel is shown and the whole scale the host draws it at.
// The debugging view: the largest whole scale at which the panel fits the
// page's width and three quarters of the window's height, one frame pixel
// per device pixel. The cockpit view: as large as the free space allows,
// drawn at the whole scale just above the device pixels it covers and
// scaled down smoothly (enlarged in blocks past the largest scale).
function fitPanel() {
  const layout = view.layout;
  const ratio = window.devicePixelRatio || 1;
  if (view.mode === 'cockpit') {
    const fitting = Math.min(section.clientWidth, (section.clientHeight * layout.width) / layout.height);
    const deviceWidth = Math.max(1, Math.floor(fitting * ratio));
    const deviceHeight = Math.max(1, Math.round((deviceWidth * layout.height) / layout.width));
    const scale = Math.max(1, Math.min(layout.max_scale, Math.ceil(deviceWidth / layout.width)));
    return { scale, width: deviceWidth / ratio, height: deviceHeight / ratio };
  }
  let scale = Math.floor((section.clientWidth * ratio) / layout.width);
  while (scale > 1 && (layout.height * scale) / ratio > window.innerHeight * 0.75) scale -= 1;
  scale = Math.max(1, Math.min(layout.max_scale, scale));
  return { scale, width: (layout.width * scale) / ratio, height: (layout.height * scale) / ratio };
}

export function rescale() {
  const fit = fitPanel();
  frameBox.style.width = `${fit.width}px`;
  frameBox.style.height = `${fit.height}px`;
  if (fit.scale !== view.scale || !streaming()) {
    view.scale = fit.scale;
    sizeCanvas();
    connect();
  }
  view.smooth = canvas.width > fit.width * (window.devicePixelRatio || 1) + 0.5;
  refreshCursor();
  snapToDevicePixels();
  // Held upright, a phone shows the wide panel far smaller than sideways.
  const chrome = window.innerHeight - section.clientHeight;  // the bar above the panel
  const sideways = Math.min(window.innerHeight, ((window.innerWidth - chrome) * view.layout.width) / view.layout.height);
  turnHint.hidden = !(view.mode === 'cockpit' && window.innerHeight > window.innerWidth && sideways >= 1.5 * fit.width);
}

// Rescales the panel a moment after the page or the window changes size,
// and at once when the page moves to a screen of another pixel ratio.
export function followSize() {
  let resizeTimer = 0;
  new ResizeObserver(() => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(rescale, 100);
  }).observe(section);
  window.addEventListener('resize', () => {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(rescale, 100);
  });
  // A move to a screen of another pixel ratio changes the scale too.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
      rescale();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
}

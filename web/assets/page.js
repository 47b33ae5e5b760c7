// The page's shared state and how it talks to the panel host: its
// requests, the status line in the bar and the messages under the panel.

const statusLine = document.getElementById('status');
const message = document.getElementById('message');

// What the page knows, open to tests and the curious.
export const view = {
  layout: null,
  mode: 'debug',       // 'debug' or 'cockpit'
  scale: 1,            // the whole scale the host draws the frames at
  smooth: false,       // the canvas holds more pixels than it covers and is scaled down smoothly
  client: makeClientId(),
  version: 0,          // state version last shown
  frameVersion: 0,     // frame version last drawn
  frameArrivedAt: 0,   // performance.now() when the last frame's message came in,
  frameDecodedAt: 0,   // when its pixels were decoded
  frameDrawnAt: 0,     // and when they were drawn
  frameDecoder: '',    // what decodes PNG frames: 'ImageDecoder' or 'createImageBitmap'
  frameFormat: '',     // how the last frame drawn came: 'png', or 'raw' (RGBA pixels from palette runs, no image to decode)
  framesDrawn: 0,
  framesDrawnAs: { png: 0, raw: 0 },  // framesDrawn by how they came
  lastEvent: 0,        // number of the newest event shown
  lastSound: 0,        // number of the newest sound played (or passed over)
  soundOn: true,       // the sound toggle
  state: null,
  connected: false,
  wakeLock: 'not wanted',  // 'held', 'not wanted', 'unsupported' or why it was refused
};
window.panelView = view;

let inputQueue = Promise.resolve();  // presses, releases and clicks reach the host in order

function makeClientId() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function setStatus(text, kind) {
  statusLine.textContent = text;
  statusLine.className = 'status' + (kind ? ' ' + kind : '');
}

let messageTimer = 0;
export function showMessage(text) {
  message.textContent = text;
  message.hidden = false;
  clearTimeout(messageTimer);
  messageTimer = setTimeout(() => { message.hidden = true; }, 4000);
}

export async function post(path, body) {
  try {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      keepalive: true,
    });
    if (!response.ok) {
      let text = response.statusText;
      try { text = (await response.json()).error || text; } catch (e) { /* not JSON */ }
      showMessage(`${path}: ${text}`);
    }
    return response.ok;
  } catch (e) {
    showMessage(`${path}: the panel host does not answer`);
    return false;
  }
}

// Sends after everything queued before; the promise settles when this one is answered.
export function queueInput(path, body) {
  inputQueue = inputQueue.then(() => post(path, body));
  return inputQueue;
}

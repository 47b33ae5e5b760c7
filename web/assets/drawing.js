// The panel's canvas: sized for the scale the host draws at, kept on the
// device pixel grid, and painted with the frames the host sends.
import { view } from './page.js';

export const canvas = document.getElementById('panel');
const context = canvas.getContext('2d', { alpha: false });
export const frameBox = document.getElementById('panel-frame');
let drawing = Promise.resolve();  // frames and patches are drawn in the order they arrived
let waiting = 0;                  // frames on that chain not drawn yet

export function sizeCanvas() {
  const layout = view.layout;
  canvas.width = layout.width * view.scale;
  canvas.height = layout.height * view.scale;
  context.imageSmoothingEnabled = false;
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
}

// A canvas that starts between two device pixels is resampled, and blurs:
// shift it by the fraction onto the device pixel grid.
export function snapToDevicePixels() {
  const ratio = window.devicePixelRatio || 1;
  canvas.style.transform = '';
  const rect = canvas.getBoundingClientRect();
  const dx = (Math.round(rect.left * ratio) - rect.left * ratio) / ratio;
  const dy = (Math.round(rect.top * ratio) - rect.top * ratio) / ratio;
  if (dx !== 0 || dy !== 0) canvas.style.transform = `translate(${dx}px, ${dy}px)`;
}

// A patch is decoded by WebCodecs' ImageDecoder where the browser has it:
// it takes the bytes as they are, where a Blob for createImageBitmap first
// goes through the browser's blob store (in Chromium about 1 ms against
// 3 ms, 2.5 against 14 ms at the 95th percentile). Safari takes the Blob.
view.frameDecoder = typeof ImageDecoder === 'function' ? 'ImageDecoder' : 'createImageBitmap';
async function decodePng(bytes) {
  if (view.frameDecoder === 'ImageDecoder') {
    const decoder = new ImageDecoder({ data: bytes, type: 'image/png' });
    try {
      const { image } = await decoder.decode();
      return { image, width: image.displayWidth, height: image.displayHeight };
    } finally {
      decoder.close();
    }
  }
  const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
  return { image: bitmap, width: bitmap.width, height: bitmap.height };
}

// A small part comes as palette runs (web/session/png_encode.h): a colour
// count, the colours (R, G, B, A), then (colour index, LEB128 run length)
// pairs over the rows, turned into pixels in one pass. Null when the bytes
// do not make width * height pixels.
function pixelsFromRuns(bytes, width, height) {
  const count = bytes[0];
  if (count === 0 || bytes.length < 1 + count * 4) return null;
  const colours = new Uint32Array(bytes.slice(1, 1 + count * 4).buffer);
  const pixels = new Uint32Array(width * height);
  let at = 0;
  let i = 1 + count * 4;
  while (i < bytes.length) {
    const colour = bytes[i++];
    let length = 0;
    let shift = 0;
    let byte = 0x80;
    while (byte & 0x80 && i < bytes.length) {
      byte = bytes[i++];
      length += (byte & 0x7f) * 2 ** shift;
      shift += 7;
    }
    if (colour >= count || at + length > pixels.length) return null;
    pixels.fill(colours[colour], at, at + length);
    at += length;
  }
  return at === pixels.length ? new Uint8ClampedArray(pixels.buffer) : null;
}

// A frame is the whole picture or the part of it that changed (x, y in
// frame pixels). A PNG is decoded at once and drawn in arrival order; a
// small part sent as runs is drawn at once when no frame before it waits,
// else behind them.
export function drawFrame(frame, frameVersion) {
  view.frameArrivedAt = performance.now();
  const runs = typeof frame.runs === 'string';
  const binary = atob(runs ? frame.runs : frame.png);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  if (runs) {
    const pixels = pixelsFromRuns(bytes, frame.width, frame.height);
    if (!pixels) return;
    const picture = {
      image: new ImageData(pixels, frame.width, frame.height),
      width: frame.width, height: frame.height, decodedAt: performance.now(),
    };
    if (waiting === 0) {
      showFrame(frame, picture, frameVersion);
      return;
    }
    waiting += 1;
    drawing = drawing.then(() => showFrame(frame, picture, frameVersion)).catch(() => {})
      .finally(() => { waiting -= 1; });
    return;
  }
  const decoded = decodePng(bytes);
  waiting += 1;
  drawing = drawing.then(async () => {
    const picture = await decoded;
    picture.decodedAt = performance.now();
    try {
      showFrame(frame, picture, frameVersion);
    } finally {
      picture.image.close();
    }
  }).catch(() => {}).finally(() => { waiting -= 1; });
}

function showFrame(frame, picture, frameVersion) {
  view.frameDecodedAt = picture.decodedAt;
  const fits = frame.scale === view.scale && frame.x + picture.width <= canvas.width &&
    frame.y + picture.height <= canvas.height;
  if (!fits) return;
  if (picture.image instanceof ImageData) {
    context.putImageData(picture.image, frame.x, frame.y);
    view.frameFormat = 'raw';
  } else {
    context.drawImage(picture.image, frame.x, frame.y);
    view.frameFormat = 'png';
  }
  view.frameVersion = frameVersion;
  view.frameDrawnAt = performance.now();
  view.framesDrawn += 1;
  view.framesDrawnAs[view.frameFormat] += 1;
}

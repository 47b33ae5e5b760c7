// The panel's canvas: sized for the scale the host draws at, kept on the
// device pixel grid, and painted with the frames the host sends.
import { view } from './page.js';

export const canvas = document.getElementById('panel');
const context = canvas.getContext('2d', { alpha: false });
export const frameBox = document.getElementById('panel-frame');
let drawing = Promise.resolve();  // frames and patches are drawn in the order they arrived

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

// A small part comes as its RGBA pixels in a zlib stream: inflated by the
// browser's DecompressionStream, with no image to decode.
async function inflate(bytes) {
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  writer.write(bytes);
  writer.close();
  return new Uint8Array(await new Response(stream.readable).arrayBuffer());
}

// A frame is the whole picture or the part of it that changed (x, y in
// frame pixels). Each is inflated or decoded at once and drawn in arrival
// order.
export function drawFrame(frame, frameVersion) {
  view.frameArrivedAt = performance.now();
  const deflated = typeof frame.deflated === 'string';
  const binary = atob(deflated ? frame.deflated : frame.png);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  const decoded = deflated ? inflate(bytes) : decodePng(bytes);
  drawing = drawing.then(async () => {
    if (deflated) {
      const pixels = await decoded;
      if (pixels.length !== frame.width * frame.height * 4) return;
      showFrame(frame, {
        image: new ImageData(new Uint8ClampedArray(pixels.buffer, pixels.byteOffset, pixels.length), frame.width, frame.height),
        width: frame.width, height: frame.height, decodedAt: performance.now(),
      }, frameVersion);
      return;
    }
    const picture = await decoded;
    picture.decodedAt = performance.now();
    try {
      showFrame(frame, picture, frameVersion);
    } finally {
      picture.image.close();
    }
  }).catch(() => {});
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

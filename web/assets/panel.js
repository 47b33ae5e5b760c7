// The live panel in the browser: draws the frames the host pushes over the
// event stream, turns pointer and wheel input into host presses, releases and
// clicks, and shows the blocks, host variables, event log and controls.
'use strict';

(() => {
  const kTooltipDelayMs = 450;     // the pointer rests this long before a tooltip shows
  const kTouchTooltipMs = 2500;    // a tapped help area shows its tooltip this long
  const kWheelNotchPixels = 100;   // pixel-mode wheel distance of one step
  const kShownEvents = 200;        // events kept in the log on the page

  const canvas = document.getElementById('panel');
  const context = canvas.getContext('2d', { alpha: false });
  const tooltip = document.getElementById('tooltip');
  const statusLine = document.getElementById('status');
  const message = document.getElementById('message');

  // What the page knows, open to tests and the curious.
  const view = {
    layout: null,
    scale: 1,
    client: makeClientId(),
    version: 0,          // state version last shown
    frameVersion: 0,     // frame version last drawn
    frameDrawnAt: 0,     // performance.now() when the last frame was drawn
    framesDrawn: 0,
    lastEvent: 0,        // number of the newest event shown
    state: null,
    connected: false,
  };
  window.panelView = view;

  let source = null;
  let drawing = Promise.resolve();  // frames and patches are drawn in the order they arrived
  let inputQueue = Promise.resolve();  // presses, releases and clicks reach the host in order
  let pressedPointer = null;

  function makeClientId() {
    const bytes = new Uint8Array(12);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  function setStatus(text, kind) {
    statusLine.textContent = text;
    statusLine.className = 'status' + (kind ? ' ' + kind : '');
  }

  let messageTimer = 0;
  function showMessage(text) {
    message.textContent = text;
    message.hidden = false;
    clearTimeout(messageTimer);
    messageTimer = setTimeout(() => { message.hidden = true; }, 4000);
  }

  async function post(path, body) {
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

  function queueInput(path, body) {
    inputQueue = inputQueue.then(() => post(path, body));
    return inputQueue;
  }

  // ---- Layout and scale ----

  // The largest whole scale at which the panel fits the page's width (and a
  // sensible height) in device pixels; the canvas then shows one frame pixel
  // per device pixel, so nothing is smoothed.
  function chooseScale() {
    const layout = view.layout;
    const ratio = window.devicePixelRatio || 1;
    const width = document.getElementById('panel-scroll').clientWidth || layout.width;
    let scale = Math.floor((width * ratio) / layout.width);
    const height = window.innerHeight * 0.75;
    while (scale > 1 && (layout.height * scale) / ratio > height) scale -= 1;
    return Math.max(1, Math.min(layout.max_scale, scale));
  }

  function sizeCanvas() {
    const layout = view.layout;
    const ratio = window.devicePixelRatio || 1;
    canvas.width = layout.width * view.scale;
    canvas.height = layout.height * view.scale;
    canvas.style.width = `${(layout.width * view.scale) / ratio}px`;
    canvas.style.height = `${(layout.height * view.scale) / ratio}px`;
    context.imageSmoothingEnabled = false;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  // A canvas that starts between two device pixels is resampled, and blurs:
  // shift it by the fraction onto the device pixel grid.
  function snapToDevicePixels() {
    const ratio = window.devicePixelRatio || 1;
    canvas.style.transform = '';
    const rect = canvas.getBoundingClientRect();
    const dx = (Math.round(rect.left * ratio) - rect.left * ratio) / ratio;
    const dy = (Math.round(rect.top * ratio) - rect.top * ratio) / ratio;
    if (dx !== 0 || dy !== 0) canvas.style.transform = `translate(${dx}px, ${dy}px)`;
  }

  function rescale() {
    const scale = chooseScale();
    if (scale !== view.scale || !source) {
      view.scale = scale;
      sizeCanvas();
      connect();
    }
    snapToDevicePixels();
  }

  // ---- The event stream ----

  function connect() {
    if (source) source.close();
    view.frameVersion = 0;
    source = new EventSource(`/api/stream?scale=${view.scale}&client=${view.client}`);
    source.addEventListener('state', (event) => onState(JSON.parse(event.data)));
    source.addEventListener('open', () => {
      view.connected = true;
      setStatus('live', 'live');
    });
    source.addEventListener('error', () => {
      view.connected = false;
      setStatus('connection lost, retrying…', 'down');
    });
  }

  function onState(state) {
    if (state.version < view.version) {
      // The host started again: forget what was shown.
      view.lastEvent = 0;
      document.getElementById('events').textContent = '';
    }
    view.version = state.version;
    view.state = state;
    if (state.frame && state.frame.scale === view.scale) drawFrame(state.frame, state.frame_version);
    showBlocks(state.blocks);
    showVariables(state.variables);
    showEvents(state.events);
    showControls(state.controls);
  }

  // A frame is the whole picture or the part of it that changed (x, y in
  // frame pixels); decoding starts at once, drawing keeps the arrival order.
  function drawFrame(frame, frameVersion) {
    const binary = atob(frame.png);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    const decoded = createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    drawing = drawing.then(async () => {
      const bitmap = await decoded;
      const fits = frame.scale === view.scale && frame.x + bitmap.width <= canvas.width &&
        frame.y + bitmap.height <= canvas.height;
      if (fits) {
        context.drawImage(bitmap, frame.x, frame.y);
        view.frameVersion = frameVersion;
        view.frameDrawnAt = performance.now();
        view.framesDrawn += 1;
      }
      bitmap.close();
    }).catch(() => {});
  }

  // ---- Side panels ----

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function showBlocks(blocks) {
    const holder = document.getElementById('blocks');
    const shape = JSON.stringify(blocks.map((block) => [block.name, block.present, block.size, block.slots.map((slot) => slot.text)]));
    if (holder.dataset.shape === shape) return;
    holder.dataset.shape = shape;
    const nodes = [];
    for (const block of blocks) {
      const box = element('div', 'block');
      box.dataset.block = block.name;
      const name = element('div', 'block-name', block.name);
      if (!block.present) name.append(element('span', 'absent', 'not held by anyone'));
      else name.append(element('span', 'absent', `${block.size} bytes`));
      box.append(name);
      const slots = element('div', 'slots');
      for (const slot of block.slots) {
        slots.append(element('span', 'slot-offset', String(slot.offset)));
        const text = element('code', 'slot-text' + (slot.text === '' ? ' empty' : ''), slot.text);
        text.dataset.offset = String(slot.offset);
        if (slot.text === '') text.title = 'empty slot';
        slots.append(text);
      }
      box.append(slots);
      nodes.push(box);
    }
    holder.replaceChildren(...nodes);
  }

  // The rows are made once and then updated in place, so that a field being
  // edited keeps its focus and what was typed while the panel changes.
  function showVariables(variables) {
    const body = document.querySelector('#variables tbody');
    const ids = variables.map((variable) => String(variable.id)).join(',');
    if (body.dataset.ids !== ids) {
      body.dataset.ids = ids;
      body.replaceChildren(...variables.map((variable) => {
        const row = document.createElement('tr');
        row.dataset.id = String(variable.id);
        row.append(element('td', '', String(variable.id)), element('td', '', variable.name));
        const input = document.createElement('input');
        input.type = 'number';
        input.step = 'any';
        input.min = String(variable.min);
        input.max = String(variable.max);
        input.setAttribute('aria-label', `host variable ${variable.id}`);
        input.addEventListener('change', () => setVariable(variable.id, input));
        const cell = element('td');
        cell.append(input);
        row.append(cell);
        return row;
      }));
    }
    variables.forEach((variable, index) => {
      const input = body.rows[index].querySelector('input');
      const shown = String(variable.value);
      if (document.activeElement !== input && input.value !== shown) input.value = shown;
    });
  }

  async function setVariable(id, input) {
    const value = Number(input.value);
    if (input.value.trim() === '' || !Number.isFinite(value)) {
      input.classList.add('rejected');
      showMessage(`host variable ${id}: not a number`);
      return;
    }
    const ok = await post('/api/variable', { id, value });
    input.classList.toggle('rejected', !ok);
  }

  function showEvents(events) {
    const list = document.getElementById('events');
    for (const event of events) {
      if (event.number <= view.lastEvent) continue;
      view.lastEvent = event.number;
      const item = element('li');
      item.value = event.number;
      item.dataset.id = event.hex;
      item.append(document.createTextNode(`${event.hex} value ${event.value}`));
      if (event.name) item.append(element('span', 'event-name', event.name));
      list.prepend(item);
    }
    while (list.children.length > kShownEvents) list.lastElementChild.remove();
  }

  const lighting = document.getElementById('lighting');
  const lightingValue = document.getElementById('lighting-value');
  const failure = document.getElementById('failure');
  const selection = document.getElementById('selection');
  let lightingHeld = false;

  function showControls(controls) {
    if (!lightingHeld && document.activeElement !== lighting) {
      lighting.value = String(Math.round(controls.lighting * 100));
      lightingValue.textContent = `${lighting.value}%`;
    }
    failure.checked = controls.electrical_failure;
    selection.checked = controls.selection_14;
  }

  let lightingTimer = 0;
  lighting.addEventListener('input', () => {
    lightingValue.textContent = `${lighting.value}%`;
    clearTimeout(lightingTimer);
    lightingTimer = setTimeout(() => post('/api/controls', { lighting: Number(lighting.value) / 100 }), 30);
  });
  lighting.addEventListener('pointerdown', () => { lightingHeld = true; });
  lighting.addEventListener('pointerup', () => { lightingHeld = false; });
  failure.addEventListener('change', () => post('/api/controls', { electrical_failure: failure.checked }));
  selection.addEventListener('change', () => post('/api/controls', { selection_14: selection.checked }));

  // ---- Pointer input on the panel ----

  // The gauge under a pointer event and the point in its pixels, with the
  // region (cursor, tooltip) the host has there; null outside every gauge.
  function hitAt(event) {
    const layout = view.layout;
    if (!layout) return null;
    const rect = canvas.getBoundingClientRect();
    const px = Math.floor(((event.clientX - rect.left) * layout.width) / rect.width);
    const py = Math.floor(((event.clientY - rect.top) * layout.height) / rect.height);
    for (let i = layout.gauges.length - 1; i >= 0; i -= 1) {
      const gauge = layout.gauges[i];
      const x = px - gauge.x;
      const y = py - gauge.y;
      if (x < 0 || y < 0 || x >= gauge.width || y >= gauge.height) continue;
      const region = gauge.regions.find((r) => x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height);
      return { gauge, x, y, region: region ? { ...gauge.areas[region.area], ...region } : null, px, py };
    }
    return null;
  }

  let tooltipTimer = 0;
  let tooltipRegion = null;

  function hideTooltip() {
    clearTimeout(tooltipTimer);
    tooltip.hidden = true;
    tooltipRegion = null;
  }

  function placeTooltip(hit, text) {
    const rect = canvas.getBoundingClientRect();
    const unit = rect.width / view.layout.width;  // CSS pixels per panel pixel
    const region = hit.region;
    tooltip.textContent = text;
    tooltip.hidden = false;
    const left = (hit.gauge.x + region.x) * unit;
    const top = (hit.gauge.y + region.y + region.height) * unit + 4;
    tooltip.style.left = `${Math.max(0, Math.min(left, rect.width - tooltip.offsetWidth))}px`;
    tooltip.style.top = `${top}px`;
  }

  function hover(hit, delay) {
    const region = hit && hit.region;
    const cursor = region ? region.cursor : 'default';
    canvas.className = cursor === 'default' ? '' : `cursor-${cursor}`;
    if (!region || !region.tooltip) {
      hideTooltip();
      return;
    }
    if (region === tooltipRegion) return;
    hideTooltip();
    tooltipRegion = region;
    tooltipTimer = setTimeout(() => {
      placeTooltip(hit, region.tooltip);
      if (delay === kTouchTooltipMs) tooltipTimer = setTimeout(hideTooltip, kTouchTooltipMs);
    }, delay === kTouchTooltipMs ? 0 : delay);
  }

  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'touch') hover(hitAt(event), kTooltipDelayMs);
  });
  canvas.addEventListener('pointerleave', () => {
    canvas.className = '';
    hideTooltip();
  });

  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    const hit = hitAt(event);
    if (!hit) return;
    event.preventDefault();
    if (event.pointerType === 'touch') hover(hit, kTouchTooltipMs);
    if (pressedPointer !== null) return;  // one button at a time, as with a mouse
    pressedPointer = event.pointerId;
    canvas.setPointerCapture(event.pointerId);
    view.pressedAt = performance.now();
    queueInput('/api/press', { gauge: hit.gauge.name, x: hit.x, y: hit.y, client: view.client });
  });

  function release(event) {
    if (event.pointerId !== pressedPointer) return;
    pressedPointer = null;
    queueInput('/api/release', { client: view.client });
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('lostpointercapture', release);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  window.addEventListener('blur', () => {
    if (pressedPointer !== null) release({ pointerId: pressedPointer });
  });

  // The wheel over a knob's increase or decrease area clicks it, one click per step.
  let wheelRest = 0;
  let wheelRegion = null;
  canvas.addEventListener('wheel', (event) => {
    const hit = hitAt(event);
    const region = hit && hit.region;
    if (!region || (region.cursor !== 'up' && region.cursor !== 'down')) return;
    event.preventDefault();
    if (region !== wheelRegion) {
      wheelRegion = region;
      wheelRest = 0;
    }
    let distance = Math.abs(event.deltaY) || Math.abs(event.deltaX);
    let steps = 0;
    if (event.deltaMode === WheelEvent.DOM_DELTA_LINE) distance *= kWheelNotchPixels / 3;
    if (event.deltaMode === WheelEvent.DOM_DELTA_PAGE) distance *= kWheelNotchPixels;
    if (distance >= kWheelNotchPixels / 2) {
      steps = Math.max(1, Math.round(distance / kWheelNotchPixels));  // a mouse wheel's notch
    } else {
      wheelRest += distance;  // a touchpad's small movements add up
      steps = Math.floor(wheelRest / kWheelNotchPixels);
      wheelRest -= steps * kWheelNotchPixels;
    }
    for (let i = 0; i < steps; i += 1) queueInput('/api/click', { gauge: hit.gauge.name, x: hit.x, y: hit.y });
  }, { passive: false });

  // ---- Start ----

  async function start() {
    try {
      const response = await fetch('/api/panel');
      view.layout = await response.json();
    } catch (e) {
      setStatus('the panel host does not answer', 'down');
      setTimeout(start, 2000);
      return;
    }
    view.scale = chooseScale();
    sizeCanvas();
    snapToDevicePixels();
    connect();
    let resizeTimer = 0;
    window.addEventListener('resize', () => {
      clearTimeout(resizeTimer);
      resizeTimer = setTimeout(rescale, 150);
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

  start();
})();

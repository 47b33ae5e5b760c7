// The live panel in the browser: draws the frames the host pushes over the
// event stream, turns pointer, touch and wheel input into host presses,
// releases and clicks, and shows the blocks, host variables, event log and
// controls, and plays the sounds the gauges play (the switches' click). Two
// views: the debugging view, the panel above the host's side panels, and the
// cockpit view, the panel alone as large as the screen.
'use strict';

(() => {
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
  const kShownEvents = 200;        // events kept in the log on the page
  const kViewKey = 'panel.view';   // where the view last chosen is remembered
  const kSoundKey = 'panel.sound'; // where the sound toggle's choice is remembered

  const canvas = document.getElementById('panel');
  const context = canvas.getContext('2d', { alpha: false });
  const frameBox = document.getElementById('panel-frame');
  const section = document.getElementById('panel-section');
  const tooltip = document.getElementById('tooltip');
  const statusLine = document.getElementById('status');
  const message = document.getElementById('message');
  const simulatorLine = document.getElementById('simulator');
  const viewToggle = document.getElementById('view-toggle');
  const fullscreenButton = document.getElementById('fullscreen');
  const turnHint = document.getElementById('turn-hint');
  const soundToggle = document.getElementById('sound-toggle');

  // What the page knows, open to tests and the curious.
  const view = {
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
    frameFormat: '',     // how the last frame drawn came: 'png', or 'raw' (RGBA bytes, nothing to decode)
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

  let source = null;
  let drawing = Promise.resolve();  // frames and patches are drawn in the order they arrived
  let waiting = 0;                  // frames on that chain not drawn yet
  let inputQueue = Promise.resolve();  // presses, releases and clicks reach the host in order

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

  // Sends after everything queued before; the promise settles when this one is answered.
  function queueInput(path, body) {
    inputQueue = inputQueue.then(() => post(path, body));
    return inputQueue;
  }

  // ---- The two views ----

  // The view remembered, else the one the address asks for (the installed
  // page starts at /?view=cockpit), else the cockpit on touch screens and
  // the debugging view elsewhere.
  function firstView() {
    try {
      const remembered = localStorage.getItem(kViewKey);
      if (remembered === 'cockpit' || remembered === 'debug') return remembered;
    } catch (e) { /* storage blocked: not remembered */ }
    const asked = new URLSearchParams(location.search).get('view');
    if (asked === 'cockpit' || asked === 'debug') return asked;
    return matchMedia('(pointer: coarse)').matches ? 'cockpit' : 'debug';
  }

  function setView(mode, remember) {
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
  function showFullscreen() {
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

  function sizeCanvas() {
    const layout = view.layout;
    canvas.width = layout.width * view.scale;
    canvas.height = layout.height * view.scale;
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
    const fit = fitPanel();
    frameBox.style.width = `${fit.width}px`;
    frameBox.style.height = `${fit.height}px`;
    if (fit.scale !== view.scale || !source) {
      view.scale = fit.scale;
      sizeCanvas();
      connect();
    }
    view.smooth = canvas.width > fit.width * (window.devicePixelRatio || 1) + 0.5;
    showCursor(shownCursor);
    snapToDevicePixels();
    // Held upright, a phone shows the wide panel far smaller than sideways.
    const chrome = window.innerHeight - section.clientHeight;  // the bar above the panel
    const sideways = Math.min(window.innerHeight, ((window.innerWidth - chrome) * view.layout.width) / view.layout.height);
    turnHint.hidden = !(view.mode === 'cockpit' && window.innerHeight > window.innerWidth && sideways >= 1.5 * fit.width);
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
      // The host started again: forget what was shown and heard.
      view.lastEvent = 0;
      view.lastSound = 0;
      document.getElementById('events').textContent = '';
    }
    view.version = state.version;
    view.state = state;
    if (state.frame && state.frame.scale === view.scale) drawFrame(state.frame, state.frame_version);
    playSounds(state.sounds);
    showBlocks(state.blocks);
    showVariables(state.variables);
    showEvents(state.events);
    showControls(state.controls);
    showSimulator(state.simulator);
  }

  // The simulator the panel flies, when it is not the host's own model: its
  // name while the link is up, what went wrong while it is down.
  function showSimulator(simulator) {
    if (!simulator || simulator.name === 'built-in') {
      simulatorLine.hidden = true;
      return;
    }
    simulatorLine.hidden = false;
    simulatorLine.textContent = simulator.connected ? simulator.name : simulator.message || `${simulator.name}: not connected`;
    simulatorLine.className = 'status ' + (simulator.connected ? 'live' : 'down');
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

  // ---- Sound ----
  //
  // When a gauge's module plays one of its sounds, the host tells the page,
  // which plays the same WAVE file (fetched from the host and decoded once)
  // through Web Audio. Browsers let a page's audio start only in answer to
  // a touch, click or key, so the first one starts it; the bar's toggle
  // mutes it, and the page remembers the choice.

  let audio = null;              // the AudioContext, once a gesture allowed it
  const decoded = new Map();     // url -> promise of its AudioBuffer

  function startAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (!audio) audio = new Context();
    if (audio.state !== 'running') audio.resume().catch(() => {});
    if (view.layout && view.soundOn) for (const gauge of view.layout.gauges) for (const s of gauge.sounds) soundBuffer(s.url);
  }
  for (const type of ['pointerdown', 'pointerup', 'touchend', 'keydown']) {
    window.addEventListener(type, startAudio, { capture: true, passive: true });
  }

  function soundBuffer(url) {
    if (!decoded.has(url)) {
      const buffer = fetch(url)
        .then((response) => (response.ok ? response.arrayBuffer() : Promise.reject(new Error(response.statusText))))
        .then((bytes) => audio.decodeAudioData(bytes));
      buffer.catch(() => decoded.delete(url));  // tried again at the next play
      decoded.set(url, buffer);
    }
    return decoded.get(url);
  }

  function playSounds(sounds) {
    for (const sound of sounds || []) {
      if (sound.number <= view.lastSound) continue;
      view.lastSound = sound.number;
      if (!view.soundOn || !audio) continue;
      soundBuffer(sound.url).then((buffer) => {
        if (!view.soundOn) return;
        const source = audio.createBufferSource();
        source.buffer = buffer;
        source.connect(audio.destination);
        source.start();
      }).catch(() => {});
    }
  }

  function setSound(on, remember) {
    view.soundOn = on;
    soundToggle.textContent = on ? 'Sound on' : 'Sound off';
    soundToggle.setAttribute('aria-pressed', String(on));
    if (remember) {
      try { localStorage.setItem(kSoundKey, on ? 'on' : 'off'); } catch (e) { /* not remembered */ }
    }
  }

  soundToggle.addEventListener('click', () => setSound(!view.soundOn, true));

  // A frame is the whole picture or the part of it that changed (x, y in
  // frame pixels). A PNG is decoded at once and drawn in arrival order; a
  // small part sent as raw RGBA is drawn at once when no frame before it
  // waits, else behind them.
  function drawFrame(frame, frameVersion) {
    view.frameArrivedAt = performance.now();
    const raw = typeof frame.rgba === 'string';
    const binary = atob(raw ? frame.rgba : frame.png);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    if (raw) {
      if (bytes.length !== frame.width * frame.height * 4) return;
      const picture = {
        image: new ImageData(new Uint8ClampedArray(bytes.buffer), frame.width, frame.height),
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

  // ---- Side panels ----

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function showBlocks(blocks) {
    const holder = document.getElementById('blocks');
    const shape = JSON.stringify(blocks.map((block) => [block.name, block.present, block.size, block.problem, block.slots.map((slot) => slot.text)]));
    if (holder.dataset.shape === shape) return;
    holder.dataset.shape = shape;
    const nodes = [];
    for (const block of blocks) {
      const box = element('div', 'block');
      box.dataset.block = block.name;
      const name = element('div', 'block-name', block.name);
      if (block.present) name.append(element('span', 'absent', `${block.size} bytes`));
      else if (!block.problem) name.append(element('span', 'absent', 'not held by anyone'));
      box.append(name);
      // Refused (something else at its name, or too small) or broken (cut short under the panel).
      if (block.problem) box.append(element('div', 'block-problem', block.problem));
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
        const note = element('span', 'note');
        note.setAttribute('role', 'status');
        note.id = `variable-note-${variable.id}`;
        input.setAttribute('aria-describedby', note.id);
        input.addEventListener('input', () => noteField(input, note, fieldProblem(input, variable)));
        input.addEventListener('change', () => setVariable(variable, input, note));
        const cell = element('td');
        cell.append(input, note);
        row.append(cell);
        return row;
      }));
    }
    variables.forEach((variable, index) => {
      const input = body.rows[index].querySelector('input');
      const shown = String(variable.value);
      if (document.activeElement === input || input.value === shown) return;
      input.value = shown;
      // What the host holds may lie outside the range (set by a script).
      const outside = variable.value < variable.min || variable.value > variable.max;
      noteField(input, body.rows[index].querySelector('.note'), outside ? `outside ${rangeOf(variable)}` : '');
    });
  }

  function rangeOf(variable) { return `${variable.min} to ${variable.max}`; }

  // Why a typed value cannot be given to the variable; '' when it can.
  function fieldProblem(input, variable) {
    const value = Number(input.value);
    if (input.value.trim() === '' || !Number.isFinite(value)) return 'not a number';
    if (value < variable.min || value > variable.max) return `out of range: ${rangeOf(variable)}`;
    return '';
  }

  // Says beside the field what is wrong with it, or nothing.
  function noteField(input, note, problem) {
    note.textContent = problem;
    input.classList.toggle('rejected', problem !== '');
  }

  async function setVariable(variable, input, note) {
    const problem = fieldProblem(input, variable);
    noteField(input, note, problem);
    if (problem) return;
    const ok = await post('/api/variable', { id: variable.id, value: Number(input.value) });
    if (!ok) noteField(input, note, 'refused by the host');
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

  // ---- The panel's areas ----

  function isKnob(area) { return area.cursor === 'up' || area.cursor === 'down'; }

  // Each area's index among its gauge's areas and a point inside it (the
  // middle of its largest region), where the page presses it when the
  // pointer is elsewhere: on the knob's other half, or near a small control.
  function prepareAreas(layout) {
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
  function showCursor(cursor) {
    shownCursor = cursor;
    const classes = [];
    if (cursor !== 'none') classes.push(`cursor-${cursor}`);
    if (view.smooth) classes.push('smooth');
    canvas.className = classes.join(' ');
  }

  let tooltipTimer = 0;
  let tooltipArea = null;

  function hideTooltip() {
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
  //
  // The mouse (and a pen) hit-test exactly as the host does; a finger gets
  // the nearest control within kTouchRadiusPx. A button is pressed at once
  // by the mouse, and by a finger on lifting it (a long press only names
  // it). A knob (an area with the up or down arrow) is clicked by a short
  // press, pressed and held (the host repeating, the page speeding it up)
  // by a longer one, and turned by a drag across it: up or right raises the
  // value (a clockwise turn by the knob's top), down or left lowers it, one
  // step every kDragStepPx.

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
    prepareAreas(view.layout);
    rescale();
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

  setView(firstView(), false);
  setSound((() => {
    try { return localStorage.getItem(kSoundKey) !== 'off'; } catch (e) { return true; }
  })(), false);
  showFullscreen();
  start();
})();

// The event stream: the host pushes its state whenever it changes (the
// frame, sounds, blocks, variables, events, controls), and the page shows it.
import { setStatus, view } from './page.js';
import { drawFrame } from './drawing.js';
import { playSounds } from './sound.js';
import { forgetEvents, showBlocks, showControls, showEvents, showSimulator, showVariables } from './side-panels.js';

let source = null;

// Whether the page has asked for the stream yet.
export function streaming() { return source !== null; }

export function connect() {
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

// The first message carries the whole state ("full"); each later one only
// what changed since the one before: the blocks it names by index, the
// variables or only their values, the controls, the simulator, the new
// events and sounds, and the part of the frame that changed.
function merged(message) {
  if (message.full || !view.state) return message;
  const state = { ...view.state, version: message.version, frame_version: message.frame_version, cycles: message.cycles };
  if (message.changed_blocks) {
    state.blocks = state.blocks.slice();
    for (const block of message.changed_blocks) state.blocks[block.index] = block;
  }
  if (message.variables) state.variables = message.variables;
  else if (message.values) state.variables = state.variables.map((variable, i) => ({ ...variable, value: message.values[i] }));
  if (message.controls) state.controls = message.controls;
  if (message.simulator) state.simulator = message.simulator;
  return state;
}

function onState(message) {
  if (message.version < view.version) {
    // The host started again: forget what was shown and heard.
    view.lastEvent = 0;
    view.lastSound = 0;
    forgetEvents();
  }
  const state = merged(message);
  view.version = state.version;
  view.state = state;
  if (message.frame && message.frame.scale === view.scale) drawFrame(message.frame, message.frame_version);
  playSounds(message.sounds || []);
  showBlocks(state.blocks);
  showVariables(state.variables);
  showEvents(message.events || []);
  showControls(state.controls);
  showSimulator(state.simulator);
}

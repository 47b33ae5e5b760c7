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

function onState(state) {
  if (state.version < view.version) {
    // The host started again: forget what was shown and heard.
    view.lastEvent = 0;
    view.lastSound = 0;
    forgetEvents();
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


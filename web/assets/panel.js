// The live panel in the browser: draws the frames the host pushes over the
// event stream, turns pointer, touch and wheel input into host presses,
// releases and clicks, and shows the blocks, host variables, event log and
// controls, and plays the sounds the gauges play (the switches' click). Two
// views: the debugging view, the panel above the host's side panels, and the
// cockpit view, the panel alone as large as the screen.
//
// The page is made of modules, loaded by index.html from this one:
//   page.js         what the page knows (window.panelView) and its requests to the host
//   views.js        the two views, full screen, the screen kept awake, size and scale
//   stream.js       the event stream the host pushes its state over
//   drawing.js      the canvas and the frames drawn on it
//   input.js        the pointer, touch and wheel on the panel, cursors and names
//   sound.js        the gauges' sounds
//   side-panels.js  the blocks, host controls, variables and events beside the panel
import { setStatus, view } from './page.js';
import { prepareAreas } from './input.js';
import { followSize, firstView, rescale, setView, showFullscreen } from './views.js';
import { setSound, soundWanted } from './sound.js';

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
  followSize();
}

setView(firstView(), false);
setSound(soundWanted(), false);
showFullscreen();
start();

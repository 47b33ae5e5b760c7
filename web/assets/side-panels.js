// The debugging view's side panels: the pass-data blocks, the host's
// controls (lighting, failure, selection 14), its variables, the events it
// received, and the simulator line in the bar.
import { post, view } from './page.js';

const kShownEvents = 200;        // events kept in the log on the page
const simulatorLine = document.getElementById('simulator');

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function showBlocks(blocks) {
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
export function showVariables(variables) {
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

export function showEvents(events) {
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

// The host started again: the events shown before are gone.
export function forgetEvents() {
  document.getElementById('events').textContent = '';
}

const lighting = document.getElementById('lighting');
const lightingValue = document.getElementById('lighting-value');
const failure = document.getElementById('failure');
const selection = document.getElementById('selection');
let lightingHeld = false;

export function showControls(controls) {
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

// The simulator the panel flies, when it is not the host's own model: its
// name while the link is up, what went wrong while it is down.
export function showSimulator(simulator) {
  if (!simulator || simulator.name === 'built-in') {
    simulatorLine.hidden = true;
    return;
  }
  simulatorLine.hidden = false;
  simulatorLine.textContent = simulator.connected ? simulator.name : simulator.message || `${simulator.name}: not connected`;
  simulatorLine.className = 'status ' + (simulator.connected ? 'live' : 'down');
}


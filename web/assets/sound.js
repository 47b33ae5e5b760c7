// The gauges' sounds, played on this device.
//
// When a gauge's module plays one of its sounds, the host tells the page,
// which plays the same WAVE file (fetched from the host and decoded once)
// through Web Audio. Browsers let a page's audio start only in answer to
// a touch, click or key, so the first one starts it; the bar's toggle
// mutes it, and the page remembers the choice.
import { view } from './page.js';

const kSoundKey = 'panel.sound'; // where the sound toggle's choice is remembered
const soundToggle = document.getElementById('sound-toggle');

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

export function playSounds(sounds) {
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

export function setSound(on, remember) {
  view.soundOn = on;
  soundToggle.textContent = on ? 'Sound on' : 'Sound off';
  soundToggle.setAttribute('aria-pressed', String(on));
  if (remember) {
    try { localStorage.setItem(kSoundKey, on ? 'on' : 'off'); } catch (e) { /* not remembered */ }
  }
}

soundToggle.addEventListener('click', () => setSound(!view.soundOn, true));

// The sound toggle's choice remembered, else on.
export function soundWanted() {
  try { return localStorage.getItem(kSoundKey) !== 'off'; } catch (e) { return true; }
}

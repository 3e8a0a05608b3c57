// The stream in full screen: the video box covers the window, the window fills
// the screen, and after three seconds without mouse movement the controls and
// the pointer hide so that only the picture remains.
import { setWindowFullscreen } from '../../ground/commands.js';
import { onMediaVisibility } from '../layout/index.js';

export const FULLSCREEN_IDLE_MS = 3000;

const byId = (id) => document.getElementById(id);
// Whether the stream fills the screen, and the timer that hides the controls.
const stage = {
  fullscreen: false,
  idleTimer: null,
};

function armIdleTimer() {
  const box = byId('streamBox');
  clearTimeout(stage.idleTimer);
  box?.classList.remove('fs-idle');
  stage.idleTimer = setTimeout(() => box?.classList.add('fs-idle'), FULLSCREEN_IDLE_MS);
}

export function isStreamFullscreen() {
  return stage.fullscreen;
}

export function setStreamFullscreen(on) {
  const wanted = Boolean(on);
  if (wanted === stage.fullscreen) return;
  stage.fullscreen = wanted;
  const box = byId('streamBox');
  box?.classList.toggle('is-fullscreen', wanted);
  document.body.classList.toggle('stream-fullscreen', wanted);
  const button = byId('btnStreamFullscreen');
  if (button) {
    button.title = wanted ? 'Zurück zur Normalansicht (Esc)' : 'Vollbild';
    button.setAttribute('aria-label', button.title);
    button.setAttribute('aria-pressed', String(wanted));
  }
  clearTimeout(stage.idleTimer);
  stage.idleTimer = null;
  box?.classList.remove('fs-idle');
  if (wanted) armIdleTimer();
  setWindowFullscreen(wanted).catch((error) => console.warn('Vollbild fehlgeschlagen:', error));
}

export function attachStreamFullscreen() {
  if (!byId('streamBox')) return;
  const toggle = () => setStreamFullscreen(!stage.fullscreen);
  byId('btnStreamFullscreen').addEventListener('click', toggle);
  byId('streamVideo').addEventListener('dblclick', toggle);
  // The player bar floats over the picture but lives beside the box: moves over
  // either wake the controls.
  byId('mediaArea').addEventListener('mousemove', function wakeControls() {
    if (stage.fullscreen) armIdleTimer();
  });
  // Escape belongs to full screen while it lasts, before any menu or dialog.
  window.addEventListener(
    'keydown',
    function leaveOnEscape(event) {
      if (!stage.fullscreen || event.key !== 'Escape') return;
      event.preventDefault();
      event.stopImmediatePropagation();
      setStreamFullscreen(false);
    },
    true,
  );
  onMediaVisibility((shown) => {
    if (!shown) setStreamFullscreen(false);
  });
}

// The two drag bars: the sidebar's width in landscape and the stream's height
// in portrait. Each keeps its size in local storage for the next start.
import { readLocal, writeLocal } from '../../ground/local-store.js';
export const SIDEBAR_WIDTH_KEY = 'velmochat_sidebar_width';
export const STREAM_HEIGHT_KEY = 'velmochat_portrait_stream_h';
export const SIDEBAR_MIN = 160;
export const STREAM_MIN = 160;
// The player bar under the video.
export const STREAM_BAR = 56;
const KEY_STEP = 16;

// The chat keeps its whole input row: the nick, a line of at least 200 px, the
// emote, size and send buttons. The style sheet bounds the width the same way
// when the window narrows later.
export const CHAT_MIN = 540;

// A small window may still give the sidebar 300.
export function sidebarWidthAllowed(width, windowWidth) {
  return width >= SIDEBAR_MIN && width <= Math.max(300, windowWidth - CHAT_MIN);
}

// As high as a 16:9 picture of the area's width with its bar, leaving the chat 360 px.
export function streamHeightMax(areaWidth, windowHeight) {
  return Math.max(STREAM_MIN, Math.min((areaWidth * 9) / 16 + STREAM_BAR, windowHeight - 360));
}

export function clampStreamHeight(height, max) {
  return Math.min(max, Math.max(STREAM_MIN, height));
}

function readStored(key) {
  return Number.parseFloat(readLocal(key) ?? '');
}

const root = () => document.documentElement;

// Follows one pointer from press to release; `move` gets the pointer event.
function drag(bar, pageClass, { start, move, end }) {
  bar.addEventListener('pointerdown', function onDragStart(event) {
    if (event.button !== 0) return;
    event.preventDefault();
    start(event);
    document.body.classList.add(pageClass);
    bar.setPointerCapture?.(event.pointerId);
    const onMove = (e) => move(e);
    const onUp = () => {
      bar.removeEventListener('pointermove', onMove);
      bar.removeEventListener('pointerup', onUp);
      bar.removeEventListener('pointercancel', onUp);
      document.body.classList.remove(pageClass);
      end();
    };
    bar.addEventListener('pointermove', onMove);
    bar.addEventListener('pointerup', onUp);
    bar.addEventListener('pointercancel', onUp);
  });
}

export function setupSidebarResizer(bar = document.getElementById('sidebarResizer')) {
  const stored = readStored(SIDEBAR_WIDTH_KEY);
  if (sidebarWidthAllowed(stored, window.innerWidth)) root().style.setProperty('--sidebar-width', `${stored}px`);
  if (!bar) return;
  const sidebar = document.querySelector('.sidebar-users');
  let width = null;
  const apply = (w) => {
    if (!sidebarWidthAllowed(w, window.innerWidth)) return false;
    width = w;
    root().style.setProperty('--sidebar-width', `${w}px`);
    bar.setAttribute('aria-valuenow', String(Math.round(w)));
    return true;
  };
  const save = () => {
    if (width !== null) writeLocal(SIDEBAR_WIDTH_KEY, Math.round(width));
  };
  drag(bar, 'resizing', {
    start() {
      width = null;
    },
    move(e) {
      apply(window.innerWidth - e.clientX);
    },
    end: save,
  });
  bar.addEventListener('keydown', function onSidebarKey(e) {
    const step = { ArrowLeft: KEY_STEP, ArrowRight: -KEY_STEP }[e.key];
    if (!step || !sidebar) return;
    e.preventDefault();
    if (apply(sidebar.getBoundingClientRect().width + step)) save();
  });
}

export function setupStreamResizer(bar = document.getElementById('streamResizer')) {
  const stored = readStored(STREAM_HEIGHT_KEY);
  if (stored >= STREAM_MIN) root().style.setProperty('--portrait-stream-h', `${Math.round(stored)}px`);
  if (!bar) return;
  const area = document.getElementById('mediaArea');
  const top = () => document.getElementById('mainLayout')?.classList.contains('media-top') ?? false;
  let height = null;
  let from = { y: 0, height: 0 };
  const apply = (h) => {
    height = Math.round(clampStreamHeight(h, streamHeightMax(area.clientWidth, window.innerHeight)));
    root().style.setProperty('--portrait-stream-h', `${height}px`);
  };
  const save = () => {
    if (height !== null) writeLocal(STREAM_HEIGHT_KEY, height);
  };
  drag(bar, 'resizing-v', {
    start(e) {
      height = null;
      from = { y: e.clientY, height: area.getBoundingClientRect().height };
    },
    // Towards the chat the stream grows.
    move(e) {
      const delta = top() ? e.clientY - from.y : from.y - e.clientY;
      apply(from.height + delta);
    },
    end: save,
  });
  // Back to the standard height.
  const reset = () => {
    root().style.removeProperty('--portrait-stream-h');
    writeLocal(STREAM_HEIGHT_KEY, null);
  };
  bar.addEventListener('dblclick', reset);
  bar.addEventListener('keydown', function onStreamKey(e) {
    const towardsChat = top() ? 'ArrowDown' : 'ArrowUp';
    const awayFromChat = top() ? 'ArrowUp' : 'ArrowDown';
    const step = { [towardsChat]: KEY_STEP, [awayFromChat]: -KEY_STEP }[e.key];
    if (e.key === 'Enter') {
      reset();
      return;
    }
    if (!step) return;
    e.preventDefault();
    apply(area.getBoundingClientRect().height + step);
    save();
  });
}

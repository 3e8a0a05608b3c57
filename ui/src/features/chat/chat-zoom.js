// The chat's font size by Ctrl and the mouse wheel, and by the quick size list
// in the input bar.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { FOLLOW_THRESHOLD_PX, scrollToBottom } from './chat-view.js';
import { applyChatStyle, chatFontSize } from './chat-style.js';

export const MIN_FONT = 11;
export const MAX_FONT = 30;
export const ZOOM_SAVE_MS = 500;
const byId = (id) => document.getElementById(id);
export function currentFontSize(settings = currentSettings()) {
  return chatFontSize(settings);
}

export function zoomedSize(size, deltaY) {
  return Math.min(MAX_FONT, Math.max(MIN_FONT, size + (deltaY < 0 ? 1 : -1)));
}

// The sizes the quick list offers; a stored size outside them is added.
export function quickSizes(stored) {
  const sizes = [];
  for (let n = MIN_FONT; n <= MAX_FONT; n += 1) sizes.push(n);
  if (Number.isInteger(stored) && !sizes.includes(stored)) sizes.push(stored);
  return sizes.sort((a, b) => a - b);
}

function applySize(size) {
  changeSettings({ fontSize: size });
  applyChatStyle(document.documentElement, currentSettings());
  const quick = byId('quickFontSize');
  if (quick) {
    fillQuickSizes(size);
    quick.value = String(size);
  }
}

function fillQuickSizes(stored) {
  const quick = byId('quickFontSize');
  const sizes = quickSizes(stored);
  if (quick.options.length === sizes.length) return;
  quick.replaceChildren(
    ...sizes.map((n) => {
      const option = document.createElement('option');
      option.value = String(n);
      option.textContent = `${n} px`;
      return option;
    }),
  );
}

export function attachChatZoom(view) {
  // Saves the chat's font size once the zoom rests.
  let saveTimer = null;
  const quick = byId('quickFontSize');
  if (quick) {
    fillQuickSizes(currentFontSize());
    quick.value = String(currentFontSize());
    quick.addEventListener('change', () => {
      applySize(Number(quick.value));
      persistConfigToFileAndStorage();
    });
  }
  view.addEventListener(
    'wheel',
    function zoomByWheel(event) {
      if (!event.ctrlKey) return;
      event.preventDefault();
      const size = currentFontSize();
      const next = zoomedSize(size, event.deltaY);
      if (next === size) return;
      const following = view.scrollHeight - view.scrollTop - view.clientHeight <= FOLLOW_THRESHOLD_PX;
      applySize(next);
      if (following) scrollToBottom();
      clearTimeout(saveTimer);
      saveTimer = setTimeout(() => {
        saveTimer = null;
        persistConfigToFileAndStorage();
      }, ZOOM_SAVE_MS);
    },
    { passive: false },
  );
}

// Where the stream area stands and whether it is shown, and the window's
// orientation. The player follows the stream area through `onMediaVisibility`.
import { choiceOf, switchOn } from '../settings/choices.js';

const byId = (id) => document.getElementById(id);
const mediaListeners = new Set();

// The stream player registers here to start and stop with the area.
export function onMediaVisibility(listener) {
  mediaListeners.add(listener);
  return () => mediaListeners.delete(listener);
}

export function applyMediaVisibility(shown) {
  byId('mediaArea')?.classList.toggle('hidden', !shown);
  byId('mainLayout')?.classList.toggle('media-hidden', !shown);
  for (const listener of mediaListeners) listener(shown);
}

export function applyMediaPosition(position) {
  const top = position === 'top';
  byId('mainLayout')?.classList.toggle('media-top', top);
  document.querySelector('.sidebar-users')?.classList.toggle('media-top', top);
}

export function applyOrientation(orientation) {
  const mobile = document.documentElement.getAttribute('data-platform') === 'android';
  const portrait = orientation === 'portrait' && !mobile;
  document.documentElement.setAttribute('data-orient', portrait ? 'portrait' : 'landscape');
}

export function applyLayoutSettings(settings) {
  applyMediaVisibility(switchOn(settings, 'showMediaArea'));
  applyMediaPosition(choiceOf(settings, 'mediaPosition'));
  applyOrientation(choiceOf(settings, 'orientation'));
}

// Where the stream area stands and whether it is shown, the window's
// orientation and the two quick switches that mirror them. The player follows
// the stream area through `onMediaVisibility`.
import { currentSettings } from '../../model/settings.js';
import { choiceOf, switchOn } from '../../model/choices.js';
import { scrollToBottom } from '../chat/index.js';

const byId = (id) => document.getElementById(id);
const mediaListeners = new Set();

// The stream player registers here to start and stop with the area.
export function onMediaVisibility(listener) {
  mediaListeners.add(listener);
  return () => mediaListeners.delete(listener);
}

export function isPortrait() {
  return document.documentElement.getAttribute('data-orient') === 'portrait';
}

// The switches show what the page shows, not what a draft says.
export function updateQuickMediaButtons() {
  const area = byId('mediaArea');
  const media = byId('btnQuickMedia');
  const position = byId('btnQuickMediaPos');
  if (!area || !media || !position) return;
  const hidden = area.classList.contains('hidden');
  const top = byId('mainLayout')?.classList.contains('media-top') ?? false;
  media.classList.toggle('is-off', hidden);
  media.setAttribute('aria-pressed', String(!hidden));
  media.title = hidden ? 'Stream-Bereich einblenden' : 'Stream-Bereich ausblenden';
  position.disabled = hidden;
  position.classList.toggle('is-on', top);
  position.setAttribute('aria-pressed', String(top));
  const anchor = isPortrait() ? 'den Chat' : 'die Nickliste';
  position.title = top ? `Stream unter ${anchor} setzen` : `Stream über ${anchor} setzen`;
}

export function applyMediaVisibility(shown) {
  byId('mediaArea')?.classList.toggle('hidden', !shown);
  byId('mainLayout')?.classList.toggle('media-hidden', !shown);
  for (const listener of mediaListeners) listener(shown);
  updateQuickMediaButtons();
}

export function applyMediaPosition(position) {
  const top = position === 'top';
  byId('mainLayout')?.classList.toggle('media-top', top);
  document.querySelector('.sidebar-users')?.classList.toggle('media-top', top);
  placeStreamArea();
  updateQuickMediaButtons();
}

// The stream area stands in the document where it is seen, so the focus goes
// through the window in the order the eye does. In landscape it leads or ends
// the user list's column; in portrait, on top, it leads the whole window with
// its drag bar and button bar. Moved within one task, the video keeps playing.
function placeStreamArea() {
  const area = byId('mediaArea');
  const layout = byId('mainLayout');
  const column = document.querySelector('.sidebar-users');
  const bar = byId('portraitActions');
  const resizer = byId('streamResizer');
  const toggle = byId('btnUsersToggle');
  if (!area || !layout || !column || !bar || !resizer || !toggle) return;
  const top = layout.classList.contains('media-top');
  if (isPortrait() && top) {
    layout.prepend(area, resizer, bar);
    return;
  }
  if (toggle.nextElementSibling !== bar) toggle.after(bar, resizer);
  if (top) column.prepend(area);
  else column.append(area);
}

// In portrait the greeting-box button and the quick switches sit in the bar
// between stream and chat; in landscape in the header, before "Optionen".
function placeButtonGroups(portrait) {
  const groups = [document.querySelector('.header-radio-actions'), byId('quickMedia')].filter(Boolean);
  const bar = byId('portraitActions');
  const options = byId('btnSettings');
  if (portrait && bar) bar.append(...groups);
  else if (!portrait && options) for (const group of groups) options.before(group);
}

export function applyOrientation(orientation) {
  const root = document.documentElement;
  const mobile = root.getAttribute('data-platform') === 'android';
  const portrait = orientation === 'portrait' && !mobile;
  const changed = isPortrait() !== portrait;
  root.setAttribute('data-orient', portrait ? 'portrait' : 'landscape');
  placeButtonGroups(portrait);
  placeStreamArea();
  if (changed && currentSettings().autoScroll !== false) scrollToBottom();
  updateQuickMediaButtons();
}

export function applyLayoutSettings(settings) {
  applyMediaVisibility(switchOn(settings, 'showMediaArea'));
  applyMediaPosition(choiceOf(settings, 'mediaPosition'));
  applyOrientation(choiceOf(settings, 'orientation'));
}

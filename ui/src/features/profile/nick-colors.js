// A user's own colour for a nick, painted wherever the nick is shown without
// drawing the chat anew.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { getNickColor } from '../../model/nick-color.js';
import { HEX_COLOR } from '../../ground/color/color.js';
import { decorateRow, rowContext } from '../chat/index.js';
import { renderUserList } from '../users/index.js';

export const SWATCH_COLORS = Object.freeze([
  '#ff6b6b',
  '#ffa94d',
  '#ffd43b',
  '#a9e34b',
  '#51cf66',
  '#38d9a9',
  '#22b8cf',
  '#4dabf7',
  '#748ffc',
  '#b197fc',
  '#f783ac',
  '#ced4da',
]);

// The map with the colour set (lower case) or, for anything that is not a
// colour, removed.
export function withNickColor(colors, nick, color) {
  const next = colors && typeof colors === 'object' && !Array.isArray(colors) ? { ...colors } : {};
  const key = String(nick).toLowerCase();
  if (typeof color === 'string' && HEX_COLOR.test(color)) next[key] = color.toLowerCase();
  else delete next[key];
  return next;
}

function repaint(nick) {
  const key = nick.toLowerCase();
  const color = getNickColor(nick);
  const view = document.getElementById('chatContainer');
  const context = rowContext();
  for (const row of view?.querySelectorAll('.chat-msg[data-nick]') ?? []) {
    if (row.dataset.nick.toLowerCase() !== key) continue;
    decorateRow(row, context);
    for (const inline of row.querySelectorAll('.msg-nick-inline')) inline.style.color = color;
  }
  for (const mark of view?.querySelectorAll('.msg-mention[data-nick]') ?? []) {
    if (mark.dataset.nick.toLowerCase() === key) mark.style.color = color;
  }
  renderUserList();
}

export function setNickColor(nick, color, save) {
  const settings = currentSettings();
  changeSettings({ nickColors: withNickColor(settings.nickColors, nick, color) });
  if (save) persistConfigToFileAndStorage();
  repaint(nick);
}

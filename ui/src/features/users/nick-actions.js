// What the user does with another nick from the input line or a menu: ignoring
// and addressing it.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { state, isOwnNick } from '../../model/state.js';
import { addMessage } from '../../model/message-store.js';
import { inputField, focusInputAtEnd } from '../input/index.js';

// Loading puts a list in place; an imported record without one ignores nobody.
function ignoreList() {
  const list = currentSettings().ignoredNicks;
  return Array.isArray(list) ? list : [];
}

export function isIgnored(nick) {
  return ignoreList().includes(String(nick).toLowerCase());
}

// The chat view hears of the changed list and redraws the tab, so that the nick's
// stored lines disappear or come back.
export function setIgnored(nick, ignored) {
  const key = String(nick).toLowerCase();
  const list = ignoreList();
  const at = list.indexOf(key);
  if (ignored === at >= 0) return false;
  changeSettings({ ignoredNicks: ignored ? [...list, key] : list.filter((_, i) => i !== at) });
  persistConfigToFileAndStorage();
  return true;
}

export function toggleIgnore(nick) {
  if (!nick || isOwnNick(nick)) return;
  const ignored = !isIgnored(nick);
  setIgnored(nick, ignored);
  addMessage(state.currentChannel, {
    type: 'system',
    text: ignored ? `🔇 ${nick} wird ignoriert.` : `🔊 ${nick} wird nicht mehr ignoriert.`,
  });
}

export function addressNick(nick) {
  const field = inputField();
  if (!field) return;
  const value = field.value;
  const gap = value && !/\s$/u.test(value) ? ' ' : '';
  field.value = `${value}${gap}@${nick} `;
  focusInputAtEnd();
}

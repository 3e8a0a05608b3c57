// The ignore list: nicks in lower case whose lines the chat leaves out. The chat
// view hears of a changed list (a settings change) and redraws the tab, so that
// the nick's stored lines disappear or come back.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from './settings.js';
import { state, isOwnNick } from './state.js';
import { addMessage, isIgnoredNick } from './message-store.js';

// Loading puts a list in place; an imported record without one ignores nobody.
function ignoreList() {
  const list = currentSettings().ignoredNicks;
  return Array.isArray(list) ? list : [];
}

// Returns false when the nick already was (or was not) ignored.
export function setIgnored(nick, ignored) {
  const key = String(nick).toLowerCase();
  const list = ignoreList();
  const at = list.indexOf(key);
  if (ignored === at >= 0) return false;
  changeSettings({ ignoredNicks: ignored ? [...list, key] : list.filter((_, i) => i !== at) });
  persistConfigToFileAndStorage();
  return true;
}

// From a menu or the profile card: the change, said in the current tab.
export function toggleIgnore(nick) {
  if (!nick || isOwnNick(nick)) return;
  const ignored = !isIgnoredNick(nick);
  setIgnored(nick, ignored);
  addMessage(state.currentChannel, {
    type: 'system',
    text: ignored ? `🔇 ${nick} wird ignoriert.` : `🔊 ${nick} wird nicht mehr ignoriert.`,
  });
}

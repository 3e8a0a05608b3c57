// Changing the own nick and the away flag.
import { state, sameNick, setOwnNick, setAway } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { sanitizeIrcNick } from '../../model/nick.js';
import { sendIrcRaw } from '../../ground/commands.js';
import { addMessage } from '../../model/message-store.js';
import { showNick } from '../header/index.js';

export const RECENT_NICKS = 6;
export const NICK_MAX = 30;

// The nick rule, and a nick never starts with a digit or "-".
export function nickForChange(text) {
  const safe = sanitizeIrcNick(text);
  return [...(/^[0-9-]/u.test(safe) ? `_${safe}` : safe)].slice(0, NICK_MAX).join('');
}

// The nick first, without another spelling of it, at most six.
export function withRecentNick(list, nick) {
  const rest = (Array.isArray(list) ? list : []).filter((n) => typeof n === 'string' && !sameNick(n, nick));
  return [nick, ...rest].slice(0, RECENT_NICKS);
}

// The menu's quick entries: the usual nick, then the recent ones, never the
// current nick and never twice.
export function quickNicks(settings, current) {
  const entries = [];
  const seen = [current];
  const add = (icon, label, nick) => {
    if (typeof nick !== 'string' || !nick || seen.some((s) => s && s.toLowerCase() === nick.toLowerCase())) return;
    seen.push(nick);
    entries.push({ icon, label, nick });
  };
  if (settings.normalNick) add('🎧', `Normal: ${settings.normalNick}`, settings.normalNick);
  for (const nick of Array.isArray(settings.recentNicks) ? settings.recentNicks : []) add('🕘', nick, nick);
  return entries.slice(0, RECENT_NICKS);
}

function serverLine(text) {
  addMessage(SERVER_TAB, { type: 'system', text });
}

export function changeNick(text, saveAsDefault = false) {
  const nick = nickForChange(text);
  if (nick === state.currentNick) return;
  changeSettings({ recentNicks: withRecentNick(currentSettings().recentNicks, nick) });
  if (saveAsDefault || !state.connected) {
    changeSettings({ directNick: nick, normalNick: nick });
    const field = document.getElementById('directNick');
    if (field) field.value = nick;
  }
  persistConfigToFileAndStorage();
  if (state.connected) {
    serverLine(`✏ Nickwechsel zu '${nick}' angefordert...`);
    sendIrcRaw(`NICK ${nick}`).catch(() => {});
  } else {
    setOwnNick(nick);
    showNick();
  }
}

export function toggleAway() {
  if (!state.connected) return;
  setAway(!state.isAway);
  sendIrcRaw(state.isAway ? 'AWAY :Bin gleich zurück' : 'AWAY').catch(() => {});
  serverLine(state.isAway ? '😴 Du bist jetzt als abwesend markiert.' : '✅ Du bist wieder anwesend.');
}

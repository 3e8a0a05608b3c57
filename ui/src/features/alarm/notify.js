// Background notifications: private messages and mentions reach a listener who
// is not looking at the window as a chime and, when switched on, a desktop
// notice with a flashing taskbar button, at most one every five seconds.
import { flashWindow, showToast } from '../../ground/commands.js';
import { currentSettings } from '../../model/settings.js';
import { switchOn } from '../../model/choices.js';
import { isChannelName, isOwnNick, isPrivateTab } from '../../model/state.js';
import { isMentionOf } from '../../model/message-store.js';
import { stripIrcCodes } from '../../ground/text/irc-format.js';
import { playNotifySound } from './audio.js';

export const NOTIFY_GAP_MS = 5000;
const MAX_BODY_CHARS = 200;

// When the last desktop notice was shown, for the gap between two.
const notices = {
  lastNotice: null,
};

// Cut by characters, never inside a surrogate pair.
function cut(text, max) {
  const chars = Array.from(String(text ?? ''));
  return chars.length > max ? chars.slice(0, max).join('') : chars.join('');
}

export function notifyEvent(title, body) {
  if (document.hasFocus()) return;
  const now = Date.now();
  if (notices.lastNotice !== null && now - notices.lastNotice < NOTIFY_GAP_MS) return;
  notices.lastNotice = now;
  const settings = currentSettings();
  if (switchOn(settings, 'notifySound')) playNotifySound();
  if (switchOn(settings, 'notifyDesktop')) {
    flashWindow().catch(() => {});
    showToast(title, cut(body, MAX_BODY_CHARS)).catch((error) =>
      console.warn('Desktop-Meldung fehlgeschlagen:', error),
    );
  }
}

// Called for every stored line.
export function notifyForMessage(channel, msg) {
  if (document.hasFocus() || !msg.nick || isOwnNick(msg.nick)) return;
  if (msg.type && msg.type !== 'normal' && msg.type !== 'action') return;
  const body = stripIrcCodes(msg.text);
  if (isPrivateTab(channel)) notifyEvent(`Nachricht von ${msg.nick}`, body);
  else if (isChannelName(channel) && isMentionOf(msg)) notifyEvent(`${msg.nick} in ${channel}`, body);
}

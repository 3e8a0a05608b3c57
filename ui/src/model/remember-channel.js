// The last channel the user showed, kept in the settings, and the channel whose
// JOIN the page waits for after a connect so that it can show it again.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from './settings.js';
import { isValidChannelName } from './channel-model.js';

export const PENDING_CHANNEL_MS = 15000;

let pending = '';
let pendingTimer = null;
let timers = { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (id) => clearTimeout(id) };

// Tests pass a fake clock.
export function setRememberTimers(replacement) {
  timers = replacement;
}

function dropPending() {
  if (pendingTimer !== null) timers.clearTimeout(pendingTimer);
  pendingTimer = null;
  pending = '';
}

// A user's switch: the pending channel no longer decides what is shown, and a
// channel shown by the user is kept for the next start.
export function rememberChannel(name) {
  dropPending();
  if (typeof name !== 'string' || !name.startsWith('#')) return;
  const settings = currentSettings();
  if (settings.lastChannel === name) return;
  changeSettings({ lastChannel: name });
  persistConfigToFileAndStorage();
}

// Called at each connect: the channel to join again, or "". A JOIN that never
// comes (a channel with a key, say) stops blocking after 15 seconds.
export function restoreChannelName() {
  dropPending();
  const settings = currentSettings();
  if (settings.restoreLastChannel === false || !isValidChannelName(settings.lastChannel)) return '';
  pending = settings.lastChannel.toLowerCase();
  pendingTimer = timers.setTimeout(function pendingChannelExpired() {
    pendingTimer = null;
    pending = '';
  }, PENDING_CHANNEL_MS);
  return settings.lastChannel;
}

// The core reported a JOIN: true when it is the pending channel (which is then
// no longer pending) and the page should show it.
export function takePendingJoin(channel) {
  if (!pending || typeof channel !== 'string' || channel.toLowerCase() !== pending) return false;
  dropPending();
  return true;
}

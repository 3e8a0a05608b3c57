// Who joined a tab in the last ten minutes; the user list labels those nicks.
import { JOIN_SHOW_MS } from './message-kinds.js';

export function recordJoin(tab, nick, time) {
  if (!tab.joins) tab.joins = new Map();
  tab.joins.set(nick.toLowerCase(), time);
}

export function forgetJoin(tab, nick) {
  tab.joins?.delete(nick.toLowerCase());
}

export function renameJoin(tab, from, to) {
  const time = tab.joins?.get(from.toLowerCase());
  if (time === undefined) return;
  tab.joins.delete(from.toLowerCase());
  tab.joins.set(to.toLowerCase(), time);
}

export function isRecentJoin(time, now) {
  return Number.isFinite(time) && now - time < JOIN_SHOW_MS;
}

// Removes joins that are ten minutes old or older from every tab.
export function sweepJoins(channels, now) {
  for (const tab of channels.values()) {
    if (!tab.joins) continue;
    for (const [nick, time] of tab.joins) if (!isRecentJoin(time, now)) tab.joins.delete(nick);
  }
}

export function joinAgeText(joinTime, now = Date.now()) {
  const minutes = Math.floor((now - joinTime) / 60000);
  if (minutes < 1) return 'JOIN gerade eben';
  return minutes === 1 ? 'JOIN vor 1 Minute' : `JOIN vor ${minutes} Minuten`;
}

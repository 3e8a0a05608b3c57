// addMessage: the one way a line enters the chat. It routes the line to a tab,
// drops duplicates and ignored senders, folds leave notices, keeps the counters
// and the bounded buffer, and announces each stored line: the chat view, the tab
// bar, notifications and the nick alarm subscribe to those changes.
import { currentSettings } from './settings.js';
import { state, openTab, isOwnNick } from './state.js';
import { notify } from './changes.js';
import { SERVER_TAB, MAX_MESSAGES_PER_CHANNEL } from './constants.js';
import {
  ACTIVITY_MERGE_MS,
  isChatLine,
  messageKey,
  joinedNick,
  leftNick,
  nickChange,
  activityText,
} from './message-kinds.js';
import { recordJoin, forgetJoin, renameJoin } from './recent-joins.js';

// Tab name + "\n" + lower-case nick → time of that nick's last chat line there.
export const lastSpoke = new Map();

let now = () => Date.now();

// The clock lines without a time of their own are stamped with (tests pass theirs).
export function setStoreClock(clock) {
  now = clock;
}

export function isIgnoredNick(nick) {
  if (!nick) return false;
  const list = currentSettings().ignoredNicks;
  return Array.isArray(list) && list.length > 0 && list.includes(String(nick).toLowerCase());
}

export function isIgnoredMessage(msg) {
  return Boolean(msg.nick) && msg.type !== 'system' && isIgnoredNick(msg.nick) && !isOwnNick(msg.nick);
}

export function isMentionOf(msg) {
  const own = state.currentNick;
  if (!own || !msg.nick || !msg.text || currentSettings().highlightNick === false) return false;
  if (msg.type === 'system' || isOwnNick(msg.nick)) return false;
  return String(msg.text).toLowerCase().includes(own.toLowerCase());
}

function routeTarget(target) {
  const name = typeof target === 'string' ? target : '';
  if (!name || isOwnNick(name)) return SERVER_TAB;
  if (name.includes('\x01') || /version/i.test(name)) return SERVER_TAB;
  return name;
}

// Keys are computed once per line and kept on the record (under a symbol, so
// they never show up in the record's own fields) for when the line is dropped.
const KEY = Symbol('messageKey');
function keyOf(msg) {
  return (msg[KEY] ??= messageKey(msg));
}

function keySet(tab) {
  if (!tab.messageKeys) {
    tab.messageKeys = new Set();
    for (const m of tab.messages) if (m.nick) tab.messageKeys.add(keyOf(m));
  }
  return tab.messageKeys;
}

function trackJoins(tab, msg, joined, left, now) {
  if (joined) recordJoin(tab, joined, Number.isFinite(msg.ts) ? msg.ts : now);
  if (left) forgetJoin(tab, left);
  const change = nickChange(msg);
  if (change) renameJoin(tab, change.from, change.to);
}

// Folds a leave into the tab's last activity line; true when it was absorbed.
function foldLeave(tab, msg, nick) {
  const last = tab.messages[tab.messages.length - 1];
  if (last?.activity && !last.nickAlarm && msg.ts - last.ts < ACTIVITY_MERGE_MS) {
    last.activity.push({ nick, join: false });
    last.text = activityText(last.activity);
    notify('activity-updated', last);
    return true;
  }
  msg.activity = [{ nick, join: false }];
  return false;
}

function store(tab, msg) {
  tab.messages.push(msg);
  if (isChatLine(msg)) keySet(tab).add(keyOf(msg));
  // One line in, one out: shift() drops the oldest without copying the rest. A
  // line whose key was never computed was never in the key set.
  while (tab.messages.length > MAX_MESSAGES_PER_CHANNEL) {
    const key = tab.messages.shift()[KEY];
    if (key !== undefined) tab.messageKeys?.delete(key);
  }
}

function count(tab, msg) {
  if (msg.nickAlarm) {
    tab.alerts += 1;
    return;
  }
  if (tab.unread === 0) tab.firstUnread = msg;
  tab.unread += 1;
  if (isMentionOf(msg)) tab.mentions += 1;
}

// Returns true when the line was stored (a folded leave counts as absorbed: false).
export function addMessage(target, msg) {
  const name = routeTarget(target);
  const tab = state.channels.get(name) ?? openTab(name);
  const chat = isChatLine(msg);
  if (chat && (msg.msgid || msg.serverTime) && keySet(tab).has(keyOf(msg))) return false;
  if (isIgnoredMessage(msg)) return false;

  const time = now();
  const joined = joinedNick(msg);
  const left = joined ? null : leftNick(msg);
  // A line the server or the bouncer plays back from before is shown, but never
  // counted, announced or taken for an alarm.
  const replayed = msg.playback === true;
  if (joined && !msg.alarmChecked && !replayed) {
    msg.alarmChecked = true;
    notify('join-seen', name, msg, joined);
  }
  trackJoins(tab, msg, joined, left, time);
  if (!Number.isFinite(msg.ts)) msg.ts = time;
  if (chat) lastSpoke.set(`${name}\n${msg.nick.toLowerCase()}`, msg.ts);

  if (joined && !msg.nickAlarm) msg.joinNick = joined;
  if (left && !msg.nickAlarm && foldLeave(tab, msg, left)) return false;

  store(tab, msg);
  if (name === state.currentChannel) {
    notify('message-shown', name, msg, isOwnNick(msg.nick));
  } else if (name !== SERVER_TAB && !replayed && (!(joined || left) || msg.nickAlarm)) {
    count(tab, msg);
    notify('counters', name);
  }
  if (!replayed) notify('message-added', name, msg);
  return true;
}

// Lines kept from before (`restored` records, oldest first) go before the tab's
// own lines: read, never announced, and each at most once. Only lines older than
// `before` are taken, so what this start already showed is not shown twice.
// Returns how many were added.
export function addEarlierLines(target, records, before) {
  const tab = state.channels.get(target);
  if (!tab || !Array.isArray(records)) return 0;
  const keys = keySet(tab);
  const room = MAX_MESSAGES_PER_CHANNEL - tab.messages.length;
  const earlier = records
    .filter((msg) => msg.ts < before && !isIgnoredMessage(msg) && !(isChatLine(msg) && keys.has(keyOf(msg))))
    .slice(-Math.max(0, room));
  if (earlier.length === 0) return 0;
  for (const msg of earlier) if (isChatLine(msg)) keys.add(keyOf(msg));
  tab.messages.unshift(...earlier);
  notify('tab-restored', target);
  return earlier.length;
}

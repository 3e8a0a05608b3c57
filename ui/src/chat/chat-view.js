// The chat view: appends rows with day and "Neue Nachrichten" separators and
// grouping, paces new lines through the render queue, renders a whole tab, and
// follows new lines or offers the "Neue Nachrichten ↓" button.
import { currentSettings, displaySettings } from '../settings.js';
import { state } from '../state/state.js';
import { MAX_MESSAGES_PER_CHANNEL } from '../state/constants.js';
import { buildMessageElement, decorateRow } from './message-element.js';
import { createRenderQueue } from './render-queue.js';
import { dayKey, dayLabel, formatTimestamp } from './day-time.js';
import { isIgnoredMessage } from './message-store.js';
import { SAME_SENDER_MS } from './message-kinds.js';

export const FOLLOW_THRESHOLD_PX = 120;
const ALARM_PULSE_MS = 6000;

let view = null;
let newMessagesButton = null;
let onSearchRerun = () => {};
const rowByMessage = new WeakMap();

const rows = { count: 0, previous: null, previousDay: null, unreadMarker: null, pendingMarker: null };

const queue = createRenderQueue({
  now: () => performance.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (id) => clearTimeout(id),
  show: showQueued,
});

export function attachChatView({ container, button, searchRerun }) {
  view = container;
  newMessagesButton = button;
  if (searchRerun) onSearchRerun = searchRerun;
  view.addEventListener('scroll', function hideButtonAtBottom() {
    if (distanceFromBottom() <= 4) hideNewMessagesButton();
  }, { passive: true });
  newMessagesButton?.addEventListener('click', function jumpToNewMessages() {
    view.scrollTo({ top: view.scrollHeight, behavior: 'smooth' });
    hideNewMessagesButton();
  });
}

function distanceFromBottom() {
  return view.scrollHeight - view.scrollTop - view.clientHeight;
}

function showNewMessagesButton() {
  if (newMessagesButton) newMessagesButton.hidden = false;
}

function hideNewMessagesButton() {
  if (newMessagesButton) newMessagesButton.hidden = true;
}

export function scrollToBottom() {
  if (view) view.scrollTop = view.scrollHeight;
}

// The tab switch hands over the first line that arrived in the background.
export function setPendingUnreadMarker(msg) {
  rows.pendingMarker = msg ?? null;
}

function separator(kind, label) {
  const sep = document.createElement('div');
  sep.className = `chat-sep ${kind}`;
  sep.setAttribute('role', 'separator');
  const text = document.createElement('span');
  text.textContent = label;
  sep.append(text);
  return sep;
}

function rowKind(msg) {
  return !msg.type || msg.type === 'normal' ? 'normal' : msg.type;
}

function markNickAlarm(row, msg) {
  const settings = displaySettings();
  if (settings.alarmHighlight === false) return;
  row.classList.add('nick-alarm');
  const age = Date.now() - msg.ts;
  if (age < ALARM_PULSE_MS && settings.animations !== false) {
    row.classList.add('nick-alarm-pulse');
    setTimeout(() => row.classList.remove('nick-alarm-pulse'), ALARM_PULSE_MS - age);
  }
}

// Appends one message's row (and the separators before it) to `target`.
export function appendRow(msg, animate, target = view) {
  const time = Number.isFinite(msg.ts) ? msg.ts : Date.now();
  const day = dayKey(time);
  let separated = false;
  if (rows.previous && rows.previousDay !== null && day !== rows.previousDay) {
    target.append(separator('day-sep', dayLabel(time)));
    separated = true;
  }
  if (rows.unreadMarker && rows.unreadMarker === msg) {
    if (rows.previous) {
      target.append(separator('unread-sep', 'Neue Nachrichten'));
      separated = true;
    }
    rows.unreadMarker = null;
  }
  const row = buildMessageElement(msg);
  if (msg.nickAlarm) markNickAlarm(row, msg);
  if (animate) row.classList.add('msg-in');
  if (rows.count % 2 === 1) row.classList.add('alt');
  rows.count += 1;

  const nick = String(msg.nick ?? '').toLowerCase();
  const kind = rowKind(msg);
  const timeLabel = formatTimestamp(msg, displaySettings().timestampFormat);
  const prev = rows.previous;
  if (prev && !separated) {
    if (kind === 'normal' && prev.kind === 'normal' && nick && nick === prev.nick && msg.ts - prev.ts < SAME_SENDER_MS) {
      row.classList.add('same-sender');
    }
    if (timeLabel && timeLabel === prev.timeLabel) row.classList.add('time-repeat');
  }
  rows.previous = { nick, kind, ts: msg.ts, timeLabel };
  rows.previousDay = day;
  if (msg.activity) {
    row.classList.add('activity-msg');
    rowByMessage.set(msg, row);
  }
  target.append(row);
  return row;
}

// A folded leave changed an activity line: its row shows the new plain text.
export function updateActivityRow(msg) {
  const row = rowByMessage.get(msg);
  const text = row?.querySelector('.msg-text');
  if (text) text.textContent = msg.text;
}

function trimView() {
  while (view.childElementCount > MAX_MESSAGES_PER_CHANNEL) view.firstElementChild.remove();
}

function showQueued(entries, bulk) {
  if (!view) return;
  const shown = entries.filter((entry) => entry.tab === state.currentChannel);
  if (shown.length) {
    const follow = distanceFromBottom() <= FOLLOW_THRESHOLD_PX || shown.some((entry) => entry.force);
    const animate = !bulk && displaySettings().animations !== false;
    const fragment = document.createDocumentFragment();
    for (const entry of shown) appendRow(entry.msg, animate, fragment);
    view.append(fragment);
    trimView();
    onSearchRerun(false);
    if (follow && currentSettings().autoScroll !== false) {
      if (bulk) scrollToBottom();
      else view.scrollTo({ top: view.scrollHeight, behavior: 'smooth' });
    } else {
      showNewMessagesButton();
    }
  }
}

export function queueRow(tab, msg, force) {
  queue.push({ tab, msg, force });
}

export function resetRenderQueue() {
  queue.reset();
  hideNewMessagesButton();
}

export function renderCurrentChannelMessages() {
  if (!view) return;
  resetRenderQueue();
  rows.count = 0;
  rows.previous = null;
  rows.previousDay = null;
  rows.unreadMarker = rows.pendingMarker;
  rows.pendingMarker = null;
  view.textContent = '';
  const tab = state.channels.get(state.currentChannel);
  if (tab) {
    const fragment = document.createDocumentFragment();
    for (const msg of tab.messages.slice(-MAX_MESSAGES_PER_CHANNEL)) {
      if (!isIgnoredMessage(msg)) appendRow(msg, false, fragment);
    }
    view.append(fragment);
  }
  rows.unreadMarker = null;
  if (currentSettings().autoScroll !== false) scrollToBottom();
  onSearchRerun(false);
}

export function refreshRowDecor() {
  if (!view) return;
  for (const row of view.querySelectorAll('.chat-msg[data-nick]')) decorateRow(row);
}

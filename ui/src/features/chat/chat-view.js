// The chat view: appends rows with day and "Neue Nachrichten" separators and
// grouping, paces new lines through the render queue, renders a whole tab, and
// follows new lines or offers the "Neue Nachrichten ↓" button.
import { currentSettings, displaySettings } from '../../model/settings.js';
import { state } from '../../model/state.js';
import { MAX_MESSAGES_PER_CHANNEL } from '../../model/constants.js';
import { messageRowHtml, parseRows, decorateRow } from './message-element.js';
import { rowContext } from './row-context.js';
import { escapeHtml } from '../../ground/text/escape.js';
import { createRenderQueue } from './render-queue.js';
import { dayKey, dayLabel, formatTimestamp } from '../../ground/text/day-time.js';
import { isIgnoredMessage } from '../../model/message-store.js';
import { SAME_SENDER_MS, messageKey } from '../../model/message-kinds.js';

export const FOLLOW_THRESHOLD_PX = 120;
// Rows drawn of a flood's backlog: more than the tallest screen shows.
const FLOOD_ROWS = 200;
const FLOOD_QUIET_MS = 400;
const ALARM_PULSE_MS = 6000;

// The attached chat view, its "new messages" button, the search to run again
// after a redraw, and the timer that redraws the tab after a flood.
const chat = {
  view: null,
  newMessagesButton: null,
  onSearchRerun: () => {},
  floodTimer: null,
};
const rowByMessage = new WeakMap();
const messageByRow = new WeakMap();

// Rows of lines with a sender give their message, for replies and copying.
export function messageOfRow(row) {
  const msg = messageByRow.get(row);
  return msg?.nick ? msg : null;
}

// Scrolling past the tab's oldest row pages through the kept lines. The view
// keeps at most the cap of rows: an older page pushes the newest rows out at the
// bottom ("detached": newer lines exist below the view), and they come back page
// by page when scrolled down to. A redraw of the tab returns to the live lines.
const EDGE_PX = 80;
// How long after a wheel turn, a key or a drag a scroll counts as the listener's.
const LISTENER_SCROLL_MS = 1500;
const back = {
  scrolledAt: -Infinity,
  source: null,
  loading: false,
  noOlder: false,
  detached: false,
  // Bumped by every redraw of the tab, so a page that arrives after it is dropped.
  generation: 0,
};

// `source.older(tab, msg)` and `source.newer(tab, msg)` answer a page of kept
// lines (oldest first) before or after a shown line; `source.page` is its size.
export function offerScrollBack(source) {
  back.source = source;
}

const rows = {
  count: 0,
  previous: null,
  previousDay: null,
  previousRestored: false,
  unreadMarker: null,
  pendingMarker: null,
};

const queue = createRenderQueue({
  now: () => performance.now(),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (id) => clearTimeout(id),
  show: showQueued,
});

export function attachChatView({ container, button, searchRerun }) {
  chat.view = container;
  chat.newMessagesButton = button;
  if (searchRerun) chat.onSearchRerun = searchRerun;
  // Only the listener's own scrolling pages: a redraw that jumps to the top of
  // the view (a flood replacing the rows, say) must not fetch anything.
  const listenerScrolled = () => {
    back.scrolledAt = performance.now();
  };
  for (const type of ['wheel', 'keydown', 'pointerdown', 'touchmove']) {
    chat.view.addEventListener(type, listenerScrolled, { passive: true });
  }
  chat.view.addEventListener(
    'scroll',
    function pageAtTheEdges() {
      if (distanceFromBottom() <= 4 && !back.detached) hideNewMessagesButton();
      if (performance.now() - back.scrolledAt > LISTENER_SCROLL_MS || chat.floodTimer !== null) return;
      if (chat.view.scrollTop <= EDGE_PX) pageOlder();
      else if (back.detached && distanceFromBottom() <= EDGE_PX) pageNewer();
    },
    { passive: true },
  );
  // A linked picture that cannot be shown leaves no empty frame behind.
  chat.view.addEventListener(
    'error',
    function dropBrokenInlineImage(event) {
      if (event.target?.parentElement?.classList.contains('chat-inline-img')) event.target.parentElement.remove();
    },
    true,
  );
  chat.newMessagesButton?.addEventListener('click', function jumpToNewMessages() {
    if (back.detached) {
      renderCurrentChannelMessages();
      scrollToBottom();
      return;
    }
    chat.view.scrollTo({ top: chat.view.scrollHeight, behavior: 'smooth' });
    hideNewMessagesButton();
  });
}

function distanceFromBottom() {
  return chat.view.scrollHeight - chat.view.scrollTop - chat.view.clientHeight;
}

function showNewMessagesButton() {
  if (chat.newMessagesButton) chat.newMessagesButton.hidden = false;
}

function hideNewMessagesButton() {
  if (chat.newMessagesButton) chat.newMessagesButton.hidden = true;
}

export function scrollToBottom() {
  if (chat.view) chat.view.scrollTop = chat.view.scrollHeight;
}

// The tab switch hands over the first line that arrived in the background.
export function setPendingUnreadMarker(msg) {
  rows.pendingMarker = msg ?? null;
}

function separatorHtml(kind, label) {
  return `<div class="chat-sep ${kind}" role="separator"><span>${escapeHtml(label)}</span></div>`;
}

function rowKind(msg) {
  return !msg.type || msg.type === 'normal' ? 'normal' : msg.type;
}

function alarmClasses(msg) {
  const settings = displaySettings();
  if (settings.alarmHighlight === false) return [];
  const pulse = Date.now() - msg.ts < ALARM_PULSE_MS && settings.animations !== false;
  return pulse ? ['nick-alarm', 'nick-alarm-pulse'] : ['nick-alarm'];
}

// When a row's message was sent; a message without a time counts as now.
const rowTime = (msg) => (Number.isFinite(msg.ts) ? msg.ts : Date.now());

// What the next row compares itself with: the sender, the kind, the time and
// the time as shown.
function rowState(msg) {
  return {
    nick: String(msg.nick ?? '').toLowerCase(),
    kind: rowKind(msg),
    ts: msg.ts,
    timeLabel: formatTimestamp(msg, displaySettings().timestampFormat),
  };
}

// The HTML of one message's row and the separators before it; advances the
// row state (previous row, day, alternation) as if the row were appended.
function rowHtml(msg, animate, context) {
  const time = rowTime(msg);
  const day = dayKey(time);
  let html = '';
  // Kept lines from other days begin with their day, even as the tab's first row.
  if ((rows.previous && rows.previousDay !== null && day !== rows.previousDay) || (!rows.previous && msg.restored)) {
    html += separatorHtml('day-sep', dayLabel(time));
  }
  if (rows.unreadMarker && rows.unreadMarker === msg) {
    if (rows.previous) html += separatorHtml('unread-sep', 'Neue Nachrichten');
    rows.unreadMarker = null;
  }
  // Lines from the history come first; the divider stands before the first new one.
  if (rows.previousRestored && !msg.restored) html += separatorHtml('history-sep', 'Frühere Nachrichten');
  rows.previousRestored = msg.restored === true;
  const classes = msg.nickAlarm ? alarmClasses(msg) : [];
  if (msg.restored) classes.push('restored-msg');
  if (animate) classes.push('msg-in');
  if (rows.count % 2 === 1) classes.push('alt');
  rows.count += 1;

  const current = rowState(msg);
  const { nick, kind, timeLabel } = current;
  const prev = rows.previous;
  if (prev && !html) {
    if (
      kind === 'normal' &&
      prev.kind === 'normal' &&
      nick &&
      nick === prev.nick &&
      msg.ts - prev.ts < SAME_SENDER_MS
    ) {
      classes.push('same-sender');
    }
    if (timeLabel && timeLabel === prev.timeLabel) classes.push('time-repeat');
  }
  rows.previous = current;
  rows.previousDay = day;
  if (msg.activity) classes.push('activity-msg');
  return html + messageRowHtml(msg, context, classes);
}

// Advances the row state past messages whose rows are never built (they would
// fall to the cap at once): alternation, grouping and the day carry on from the
// last of them as if they had been shown.
function skipRows(messages) {
  if (!messages.length) return;
  const last = messages[messages.length - 1];
  if (rows.unreadMarker && messages.includes(rows.unreadMarker)) rows.unreadMarker = null;
  rows.count += messages.length;
  rows.previous = rowState(last);
  rows.previousDay = dayKey(rowTime(last));
  rows.previousRestored = last.restored === true;
}

// Rows of several messages, parsed at once; activity lines keep their row so
// that later leaves can update it, and alarm pulses end after six seconds.
function buildRows(messages, animate) {
  const context = rowContext();
  let html = '';
  for (const msg of messages) html += rowHtml(msg, animate, context);
  const fragment = parseRows(html);
  const rowEls = [...fragment.children].filter((el) => el.classList.contains('chat-msg'));
  messages.forEach((msg, i) => {
    const row = rowEls[i];
    rowByMessage.set(msg, row);
    messageByRow.set(row, msg);
    if (row.classList.contains('nick-alarm-pulse')) {
      setTimeout(() => row.classList.remove('nick-alarm-pulse'), ALARM_PULSE_MS - (Date.now() - msg.ts));
    }
  });
  return fragment;
}

// A folded leave changed an activity line: its row shows the new plain text.
export function updateActivityRow(msg) {
  const row = rowByMessage.get(msg);
  const text = row?.querySelector('.msg-text');
  if (text) text.textContent = msg.text;
}

function trimView() {
  while (chat.view.childElementCount > MAX_MESSAGES_PER_CHANNEL) chat.view.firstElementChild.remove();
}

// Draws the whole tab once a flood has been quiet for a moment, unless new lines
// are still waiting to be shown (their drain comes first and asks again).
function completeAfterFlood() {
  clearTimeout(chat.floodTimer);
  chat.floodTimer = setTimeout(function drawWholeTabAfterFlood() {
    chat.floodTimer = null;
    if (queue.length > 0) return completeAfterFlood();
    const follow = distanceFromBottom() <= FOLLOW_THRESHOLD_PX;
    renderCurrentChannelMessages();
    if (!follow) showNewMessagesButton();
  }, FLOOD_QUIET_MS);
}

function showQueued(entries, bulk) {
  if (!chat.view) return;
  const shown = entries.filter((entry) => entry.tab === state.currentChannel);
  // Paged back beyond the cap: the new lines wait below, behind the button.
  if (shown.length && back.detached) {
    showNewMessagesButton();
    return;
  }
  if (shown.length) {
    const follow = distanceFromBottom() <= FOLLOW_THRESHOLD_PX || shown.some((entry) => entry.force);
    const animate = !bulk && displaySettings().animations !== false;
    // A backlog beyond the cap replaces every row. While such a flood goes on,
    // only the rows a screen can show are built, since the next backlog replaces
    // them again; once it has been quiet for a moment the whole tab is drawn.
    const flooded = shown.length > MAX_MESSAGES_PER_CHANNEL;
    const skipped = flooded ? shown.length - FLOOD_ROWS : 0;
    const messages = shown.map((entry) => entry.msg);
    skipRows(messages.slice(0, skipped));
    const fragment = buildRows(messages.slice(skipped), animate);
    if (flooded) {
      chat.view.replaceChildren(fragment);
      completeAfterFlood();
    } else {
      chat.view.append(fragment);
      trimView();
    }
    chat.onSearchRerun(false);
    if (follow && currentSettings().autoScroll !== false) {
      if (bulk) scrollToBottom();
      else chat.view.scrollTo({ top: chat.view.scrollHeight, behavior: 'smooth' });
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

function resetRows() {
  rows.count = 0;
  rows.previous = null;
  rows.previousDay = null;
  rows.previousRestored = false;
}

export function renderCurrentChannelMessages() {
  if (!chat.view) return;
  resetRenderQueue();
  back.generation += 1;
  back.loading = false;
  back.noOlder = false;
  back.detached = false;
  resetRows();
  rows.unreadMarker = rows.pendingMarker;
  rows.pendingMarker = null;
  chat.view.textContent = '';
  const tab = state.channels.get(state.currentChannel);
  if (tab) chat.view.append(buildRows(liveLines(tab), false));
  rows.unreadMarker = null;
  if (currentSettings().autoScroll !== false) scrollToBottom();
  chat.onSearchRerun(false);
}

function liveLines(tab) {
  return tab.messages.slice(-MAX_MESSAGES_PER_CHANNEL).filter((msg) => !isIgnoredMessage(msg));
}

function shownLines() {
  return [...chat.view.querySelectorAll('.chat-msg')].map((row) => messageByRow.get(row)).filter(Boolean);
}

// Draws `messages` in place of the rows in view, keeping the row of `anchor`
// where it was on screen, so the page that came in does not move the reading.
function drawWindow(messages, anchor) {
  const before = rowByMessage.get(anchor)?.getBoundingClientRect().top;
  resetRows();
  chat.view.replaceChildren(buildRows(messages, false));
  const after = rowByMessage.get(anchor)?.getBoundingClientRect().top;
  if (before !== undefined && after !== undefined) {
    chat.view.scrollTop += after - before;
    holdInPlace(rowByMessage.get(anchor), before);
  }
  chat.onSearchRerun(false);
}

// New rows take their real height only once they come near the screen
// (content-visibility), a frame or two after they were drawn, and the rows above
// the anchor then push it away. Until the heights settle the anchor is held
// where it stood, unless the listener scrolls meanwhile.
const HOLD_FRAMES = 30;
function holdInPlace(row, top) {
  const hold = { frames: 0, still: 0, released: false };
  const release = () => {
    hold.released = true;
  };
  const inputs = ['wheel', 'keydown', 'pointerdown', 'touchstart'];
  for (const type of inputs) chat.view.addEventListener(type, release, { once: true, passive: true });
  requestAnimationFrame(function keepAnchor() {
    const drift = row.isConnected && !hold.released ? row.getBoundingClientRect().top - top : 0;
    if (Math.abs(drift) >= 0.5) {
      chat.view.scrollTop += drift;
      hold.still = 0;
    } else {
      hold.still += 1;
    }
    hold.frames += 1;
    if (!hold.released && row.isConnected && hold.still < 3 && hold.frames < HOLD_FRAMES) {
      requestAnimationFrame(keepAnchor);
      return;
    }
    for (const type of inputs) chat.view.removeEventListener(type, release);
  });
}

// A page of kept lines, or null when the tab changed or was redrawn meanwhile.
async function fetchPage(direction, edge) {
  const tab = state.currentChannel;
  const generation = back.generation;
  back.loading = true;
  let page = [];
  try {
    page = await back.source[direction](tab, edge);
  } catch {
    page = [];
  }
  if (generation !== back.generation || tab !== state.currentChannel) return null;
  back.loading = false;
  return Array.isArray(page) ? page.filter((msg) => !isIgnoredMessage(msg)) : [];
}

function unseen(page, shown) {
  const keys = new Set(shown.map(messageKey));
  return page.filter((msg) => !keys.has(messageKey(msg)));
}

async function pageOlder() {
  if (!back.source || back.loading || back.noOlder) return;
  const shown = shownLines();
  if (!shown.length) return;
  const page = await fetchPage('older', shown[0]);
  if (!page) return;
  const earlier = unseen(page, shown);
  if (!earlier.length) {
    back.noOlder = true;
    return;
  }
  let next = earlier.concat(shown);
  if (next.length > MAX_MESSAGES_PER_CHANNEL) {
    next = next.slice(0, MAX_MESSAGES_PER_CHANNEL);
    back.detached = true;
    showNewMessagesButton();
  }
  drawWindow(next, shown[0]);
}

async function pageNewer() {
  if (!back.source || back.loading) return;
  const shown = shownLines();
  if (!shown.length) return;
  const newest = shown[shown.length - 1];
  const page = await fetchPage('newer', newest);
  if (!page) return;
  let next = shown.concat(unseen(page, shown));
  // A short page reached the newest kept line: what the tab holds beyond it
  // (lines not kept, or not written yet) follows, and the view is live again.
  if (page.length < back.source.page) {
    const last = next[next.length - 1];
    const tab = state.channels.get(state.currentChannel);
    next = next.concat(unseen(tab ? liveLines(tab).filter((msg) => msg.ts > last.ts) : [], next));
    back.detached = false;
    hideNewMessagesButton();
  }
  if (next.length > MAX_MESSAGES_PER_CHANNEL) {
    next = next.slice(-MAX_MESSAGES_PER_CHANNEL);
    back.noOlder = false;
  }
  drawWindow(next, newest);
}

export function refreshRowDecor() {
  if (!chat.view) return;
  const context = rowContext();
  for (const row of chat.view.querySelectorAll('.chat-msg[data-nick]')) decorateRow(row, context);
}

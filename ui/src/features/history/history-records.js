// What the core's stored lines become on the page: message records marked as
// earlier lines, and the words of a search result. Pure, so the rules are tested
// without a page.
import { clockTime, dayLabel } from '../../ground/text/day-time.js';

// How many earlier lines a tab shows when it opens, how many come with each page
// when scrolling through them, and how many a search lists.
export const RESTORED_LINES = 200;
export const SCROLL_PAGE = 200;
export const SEARCH_HITS = 100;

const isText = (value) => typeof value === 'string';

// A stored line as a record for the message store, or null for anything that
// is not one. The time is kept as stored; the core's "HH:MM" is made here.
export function restoredRecord(line) {
  if (!line || typeof line !== 'object' || !isText(line.text) || !Number.isFinite(line.ts)) return null;
  const record = {
    nick: isText(line.nick) && line.nick ? line.nick : undefined,
    text: line.text,
    time: clockTime(new Date(line.ts)),
    ts: line.ts,
    type: isText(line.type) && line.type ? line.type : 'normal',
    serverTime: line.server_time === true,
    restored: true,
    historyId: Number.isInteger(line.id) ? line.id : undefined,
  };
  if (isText(line.msgid) && line.msgid) record.msgid = line.msgid;
  return record;
}

export function restoredRecords(lines) {
  return Array.isArray(lines) ? lines.map(restoredRecord).filter(Boolean) : [];
}

// One hit of a search, as the result list shows it.
export function searchHit(entry, now = Date.now()) {
  const line = restoredRecord(entry);
  if (!line || !isText(entry.channel) || !Number.isInteger(entry.id)) return null;
  const parts = Array.isArray(entry.parts)
    ? entry.parts.filter((p) => p && isText(p.text)).map((p) => ({ text: p.text, hit: p.hit === true }))
    : [{ text: line.text, hit: false }];
  return {
    id: entry.id,
    channel: entry.channel,
    nick: line.nick ?? '',
    when: `${dayLabel(line.ts, now)}, ${line.time}`,
    parts,
  };
}

export function searchHits(entries, now = Date.now()) {
  return Array.isArray(entries) ? entries.map((e) => searchHit(e, now)).filter(Boolean) : [];
}

// The bounds the listener chose, as the core takes them.
export function historyLimits(settings) {
  const days = Number.isInteger(settings.historyDays) ? settings.historyDays : 30;
  const lines = Number.isInteger(settings.historyLines) ? settings.historyLines : 50000;
  return {
    channels: settings.historyChannels !== false,
    private_chats: settings.historyPrivate !== false,
    days: Math.min(3650, Math.max(1, days)),
    lines: Math.min(1000000, Math.max(100, lines)),
  };
}

// The counter beside the search field when all conversations are searched.
export function hitCountText(words, count) {
  if (!words.trim()) return '';
  if (count === 0) return 'Keine Treffer';
  return count >= SEARCH_HITS ? `${count}+ Treffer` : `${count} Treffer`;
}

// What the listener typed into the search field: "von:Nick" and "in:#raum"
// narrow the search, the rest are the words.
export function parseHistoryQuery(typed) {
  const query = { words: '', nick: '', conversation: '' };
  const words = [];
  for (const token of String(typed ?? '').split(/\s+/u)) {
    const lower = token.toLowerCase();
    if (lower.startsWith('von:') && token.length > 4) query.nick = token.slice(4);
    else if (lower.startsWith('in:') && token.length > 3) query.conversation = token.slice(3);
    else if (token) words.push(token);
  }
  query.words = words.join(' ');
  return query;
}

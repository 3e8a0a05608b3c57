// The nick alarm's watch list: how a nick is compared and how the typed list is
// read.
export const MAX_ALARM_NICKS = 200;
const MAX_NICK_LENGTH = 64;

// IRC case mapping: "[]\^" are the upper-case forms of "{}|~".
export function alarmNickKey(nick) {
  return String(nick)
    .toLowerCase()
    .replace(/[[\]\\^]/gu, (c) => ({ '[': '{', ']': '}', '\\': '|', '^': '~' })[c]);
}

// A stored list may come from an older file or an import: anything that is not
// a list watches nobody.
export function isWatchedNick(list, nick) {
  if (!Array.isArray(list) || !nick) return false;
  const key = alarmNickKey(nick);
  return list.some((entry) => typeof entry === 'string' && alarmNickKey(entry) === key);
}

// Pieces with the same key collapse into one entry that keeps the place of the
// first and the spelling of the last.
export function parseAlarmNicks(text) {
  const entries = new Map();
  for (const piece of String(text ?? '').split(/[\s,;]+/u)) {
    if (!piece || piece.length > MAX_NICK_LENGTH || /^\d/u.test(piece) || /[:#]/u.test(piece)) continue;
    entries.set(alarmNickKey(piece), piece);
  }
  return [...entries.values()].slice(0, MAX_ALARM_NICKS);
}

// Finding mentions of known nicks in a piece of text: "@name" anywhere (not in
// user@host addresses), and "name:" or "name," at the start of a reply.
const NICK_CHARS = 'A-Za-z0-9_\\-\\[\\]\\\\^{}|`';
const AT_MENTION = new RegExp(`(?<![A-Za-z0-9_.])@([${NICK_CHARS}]{1,32})`, 'g');
const LEADING_MENTION = new RegExp(`^([${NICK_CHARS}]{1,32})[:,](?=\\s|$)`);

// Returns [{start, end, name}] in text order; `start`/`end` cover what the mark
// wraps (the "@" included, the colon or comma of the leading form excluded).
export function findMentions(text, names, leading) {
  const found = [];
  if (leading) {
    const m = LEADING_MENTION.exec(text);
    if (m && names.has(m[1].toLowerCase())) found.push({ start: 0, end: m[1].length, name: m[1] });
  }
  AT_MENTION.lastIndex = 0;
  for (let m = AT_MENTION.exec(text); m; m = AT_MENTION.exec(text)) {
    if (names.has(m[1].toLowerCase()) && !(found.length && m.index < found[found.length - 1].end)) {
      found.push({ start: m.index, end: m.index + m[0].length, name: m[1] });
    }
  }
  return found;
}

export function mayHoldMention(text) {
  return /[@:,]/.test(text);
}

// What kind of line a message record is, and the key that detects duplicates.
export const JOIN_SHOW_MS = 10 * 60 * 1000;
export const ACTIVITY_MERGE_MS = 10 * 60 * 1000;
export const ACTIVITY_SHOWN = 8;
export const SAME_SENDER_MS = 5 * 60 * 1000;

const JOIN_TEXT = /^→ (\S+) hat /u;
const LEAVE_TEXT = /^← (\S+) hat /u;
const NICK_CHANGE_TEXT = /^\* (\S+) ist jetzt bekannt als (\S+)$/u;

// Chat lines are what people say: a sender and no type, "normal" or "action".
export function isChatLine(msg) {
  return Boolean(msg.nick) && (!msg.type || msg.type === 'normal' || msg.type === 'action');
}

// The fields joined by a line feed, which no IRC line can hold; the text, which
// the page's own lines might, comes last, so it cannot shift a field boundary.
// A msgid key starts with the separator, which a time never does.
export function messageKey(msg) {
  if (msg.msgid) return `\n${msg.msgid}`;
  return `${msg.ts}\n${String(msg.nick ?? '').toLowerCase()}\n${msg.type || 'normal'}\n${msg.text}`;
}

// The core's texts for JOIN, PART/QUIT and NICK, recognised in system lines.
export function joinedNick(msg) {
  return msg.type === 'system' ? (JOIN_TEXT.exec(msg.text ?? '')?.[1] ?? null) : null;
}

export function leftNick(msg) {
  return msg.type === 'system' ? (LEAVE_TEXT.exec(msg.text ?? '')?.[1] ?? null) : null;
}

export function nickChange(msg) {
  const m = msg.type === 'system' ? NICK_CHANGE_TEXT.exec(msg.text ?? '') : null;
  return m ? { from: m[1], to: m[2] } : null;
}

export function activityText(entries) {
  const shown = entries
    .slice(0, ACTIVITY_SHOWN)
    .map((entry) => `${entry.join ? '→' : '←'} ${entry.nick}`)
    .join(', ');
  const more = entries.length - ACTIVITY_SHOWN;
  return `Aktivität: ${shown}${more > 0 ? ` und ${more} weitere` : ''}`;
}

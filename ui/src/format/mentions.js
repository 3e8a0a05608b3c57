// Marks mentions of known nicks in a row's formatted text: "@name" anywhere and
// "name:" / "name," at the start, never inside links.
import { state } from '../state/state.js';
import { escapeHtml } from './escape.js';
import { getNickColor } from './nick-color.js';
import { findMentions, mayHoldMention } from './mention-match.js';

let cachedFor = { users: null, own: null, names: new Set() };

// The lower-case nicks of the current tab plus the own nick, rebuilt only when
// the user list object or the own nick changes.
export function knownNames(ownNick) {
  const users = state.channels.get(state.currentChannel)?.users ?? null;
  if (cachedFor.users !== users || cachedFor.own !== ownNick) {
    const names = new Set();
    for (const user of users ?? []) if (user?.nick) names.add(String(user.nick).toLowerCase());
    if (ownNick) names.add(ownNick.toLowerCase());
    cachedFor = { users, own: ownNick, names };
  }
  return cachedFor.names;
}

function markSegment(text, names, leading, ownNick) {
  const found = findMentions(text, names, leading);
  if (!found.length) return text;
  let out = '';
  let at = 0;
  const own = ownNick.toLowerCase();
  for (const { start, end, name } of found) {
    const cls = own && name.toLowerCase() === own ? 'msg-mention self' : 'msg-mention';
    // Names consist of nick characters only; escaping keeps that a fact.
    out += `${text.slice(at, start)}<span class="${cls}" data-nick="${escapeHtml(name)}" style="color:${escapeHtml(getNickColor(name))}">${text.slice(start, end)}</span>`;
    at = end;
  }
  return out + text.slice(at);
}

const TAG_OR_TEXT = /<[^>]*>|[^<]+/g;

// Works on the formatter's HTML: its text segments are the row's text nodes.
// Entities never hold nick characters, so names are found as in the plain text.
export function markMentions(html, ownNick) {
  const names = knownNames(ownNick || '');
  if (!names.size || !mayHoldMention(html)) return html;
  let inLink = false;
  let first = true;
  return html.replace(TAG_OR_TEXT, (part) => {
    if (part.charCodeAt(0) === 60) {
      if (part.startsWith('<a ')) inLink = true;
      else if (part === '</a>') inLink = false;
      first = false;
      return part;
    }
    const leading = first;
    first = false;
    return inLink ? part : markSegment(part, names, leading, ownNick || '');
  });
}

// The same marks inside an element that is already rendered.
export function decorateMentions(element, ownNick) {
  const html = element.innerHTML;
  const marked = markMentions(html, ownNick);
  if (marked !== html) element.innerHTML = marked;
}

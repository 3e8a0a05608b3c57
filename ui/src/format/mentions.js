// Marks mentions of known nicks inside a rendered row's text element.
import { state } from '../state/state.js';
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

function textNodesOutsideLinks(element) {
  const doc = element.ownerDocument;
  const walker = doc.createTreeWalker(element, NodeFilter.SHOW_TEXT, {
    acceptNode: (node) => (node.parentElement?.closest('a') && element.contains(node.parentElement.closest('a'))
      ? NodeFilter.FILTER_REJECT
      : NodeFilter.FILTER_ACCEPT),
  });
  const nodes = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  return nodes;
}

export function decorateMentions(element, ownNick) {
  const names = knownNames(ownNick || '');
  if (!names.size || !mayHoldMention(element.textContent)) return;
  const doc = element.ownerDocument;
  for (const node of textNodesOutsideLinks(element)) {
    const text = node.nodeValue;
    const found = findMentions(text, names, node === element.firstChild);
    if (!found.length) continue;
    const fragment = doc.createDocumentFragment();
    let at = 0;
    for (const { start, end, name } of found) {
      if (start > at) fragment.append(text.slice(at, start));
      const mark = doc.createElement('span');
      mark.className = ownNick && name.toLowerCase() === ownNick.toLowerCase() ? 'msg-mention self' : 'msg-mention';
      mark.dataset.nick = name;
      mark.style.color = getNickColor(name);
      mark.textContent = text.slice(start, end);
      fragment.append(mark);
      at = end;
    }
    if (at < text.length) fragment.append(text.slice(at));
    node.replaceWith(fragment);
  }
}

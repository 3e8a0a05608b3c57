// Bare web addresses in a piece of chat text. Only http and https addresses
// qualify; trailing punctuation, quotes and angle brackets stay text after the
// link.
const CANDIDATE = /https?:\/\/\S+/g;
const TRAILING = new Set(['"', "'", '<', '>', '.', ',', ';', ':', '!', '?', ')', ']']);
const MIN_LINK_LENGTH = 9;

// Returns [{start, end}] of each address in text order. The tail is cut by a
// backward scan, which stays linear however long a run of punctuation is.
export function findLinks(text) {
  if (!text.includes('://')) return [];
  const found = [];
  CANDIDATE.lastIndex = 0;
  for (let m = CANDIDATE.exec(text); m; m = CANDIDATE.exec(text)) {
    let end = m.index + m[0].length;
    while (end > m.index && TRAILING.has(text[end - 1])) end -= 1;
    if (end - m.index >= MIN_LINK_LENGTH) found.push({ start: m.index, end });
  }
  return found;
}

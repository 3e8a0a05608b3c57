// Completing nicks and channel names with Tab: which word, which candidates in
// which order, and the line that a chosen candidate gives.
const byName = new Intl.Collator('de', { sensitivity: 'base' });

// The word is the run of non-blank characters that ends at the caret; a leading
// "@" stays in front of whatever is completed.
export function completionWord(value, caret) {
  const head = value.slice(0, caret);
  const word = /\S*$/u.exec(head)[0];
  const at = word.startsWith('@');
  const typed = at ? word.slice(1) : word;
  const lead = head.slice(0, head.length - word.length);
  return { typed, at, before: lead + (at ? '@' : ''), lead, after: value.slice(caret) };
}

// Open channel tabs for "#…", else the tab's users: most recently spoken first,
// never-spoken last, then by nick.
export function completionCandidates(typed, { tabNames = [], users = [], ownNick = '', spokeAt = () => undefined }) {
  const want = typed.toLowerCase();
  if (typed.startsWith('#')) {
    return tabNames
      .filter((name) => name.startsWith('#') && name.toLowerCase().startsWith(want))
      .sort((a, b) => a.localeCompare(b, 'de'))
      .map((name) => ({ name, prefix: '', spoke: undefined }));
  }
  const own = ownNick.toLowerCase();
  const seen = new Set();
  const list = [];
  for (const user of users) {
    const key = user.nick.toLowerCase();
    if (!key.startsWith(want) || key === own || seen.has(key)) continue;
    seen.add(key);
    list.push({ name: user.nick, prefix: user.prefix ?? '', spoke: spokeAt(user.nick) });
  }
  const time = (c) => (Number.isFinite(c.spoke) ? c.spoke : -Infinity);
  return list.sort((a, b) => time(b) - time(a) || byName.compare(a.name, b.name));
}

// Starts a completion, or returns null when there is nothing to complete.
export function startCompletion(value, caret, backwards, sources) {
  const word = completionWord(value, caret);
  if (!word.typed) return null;
  const list = completionCandidates(word.typed, sources);
  if (list.length === 0) return null;
  const addressing = !word.at && !word.typed.startsWith('#') && word.lead.trim() === '';
  return {
    before: word.before,
    after: word.after,
    typed: word.typed,
    list,
    index: backwards ? list.length - 1 : 0,
    suffix: addressing ? ': ' : ' ',
  };
}

// The line and caret for the chosen candidate.
export function appliedCompletion(completion) {
  const { before, after, list, index } = completion;
  const suffix = after.startsWith(' ') ? completion.suffix.trimEnd() : completion.suffix;
  const head = before + list[index].name + suffix;
  return { value: head + after, caret: head.length };
}

// The line and caret that Escape brings back.
export function restoredCompletion({ before, typed, after }) {
  return { value: before + typed + after, caret: (before + typed).length };
}

export function movedCompletion(completion, step) {
  const n = completion.list.length;
  return { ...completion, index: (((completion.index + step) % n) + n) % n };
}

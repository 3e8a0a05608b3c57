// Chat text split once into typed parts: runs of one look, each holding text,
// links, emote codes, emoji and mentions. Everything is found in the raw text;
// escaping happens once, when the parts are written as HTML (irc-format.js).
//
// The parts keep the rules of rows as they have always looked: a styled run's
// edges end words, links and mentions; an emote code is a whole word between
// blanks (or the ends of the text); a mention's leading form "name:" counts only
// at the very start of the text; links hold no mentions but may hold emoji.
import { styleRuns, stripIrcCodes } from './style-runs.js';
import { findLinks } from './links.js';
import { findMentions, mayHoldMention } from './mention-match.js';
import { NO_EMOTES } from './emote-set.js';

const BLANK = /\s/;
const WORD = /\S+/g;

// Emote codes in `text`, pushed with the text between them onto `out`;
// `openStart` and `openEnd` say whether its start and end count as blanks.
function codeParts(text, emotes, openStart, openEnd, out) {
  const { fileByCode, spacedCodes, baseUrl } = emotes;
  let at = 0;
  const isEnd = (i) => (i === text.length ? openEnd : BLANK.test(text[i]));
  WORD.lastIndex = 0;
  for (let m = WORD.exec(text); m; m = WORD.exec(text)) {
    const start = m.index;
    if (start === 0 && !openStart) continue;
    let code = null;
    for (const spaced of spacedCodes) {
      if (text.startsWith(spaced, start) && isEnd(start + spaced.length)) {
        code = spaced;
        break;
      }
    }
    if (code === null && fileByCode.has(m[0]) && isEnd(start + m[0].length)) code = m[0];
    if (code === null) continue;
    if (start > at) out.push({ kind: 'text', text: text.slice(at, start) });
    out.push({ kind: 'emote', code, src: baseUrl + fileByCode.get(code) });
    at = start + code.length;
    WORD.lastIndex = at;
  }
  if (at < text.length) out.push({ kind: 'text', text: at === 0 ? text : text.slice(at) });
}

// Emoji (with an optional variation selector) inside the text parts of `parts`.
function emojiParts(parts, emotes) {
  const { emojiPattern, emojiStart } = emotes;
  if (!emojiPattern || !parts.some((p) => p.kind === 'text' && emojiStart.test(p.text))) return parts;
  const out = [];
  for (const part of parts) {
    if (part.kind !== 'text' || !emojiStart.test(part.text)) {
      out.push(part);
      continue;
    }
    const { text } = part;
    let at = 0;
    emojiPattern.lastIndex = 0;
    for (let m = emojiPattern.exec(text); m; m = emojiPattern.exec(text)) {
      if (m.index > at) out.push({ kind: 'text', text: text.slice(at, m.index) });
      const emoji = m[1];
      out.push({
        kind: 'emoji',
        emoji,
        code: emotes.codeByEmoji.get(emoji) ?? '',
        src: emotes.baseUrl + emotes.fileByEmoji.get(emoji),
      });
      at = m.index + m[0].length;
    }
    if (at < text.length) out.push({ kind: 'text', text: text.slice(at) });
  }
  return out;
}

// Mentions inside the text parts; only a text part at the very start of the
// whole text may hold the leading form.
function mentionParts(parts, mentions, leadingPart) {
  const { names, ownNick, nickColor } = mentions;
  const own = String(ownNick ?? '').toLowerCase();
  const out = [];
  for (const part of parts) {
    const found = part.kind === 'text' ? findMentions(part.text, names, part === leadingPart) : [];
    if (!found.length) {
      out.push(part);
      continue;
    }
    const { text } = part;
    let at = 0;
    for (const { start, end, name } of found) {
      if (start > at) out.push({ kind: 'text', text: text.slice(at, start) });
      const self = own !== '' && name.toLowerCase() === own;
      out.push({ kind: 'mention', text: text.slice(start, end), name, self, color: nickColor ? nickColor(name) : '' });
      at = end;
    }
    if (at < text.length) out.push({ kind: 'text', text: text.slice(at) });
  }
  return out;
}

// The parts of one run. `first` and `last` say whether the run begins or ends
// the whole text without a wrapper of its own in between.
function runParts(text, options, first, last) {
  const { emotes, mentions } = options;
  const withEmotes = emotes !== NO_EMOTES;
  let parts = [];
  let at = 0;
  const plainText = (end) => {
    if (end <= at) return;
    const piece = text.slice(at, end);
    if (withEmotes) codeParts(piece, emotes, first && at === 0, last && end === text.length, parts);
    else parts.push({ kind: 'text', text: piece });
  };
  for (const { start, end } of findLinks(text)) {
    plainText(start);
    const address = text.slice(start, end);
    const label = withEmotes
      ? emojiParts([{ kind: 'text', text: address }], emotes)
      : [{ kind: 'text', text: address }];
    parts.push({ kind: 'link', address, label });
    at = end;
  }
  plainText(text.length);
  if (withEmotes) parts = emojiParts(parts, emotes);
  if (mentions) parts = mentionParts(parts, mentions, first && parts[0]?.kind === 'text' ? parts[0] : null);
  return parts;
}

// `settings`: ircColors, emotesEnabled (false switches either off).
// `context`: emotes (a compiled emote set), and for mentions names (a Set of
// lower-case nicks), ownNick and nickColor(name).
// Returns [{style, parts}], `style` null for plain runs.
export function splitIrcText(raw, settings = {}, context = {}) {
  const text = String(raw ?? '');
  if (!text) return [];
  const runs = settings.ircColors === false ? [{ style: null, text: stripIrcCodes(text) }] : styleRuns(text);
  const emotes = settings.emotesEnabled !== false && context.emotes ? context.emotes : NO_EMOTES;
  const mentions = context.names?.size && mayHoldMention(text) ? context : null;
  const options = { emotes, mentions };
  return runs.map((run, i) => ({
    style: run.style,
    parts: runParts(run.text, options, i === 0 && run.style === null, i === runs.length - 1 && run.style === null),
  }));
}

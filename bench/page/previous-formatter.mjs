// The page's formatter as it was before it split text into typed parts: four
// regular-expression passes over HTML (style runs, links, emote codes and emoji,
// mentions), each relying on the shape of the previous pass's output. Kept only
// as the benchmark's baseline; the catalogue, names and colours come in as
// arguments where the original read module state.
import { escapeHtml, escapeRegex } from '../../ui/src/ground/text/escape.js';
import { IRC_COLORS, stripIrcCodes } from '../../ui/src/ground/text/style-runs.js';
import { findMentions, mayHoldMention } from '../../ui/src/ground/text/mention-match.js';
import { emojiFromFileName } from '../../ui/src/ground/text/emote-set.js';

const TOGGLES = { '\x02': 'bold', '\x1d': 'italic', '\x1f': 'underline', '\x1e': 'strike' };
const ANY_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/;
const NEXT_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/g;
const isDigit = (c) => c >= '0' && c <= '9';

function readNumber(text, i) {
  let end = i;
  while (end < text.length && end - i < 2 && isDigit(text[end])) end += 1;
  return end === i ? [null, i] : [Number(text.slice(i, end)), end];
}

function wrap(style, html) {
  let out = html;
  if (style.strike) out = `<s>${out}</s>`;
  if (style.underline) out = `<u>${out}</u>`;
  if (style.italic) out = `<i>${out}</i>`;
  if (style.bold) out = `<b>${out}</b>`;
  if (style.fg) out = `<span style="color:${style.fg}${style.bg ? `;background-color:${style.bg}` : ''}">${out}</span>`;
  return out;
}

const plainStyle = () => ({ fg: null, bg: null, bold: false, italic: false, underline: false, strike: false });

function styleRuns(text) {
  if (!ANY_CODE.test(text)) return escapeHtml(text);
  let style = plainStyle();
  let out = '';
  let i = 0;
  while (i < text.length) {
    NEXT_CODE.lastIndex = i;
    const found = NEXT_CODE.exec(text);
    const end = found ? found.index : text.length;
    if (end > i) out += wrap(style, escapeHtml(text.slice(i, end)));
    if (!found) break;
    const c = text[end];
    i = end + 1;
    if (c === '\x03') {
      style.fg = null;
      style.bg = null;
      const [fg, afterFg] = readNumber(text, i);
      if (fg !== null) {
        i = afterFg;
        style.fg = IRC_COLORS[fg % 16];
        if (text[i] === ',' && isDigit(text[i + 1] ?? '')) {
          const [bg, afterBg] = readNumber(text, i + 1);
          style.bg = IRC_COLORS[bg % 16];
          i = afterBg;
        }
      }
    } else if (c === '\x0f') {
      style = plainStyle();
    } else if (c !== '\x16') {
      style[TOGGLES[c]] = !style[TOGGLES[c]];
    }
  }
  return out;
}

const CANDIDATE = /https?:\/\/[^\s<]+/g;
const TRAILING = /(?:&quot;|&#39;|&gt;|&lt;|[.,;:!?)\]])+$/;

function linkify(html) {
  return html.replace(CANDIDATE, (candidate) => {
    const tail = candidate.match(TRAILING)?.[0] ?? '';
    const address = candidate.slice(0, candidate.length - tail.length);
    if (address.length < 9) return candidate;
    return `<a class="chat-link" href="${address}" target="_blank" rel="noopener noreferrer">${address}</a>${tail}`;
  });
}

const WORD_OR_TAG = /<[^>]*>|[^\s<]+/g;
const BLANK = /\s/;
const TAG_OR_TEXT = /<[^>]*>|[^<]+/g;

export function createPreviousFormatter({ map, baseUrl, names, ownNick, nickColor }) {
  const fileByEscapedCode = new Map();
  const fileByEmoji = new Map();
  const codeByEmoji = new Map();
  for (const [code, file] of Object.entries(map).sort(([a], [b]) => b.length - a.length)) {
    fileByEscapedCode.set(escapeHtml(code), file);
  }
  for (const [code, file] of Object.entries(map)) {
    const emoji = emojiFromFileName(file);
    if (!emoji) continue;
    if (!fileByEmoji.has(emoji)) fileByEmoji.set(emoji, file);
    const known = codeByEmoji.get(emoji);
    if (known === undefined || code.length < known.length) codeByEmoji.set(emoji, code);
  }
  const emoji = [...fileByEmoji.keys()].sort((a, b) => b.length - a.length);
  const emojiPattern = new RegExp(`(<[^>]*>)|(${emoji.map(escapeRegex).join('|')})\ufe0f?`, 'gu');
  const firstUnits = [...new Set(emoji.map((e) => e.charCodeAt(0)))];
  const emojiStart = new RegExp(`[${firstUnits.map((u) => `\\u${u.toString(16).padStart(4, '0')}`).join('')}]`);
  const emoteImage = (file, alt, title) =>
    `<img class="chat-emote" src="${escapeHtml(baseUrl + file)}" alt="${alt}" title="${title}" draggable="false">`;

  function replaceEmotes(html) {
    let out = html.replace(WORD_OR_TAG, (word, offset) => {
      if (word.charCodeAt(0) === 60) return word;
      const file = fileByEscapedCode.get(word);
      if (file === undefined) return word;
      const before = offset > 0 ? html[offset - 1] : ' ';
      const after = html[offset + word.length] ?? ' ';
      if (!BLANK.test(before) || !BLANK.test(after)) return word;
      return emoteImage(file, word, word);
    });
    if (emojiStart.test(out)) {
      out = out.replace(emojiPattern, (match, tag, e) =>
        tag ? tag : emoteImage(fileByEmoji.get(e), e, escapeHtml(codeByEmoji.get(e) ?? '')),
      );
    }
    return out;
  }

  function markSegment(text, leading) {
    const found = findMentions(text, names, leading);
    if (!found.length) return text;
    let out = '';
    let at = 0;
    const own = ownNick.toLowerCase();
    for (const { start, end, name } of found) {
      const cls = own && name.toLowerCase() === own ? 'msg-mention self' : 'msg-mention';
      out += `${text.slice(at, start)}<span class="${cls}" data-nick="${escapeHtml(name)}" style="color:${escapeHtml(nickColor(name))}">${text.slice(start, end)}</span>`;
      at = end;
    }
    return out + text.slice(at);
  }

  function markMentions(html) {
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
      return inLink ? part : markSegment(part, leading);
    });
  }

  // A row's body: all four passes, as the row builder called them.
  return function formatRowBody(raw, settings) {
    const text = String(raw ?? '');
    if (!text) return '';
    let html = settings.ircColors === false ? escapeHtml(stripIrcCodes(text)) : styleRuns(text);
    html = linkify(html);
    if (settings.emotesEnabled !== false) html = replaceEmotes(html);
    return markMentions(html);
  };
}

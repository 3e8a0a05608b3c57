// The emote catalogue as the page uses it, the maps derived from it (codes to
// emoji, emoji to pictures) and their replacement inside formatted HTML.
import { state } from '../state/state.js';
import { communityEmoteFolder } from '../state/constants.js';
import { escapeHtml, escapeRegex } from './escape.js';

export const emojiByCode = new Map();
export const fileByEmoji = new Map();
export const codeByEmoji = new Map();

let codePattern = null;
let fileByEscapedCode = null;
let emojiPattern = null;

const EMOJI_FILE = /^([0-9a-f]{2,6}(?:-[0-9a-f]{2,6})*)\.(?:png|svg)$/i;
const VARIATION_SELECTOR = '\ufe0f';

// "1f603.png" names the emoji U+1F603; other files (animations) name none.
export function emojiFromFileName(file) {
  const match = EMOJI_FILE.exec(String(file));
  if (!match) return null;
  const points = match[1].split('-').map((group) => parseInt(group, 16));
  if (points.some((p) => p <= 0x20 || p > 0x10ffff)) return null;
  return String.fromCodePoint(...points);
}

// Single code points below the emoji planes (❤, ☺) need the selector to be drawn
// in colour.
export function typedEmoji(emoji) {
  const points = [...emoji];
  return points.length === 1 && emoji.codePointAt(0) < 0x1f000 ? emoji + VARIATION_SELECTOR : emoji;
}

export function rebuildEmojiMaps(map = state.emotes.map) {
  emojiByCode.clear();
  fileByEmoji.clear();
  codeByEmoji.clear();
  for (const [code, file] of Object.entries(map)) {
    const emoji = emojiFromFileName(file);
    if (!emoji) continue;
    emojiByCode.set(code, typedEmoji(emoji));
    if (!fileByEmoji.has(emoji)) fileByEmoji.set(emoji, file);
    const known = codeByEmoji.get(emoji);
    if (known === undefined || code.length < known.length) codeByEmoji.set(emoji, code);
  }
  resetEmotePatterns();
}

export function resetEmotePatterns() {
  codePattern = null;
  fileByEscapedCode = null;
  emojiPattern = null;
}

function sortByLengthDesc(list) {
  return [...list].sort((a, b) => b.length - a.length);
}

// Takes a catalogue (the core's EmoteSet or the page's own file) into the state.
export function applyCatalogue(set) {
  const emotes = state.emotes;
  const base = typeof set?.base_url === 'string' && set.base_url ? set.base_url : communityEmoteFolder();
  emotes.baseUrl = base;
  emotes.remoteBaseUrl = typeof set?.remote_base_url === 'string' && set.remote_base_url ? set.remote_base_url : base;
  const map = set?.emotes && typeof set.emotes === 'object' && !Array.isArray(set.emotes) ? set.emotes : {};
  emotes.map = Object.fromEntries(Object.entries(map).filter(([code, file]) => code && typeof file === 'string'));
  emotes.sortedKeys = sortByLengthDesc(Object.keys(emotes.map));
  rebuildEmojiMaps(emotes.map);
}

// Codes are matched as whole words of the escaped HTML: a run of non-blank text
// preceded by the start or a blank and followed by a blank or the end. Most codes
// hold no blank, so one scan over the words with a map lookup finds them; codes
// with a blank need the combined pattern (longest first).
const WORD_OR_TAG = /<[^>]*>|[^\s<]+/g;
const BLANK = /\s/;
let spacedCodes = false;

function ensurePatterns() {
  if (codePattern === null) {
    fileByEscapedCode = new Map();
    for (const code of state.emotes.sortedKeys) {
      const escaped = escapeHtml(code);
      if (!fileByEscapedCode.has(escaped)) fileByEscapedCode.set(escaped, state.emotes.map[code]);
    }
    spacedCodes = [...fileByEscapedCode.keys()].some((code) => BLANK.test(code));
    const alternatives = [...fileByEscapedCode.keys()].map(escapeRegex).join('|');
    // A tag is consumed whole so that nothing inside it is ever replaced.
    codePattern = alternatives ? new RegExp(`(<[^>]*>)|(?<=^|\\s)(${alternatives})(?=\\s|$)`, 'gu') : false;
  }
  if (emojiPattern === null) {
    const emoji = sortByLengthDesc(fileByEmoji.keys());
    const alternatives = emoji.map(escapeRegex).join('|');
    emojiPattern = alternatives ? new RegExp(`(<[^>]*>)|(${alternatives})${VARIATION_SELECTOR}?`, 'gu') : false;
    // A cheap test for the first code unit of any emoji spares the full pattern.
    const firstUnits = [...new Set(emoji.map((e) => e.charCodeAt(0)))];
    emojiStart = firstUnits.length
      ? new RegExp(`[${firstUnits.map((u) => `\\u${u.toString(16).padStart(4, '0')}`).join('')}]`)
      : null;
  }
}

let emojiStart = null;

function replaceCodeWords(html) {
  return html.replace(WORD_OR_TAG, (word, offset) => {
    if (word.charCodeAt(0) === 60) return word; // a tag
    const file = fileByEscapedCode.get(word);
    if (file === undefined) return word;
    const before = offset > 0 ? html[offset - 1] : ' ';
    const after = html[offset + word.length] ?? ' ';
    if (!BLANK.test(before) || !BLANK.test(after)) return word;
    return emoteImage(file, word, word);
  });
}

function emoteImage(file, alt, title) {
  const src = escapeHtml(state.emotes.baseUrl + file);
  return `<img class="chat-emote" src="${src}" alt="${alt}" title="${title}" draggable="false">`;
}

// Replaces emote codes (whole words of the escaped HTML) and emoji characters by
// their pictures.
export function replaceEmotes(html) {
  ensurePatterns();
  let out = html;
  if (codePattern && spacedCodes) {
    out = out.replace(codePattern, (match, tag, code) => {
      if (tag) return tag;
      return emoteImage(fileByEscapedCode.get(code), code, code);
    });
  } else if (codePattern) {
    out = replaceCodeWords(out);
  }
  if (emojiPattern && emojiStart.test(out)) {
    out = out.replace(emojiPattern, (match, tag, emoji) => {
      if (tag) return tag;
      const title = escapeHtml(codeByEmoji.get(emoji) ?? '');
      return emoteImage(fileByEmoji.get(emoji), emoji, title);
    });
  }
  return out;
}

// Words of typed text that are codes with an emoji become that emoji.
export function replaceEmojiCodes(text) {
  return String(text ?? '').replace(/(?<=^|\s)\S+(?=\s|$)/gu, (word) => emojiByCode.get(word) ?? word);
}

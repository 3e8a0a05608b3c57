// An emote catalogue compiled for the formatter: codes to pictures, emoji to
// pictures and the pattern that finds the emoji. Built once per catalogue and
// handed to the formatter, which keeps no catalogue of its own.
import { escapeRegex } from './escape.js';

const EMOJI_FILE = /^([0-9a-f]{2,6}(?:-[0-9a-f]{2,6})*)\.(?:png|svg)$/i;
export const VARIATION_SELECTOR = '\ufe0f';
const BLANK = /\s/;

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

function byLengthDesc(list) {
  return [...list].sort((a, b) => b.length - a.length);
}

// `map` is code → file name; `baseUrl` is put before every file name.
export function compileEmoteSet(map, baseUrl) {
  const fileByCode = new Map();
  const emojiByCode = new Map();
  const fileByEmoji = new Map();
  const codeByEmoji = new Map();
  for (const [code, file] of Object.entries(map ?? {})) {
    fileByCode.set(code, file);
    const emoji = emojiFromFileName(file);
    if (!emoji) continue;
    emojiByCode.set(code, typedEmoji(emoji));
    if (!fileByEmoji.has(emoji)) fileByEmoji.set(emoji, file);
    const known = codeByEmoji.get(emoji);
    if (known === undefined || code.length < known.length) codeByEmoji.set(emoji, code);
  }
  const emoji = byLengthDesc(fileByEmoji.keys());
  // A cheap test for the first code unit of any emoji spares the full pattern.
  const firstUnits = [...new Set(emoji.map((e) => e.charCodeAt(0)))];
  return {
    baseUrl: String(baseUrl ?? ''),
    fileByCode,
    // Codes with a blank span several words and are tried first, longest first.
    spacedCodes: byLengthDesc([...fileByCode.keys()].filter((code) => BLANK.test(code))),
    emojiByCode,
    fileByEmoji,
    codeByEmoji,
    emojiPattern: emoji.length ? new RegExp(`(${emoji.map(escapeRegex).join('|')})${VARIATION_SELECTOR}?`, 'gu') : null,
    emojiStart: firstUnits.length
      ? new RegExp(`[${firstUnits.map((u) => `\\u${u.toString(16).padStart(4, '0')}`).join('')}]`)
      : null,
  };
}

export const NO_EMOTES = compileEmoteSet({}, '');

// Turns raw IRC text (colour and style codes, bare links, emote codes and emoji)
// into the HTML of one chat row. Every character of the text is escaped; the only
// elements in the result are the ones built here.
import { displaySettings } from '../settings.js';
import { escapeHtml } from './escape.js';
import { linkify } from './links.js';
import { replaceEmotes } from './emotes.js';

// prettier-ignore
export const IRC_COLORS = Object.freeze([
  '#ffffff', '#555a64', '#3b82f6', '#10b981', '#ef4444', '#b91c1c', '#a855f7', '#f97316',
  '#facc15', '#4ade80', '#14b8a6', '#38bdf8', '#60a5fa', '#f472b6', '#9ca3af', '#e5e7eb',
]);

const COLOR = '\x03';
const BOLD = '\x02';
const ITALIC = '\x1d';
const UNDERLINE = '\x1f';
const STRIKE = '\x1e';
const RESET = '\x0f';
const REVERSE = '\x16';

const CODES_PATTERN = /\x03(?:\d{1,2}(?:,\d{1,2})?)?|[\x02\x1d\x1f\x1e\x0f\x16]/g;

export function stripIrcCodes(text) {
  return String(text ?? '').replace(CODES_PATTERN, '');
}

function isDigit(c) {
  return c >= '0' && c <= '9';
}

// Reads up to two digits at i; returns [number or null, next index].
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
  if (style.fg) {
    const bg = style.bg ? `;background-color:${style.bg}` : '';
    out = `<span style="color:${style.fg}${bg}">${out}</span>`;
  }
  return out;
}

const TOGGLES = { [BOLD]: 'bold', [ITALIC]: 'italic', [UNDERLINE]: 'underline', [STRIKE]: 'strike' };
const ANY_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/;
const NEXT_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/g;

function plainStyle() {
  return { fg: null, bg: null, bold: false, italic: false, underline: false, strike: false };
}

// Each run of characters with the same attributes becomes one flat wrapper, so
// overlapping toggles show exactly the attributes in force and nesting stays at
// most five elements deep however the codes are arranged.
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
    if (c === COLOR) {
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
    } else if (c === RESET) {
      style = plainStyle();
    } else if (c !== REVERSE) {
      style[TOGGLES[c]] = !style[TOGGLES[c]];
    }
  }
  return out;
}

export function formatIrcText(raw, settings = displaySettings()) {
  const text = String(raw ?? '');
  if (!text) return '';
  let html = settings.ircColors === false ? escapeHtml(stripIrcCodes(text)) : styleRuns(text);
  html = linkify(html);
  if (settings.emotesEnabled !== false) html = replaceEmotes(html);
  return html;
}

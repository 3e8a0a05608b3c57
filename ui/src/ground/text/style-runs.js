// IRC colour and style codes: the text cut into runs of one look each, or the
// codes removed.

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
const ANY_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/;
const NEXT_CODE = /[\x02\x03\x0f\x16\x1d\x1e\x1f]/g;
const TOGGLES = { [BOLD]: 'bold', [ITALIC]: 'italic', [UNDERLINE]: 'underline', [STRIKE]: 'strike' };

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

function isPlain(style) {
  return !style.fg && !style.bold && !style.italic && !style.underline && !style.strike;
}

// The runs of a text as [{style, text}], `style` null for plain text. Empty runs
// are left out and neighbouring plain runs joined: only a styled run is drawn
// with its own wrapper, so only its edges separate words, links and mentions.
// Each styled run gets a copy of the attributes in force, never one shared and
// changed later.
export function styleRuns(text) {
  if (!ANY_CODE.test(text)) return text ? [{ style: null, text }] : [];
  const runs = [];
  const push = (style, piece) => {
    const last = runs[runs.length - 1];
    if (style === null && last?.style === null) last.text += piece;
    else runs.push({ style, text: piece });
  };
  let style = { fg: null, bg: null, bold: false, italic: false, underline: false, strike: false };
  let i = 0;
  while (i < text.length) {
    NEXT_CODE.lastIndex = i;
    const found = NEXT_CODE.exec(text);
    const end = found ? found.index : text.length;
    if (end > i) push(isPlain(style) ? null : { ...style }, text.slice(i, end));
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
      style = { fg: null, bg: null, bold: false, italic: false, underline: false, strike: false };
    } else if (c !== REVERSE) {
      style[TOGGLES[c]] = !style[TOGGLES[c]];
    }
  }
  return runs;
}

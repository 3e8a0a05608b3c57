// Turns raw IRC text (colour and style codes, bare links, emote codes, emoji and
// mentions) into the HTML of one chat row: the text is split once into typed
// parts, and this file writes them. Every character of the text is escaped here;
// the only elements in the result are the ones built here.
import { escapeHtml } from './escape.js';
import { splitIrcText } from './text-parts.js';
import { IRC_COLORS } from './style-runs.js';
import { readableOn } from '../color/color.js';

export { IRC_COLORS, stripIrcCodes } from './style-runs.js';

// The contrast every text of the looks keeps; IRC colours are held to it too.
export const IRC_TEXT_CONTRAST = 4.5;
const pairs = new Map();

// A colour alone stands on the look's surfaces, so the look provides a readable
// version of it (the colour itself before a look is applied); a colour with its
// own background is made readable on that.
function ircColorStyle(fg, bg) {
  if (!bg) return `color:var(--irc-${IRC_COLORS.indexOf(fg)},${fg})`;
  const key = fg + bg;
  if (!pairs.has(key)) pairs.set(key, readableOn(fg, bg, IRC_TEXT_CONTRAST));
  return `color:${pairs.get(key)};background-color:${bg}`;
}

function wrap(style, html) {
  if (style === null) return html;
  let out = html;
  if (style.strike) out = `<s>${out}</s>`;
  if (style.underline) out = `<u>${out}</u>`;
  if (style.italic) out = `<i>${out}</i>`;
  if (style.bold) out = `<b>${out}</b>`;
  if (style.fg) out = `<span style="${ircColorStyle(style.fg, style.bg)}">${out}</span>`;
  return out;
}

function picture(src, alt, title) {
  return `<img class="chat-emote" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}" title="${escapeHtml(title)}" draggable="false">`;
}

function partHtml(part) {
  switch (part.kind) {
    case 'text':
      return escapeHtml(part.text);
    case 'link': {
      const label = part.label.map(partHtml).join('');
      return `<a class="chat-link" href="${escapeHtml(part.address)}" target="_blank" rel="noopener noreferrer">${label}</a>`;
    }
    case 'emote':
      return picture(part.src, part.code, part.code);
    case 'emoji':
      return picture(part.src, part.emoji, part.code);
    case 'mention': {
      const cls = part.self ? 'msg-mention self' : 'msg-mention';
      return `<span class="${cls}" data-nick="${escapeHtml(part.name)}" style="color:${escapeHtml(part.color)}">${escapeHtml(part.text)}</span>`;
    }
    default:
      return '';
  }
}

// The HTML of runs made by splitIrcText.
export function partsHtml(runs) {
  let out = '';
  for (const run of runs) {
    let inner = '';
    for (const part of run.parts) inner += partHtml(part);
    out += wrap(run.style, inner);
  }
  return out;
}

// `settings` and `context` as for splitIrcText: the settings switch colours and
// emotes; the context brings the emote set and, for mentions, the known names.
export function formatIrcText(raw, settings = {}, context = {}) {
  return partsHtml(splitIrcText(raw, settings, context));
}

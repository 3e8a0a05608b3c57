// The chat's font, size, density and emote size as style variables, and the
// message layout as a class on the message list.
import { choiceOf } from '../../model/choices.js';

// Each stack names the Linux family that stands in for the Windows one, and
// starts with the colour emoji face, which covers only emoji code points.
const EMOJI = '"Velmo Emoji"';
export const fontMap = Object.freeze({
  system: `${EMOJI}, -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Cantarell, "Noto Sans", "DejaVu Sans", sans-serif`,
  monospace: `${EMOJI}, Consolas, "Courier New", Courier, "DejaVu Sans Mono", "Liberation Mono", monospace`,
  segoe: `${EMOJI}, "Segoe UI", -apple-system, "Noto Sans", sans-serif`,
  inter: `${EMOJI}, "Inter", -apple-system, sans-serif`,
  arial: `${EMOJI}, Arial, "Liberation Sans", sans-serif`,
  verdana: `${EMOJI}, Verdana, "DejaVu Sans", sans-serif`,
  trebuchet: `${EMOJI}, "Trebuchet MS", sans-serif`,
});

export const densityMap = Object.freeze({
  compact: { lineHeight: 1.25, gap: '3px' },
  normal: { lineHeight: 1.5, gap: '6px' },
  cozy: { lineHeight: 1.8, gap: '10px' },
});

// A quote or backslash in a typed name would end the quoted family early.
const quotedFamily = (name) => `${EMOJI}, "${name.replace(/["\\]/gu, '')}", sans-serif`;

// The system font is the style sheet's own stack, which also names the usual
// Linux fonts; null leaves it in place.
export function chatFontFamily(settings) {
  const custom = typeof settings.customFont === 'string' ? settings.customFont.trim() : '';
  if (custom) return quotedFamily(custom);
  const family = settings.fontFamily;
  if (typeof family !== 'string' || !family || family === 'system') return null;
  return Object.hasOwn(fontMap, family) ? fontMap[family] : quotedFamily(family);
}

// The chat's font size in pixels; 14 when the stored value is unreadable.
export function chatFontSize(settings) {
  const size = Number.parseInt(settings.fontSize, 10);
  return Number.isNaN(size) ? 14 : size;
}

export function chatStyleVariables(settings) {
  const density = densityMap[settings.lineHeight] ?? densityMap.normal;
  return {
    '--chat-font-family': chatFontFamily(settings),
    '--chat-font-size': `${chatFontSize(settings)}px`,
    '--chat-line-height': String(density.lineHeight),
    '--chat-msg-gap': density.gap,
    '--chat-emote-size': `${choiceOf(settings, 'emoteSize')}px`,
  };
}

export function applyChatStyle(element, settings) {
  for (const [name, value] of Object.entries(chatStyleVariables(settings))) {
    if (value === null) element.style.removeProperty(name);
    else element.style.setProperty(name, value);
  }
}

const LAYOUT_CLASSES = ['layout-cards', 'layout-bubble', 'layout-timeline'];

export function applyChatLayout(element, settings) {
  const layout = choiceOf(settings, 'chatLayout');
  element.classList.remove(...LAYOUT_CLASSES);
  if (layout !== 'classic') element.classList.add(`layout-${layout}`);
}

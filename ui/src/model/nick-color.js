// Every nick gets a stable colour: an own colour when one is set, else one derived
// from the name's hash in the chosen palette for the light or dark theme.
import { currentSettings, displaySettings } from './settings.js';
import { HEX_COLOR } from '../ground/color/color.js';

export const NICK_PALETTES = Object.freeze({
  vivid: { s: [66, 78, 90], l: [62, 69, 76] },
  pastel: { s: [38, 48, 58], l: [74, 80, 85] },
  contrast: { s: [92, 100], l: [70, 78, 86] },
});

// prettier-ignore
export const CVD_COLORS = Object.freeze({
  dark: ['#e69f00', '#56b4e9', '#3dd6a0', '#f0e442', '#5ba3ff', '#ff8a3d', '#e68ac2', '#c9d1d9', '#ffb86b', '#8be9fd', '#b8e986', '#ff9ec4'],
  light: ['#b36b00', '#0072b2', '#007a5a', '#8a7d00', '#1f5fbf', '#c24e00', '#b0508a', '#4b5563', '#9a5a10', '#007a8a', '#4e7d10', '#b03a6e'],
});

export const NICK_COLOR_CACHE_LIMIT = 4000;
const cache = new Map();

export function fnv1a(text) {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return h >>> 0;
}

function hueCorrection(hue) {
  if (hue >= 205 && hue <= 280) return 6;
  if (hue >= 345 || hue <= 12) return 3;
  if (hue >= 65 && hue <= 165) return -2;
  return 0;
}

// The colour for a nick in a palette and theme, without own colours or cache.
export function paletteColor(nick, palette, light) {
  const h = fnv1a(String(nick).toLowerCase().replace(/_+$/, ''));
  if (palette === 'cvd') return CVD_COLORS[light ? 'light' : 'dark'][h % 12];
  const { s, l } = NICK_PALETTES[palette] ?? NICK_PALETTES.vivid;
  const hue = h % 360;
  const saturation = s[(h >>> 9) % s.length];
  const lightness = l[(h >>> 14) % l.length] + hueCorrection(hue);
  return light
    ? `hsl(${hue} ${Math.min(100, saturation + 8)}% ${Math.max(24, lightness - 34)}%)`
    : `hsl(${hue} ${saturation}% ${Math.min(92, lightness)}%)`;
}

export function ownNickColor(nick) {
  const colors = currentSettings().nickColors;
  const own = colors && typeof colors === 'object' ? colors[String(nick).toLowerCase()] : undefined;
  return typeof own === 'string' && HEX_COLOR.test(own) ? own : null;
}

export function isLightTheme() {
  return globalThis.document?.documentElement?.getAttribute('data-theme') === 'light';
}

export function getNickColor(nick) {
  const own = ownNickColor(nick);
  if (own) return own;
  const chosen = displaySettings().nickPalette;
  const palette = Object.hasOwn(NICK_PALETTES, chosen) || chosen === 'cvd' ? chosen : 'vivid';
  const light = isLightTheme();
  const key = `${palette}\n${light ? 'l' : 'd'}\n${nick}`;
  const cached = cache.get(key);
  if (cached) return cached;
  const color = paletteColor(nick, palette, light);
  if (cache.size > NICK_COLOR_CACHE_LIMIT) cache.clear();
  cache.set(key, color);
  return color;
}

export function nickColorCacheSize() {
  return cache.size;
}

export function clearNickColorCache() {
  cache.clear();
}

// Colour arithmetic on "#rrggbb" texts: mixing, relative luminance, contrast
// ratio, and pushing a colour towards white or black until it reads well.
// A colour as the settings store it: "#" and six hexadecimal digits.
export const HEX_COLOR = /^#[0-9a-f]{6}$/iu;

export const WHITE = '#ffffff';
export const BLACK = '#000000';

export function hexToRgb(hex) {
  return [1, 3, 5].map((i) => Number.parseInt(hex.slice(i, i + 2), 16));
}

export function rgbToHex(channels) {
  return `#${channels.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
}

// Per channel a + (b − a) × t, rounded half up and kept within 0–255.
export function mixHex(a, b, t) {
  const from = hexToRgb(a);
  const to = hexToRgb(b);
  return rgbToHex(from.map((c, i) => Math.min(255, Math.max(0, Math.floor(c + (to[i] - c) * t + 0.5)))));
}

function linear(value) {
  const c = value / 255;
  return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminance(hex) {
  const [r, g, b] = hexToRgb(hex).map(linear);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a, b) {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

// The first mix of `color` towards `extreme` (in steps of 0.04) that reaches
// `minimum` against every background; the extreme itself when none does.
export function ensureContrast(color, backgrounds, minimum, extreme) {
  for (let t = 0; t <= 1.0001; t += 0.04) {
    const mixed = mixHex(color, extreme, Math.min(t, 1));
    if (backgrounds.every((bg) => contrastRatio(mixed, bg) >= minimum)) return mixed;
  }
  return extreme;
}

// A text colour on a background of its own (an IRC colour pair): pushed towards
// white or black, whichever stands further from the background, until it reads.
export function readableOn(color, background, minimum) {
  const extreme = contrastRatio(WHITE, background) >= contrastRatio(BLACK, background) ? WHITE : BLACK;
  return ensureContrast(color, [background], minimum, extreme);
}

// The look as style variables: a scheme's surfaces tinted by the accent, every
// text and accent colour pushed until it reads on each surface it stands on,
// and the reduced set of colours for the window's title bar.
import { THEMES, ACCENTS, TINT_STEPS, ACCENT_STRENGTHS } from '../../ground/color/schemes.js';
import { resolveAccent } from './accent.js';
import { WHITE, BLACK, mixHex, contrastRatio, ensureContrast, hexToRgb } from '../../ground/color/color.js';
import { IRC_COLORS, IRC_TEXT_CONTRAST } from '../../ground/text/irc-format.js';

export const CHIP_ALPHA = 0.2;
const ON_ACCENT_DARK = '#0b0c10';
// Where accent-coloured text sits on the standard card colour.
const DARK_CARD = '#272a30';
const STATUS_COLORS = {
  dark: ['#00f59b', '#ff3366', '#9d4edd'],
  light: ['#0a9a63', '#d6234f', '#7b2fbf'],
};
// The stream area stays dark in light schemes.
const LIGHT_MEDIA = ['#202227', '#18191d'];

const knownAccent = (id) => id === 'custom' || ACCENTS.some((a) => a.id === id);

// A surface tinted by the accent, but never so far that the extreme colour
// (white text on dark, black on light) loses a contrast of 8 on it.
function tintSurface(surface, base, t0, extreme) {
  let t = t0;
  let mixed = mixHex(surface, base, t);
  while (t > 0 && contrastRatio(extreme, mixed) < 8) {
    t = Math.max(0, t - 0.01);
    mixed = mixHex(surface, base, t);
  }
  return mixed;
}

// Strong accents are toned down until an accent chip on any surface still
// carries extreme-coloured text at 4.5; strengths up to 1 stay as chosen.
function effectiveStrength(wanted, surfaces, base, extreme) {
  const floor = Math.min(wanted, 1);
  let strength = wanted;
  while (
    strength > floor &&
    surfaces.some((s) => contrastRatio(extreme, mixHex(s, base, CHIP_ALPHA * strength)) < 4.5)
  ) {
    strength = Math.max(floor, strength - 0.05);
  }
  return Math.trunc(strength * 100) / 100;
}

export function buildPalette(record = {}) {
  const scheme = THEMES.find((t) => t.id === record.theme) ?? THEMES[0];
  const accentId = knownAccent(record.accent) ? record.accent : 'cyan';
  const [base, second] = resolveAccent(accentId, record.customAccent, record.customAccent2);
  const light = scheme.light;
  const extreme = light ? BLACK : WHITE;
  const tint = TINT_STEPS.find((s) => s.id === record.bgTint)?.percent ?? 8;
  const t0 = (tint / 100) * (light ? 0.8 : 1);

  const surfaces = scheme.surfaces.map((surface, i) => {
    if (t0 <= 0 || (scheme.id === 'amoled' && i < 2)) return surface;
    return tintSurface(surface, base, t0, extreme);
  });
  const borders = t0 > 0 ? scheme.borders.map((b) => mixHex(b, base, Math.min(0.3, t0 * 1.3))) : scheme.borders;
  const textBackgrounds = surfaces.slice(1);
  const wanted = ACCENT_STRENGTHS.find((s) => s.id === record.accentStrength)?.factor ?? 1;
  const strength = effectiveStrength(wanted, surfaces, base, extreme);
  const chips = textBackgrounds.map((bg) => mixHex(bg, base, CHIP_ALPHA * strength));
  const accentTextBackgrounds = [...textBackgrounds, ...chips];
  const mainTextBackgrounds = [...surfaces, ...surfaces.map((s) => mixHex(s, base, 0.3 * strength))];
  const onAccent = contrastRatio(ON_ACCENT_DARK, base) >= contrastRatio(WHITE, base) ? ON_ACCENT_DARK : WHITE;
  const fillExtreme = onAccent === ON_ACCENT_DARK ? WHITE : BLACK;
  const media = light
    ? LIGHT_MEDIA.map((c) => (t0 > 0 ? mixHex(c, base, Math.min(0.12, t0)) : c))
    : [surfaces[2], surfaces[1]];
  const [main, muted, dim] = scheme.texts;
  const [green, red, purple] = STATUS_COLORS[light ? 'light' : 'dark'];

  const variables = {
    '--bg-primary': surfaces[0],
    '--bg-secondary': surfaces[1],
    '--bg-tertiary': surfaces[2],
    '--bg-card': surfaces[3],
    '--bg-hover': surfaces[4],
    '--bg-deep': mixHex(surfaces[0], BLACK, light ? 0.04 : 0.35),
    '--media-bg-1': media[0],
    '--media-bg-2': media[1],
    '--border-color': borders[0],
    '--border-highlight': borders[1],
    '--text-main': ensureContrast(main, mainTextBackgrounds, 7, extreme),
    '--text-muted': ensureContrast(muted, surfaces, 4.5, extreme),
    '--text-dim': ensureContrast(dim, surfaces.slice(0, 4), 4.5, extreme),
    '--accent-base': base,
    '--accent-blue-base': second,
    '--accent-rgb': hexToRgb(base).join(', '),
    '--accent-strength': String(strength),
    '--accent-cyan': ensureContrast(base, accentTextBackgrounds, 5.2, extreme),
    '--accent-blue': ensureContrast(second, accentTextBackgrounds, 5.2, extreme),
    '--accent-on-dark': ensureContrast(base, [DARK_CARD], 4.5, WHITE),
    '--accent-blue-on-dark': ensureContrast(second, [DARK_CARD], 4.5, WHITE),
    '--accent-fill': ensureContrast(base, [onAccent], 4.5, fillExtreme),
    '--accent-fill-2': ensureContrast(second, [onAccent], 4.5, fillExtreme),
    '--on-accent': onAccent,
    '--accent-green': ensureContrast(green, textBackgrounds, 4.5, extreme),
    '--accent-red': ensureContrast(red, textBackgrounds, 4.5, extreme),
    '--accent-purple': ensureContrast(purple, textBackgrounds, 4.5, extreme),
  };
  // IRC colour codes without a background of their own stand on the surfaces.
  IRC_COLORS.forEach((color, i) => {
    variables[`--irc-${i}`] = ensureContrast(color, surfaces, IRC_TEXT_CONTRAST, extreme);
  });

  const barBackground = mixHex(surfaces[1], base, light ? 0.12 : 0.18);
  const windowColors = {
    background: hexToRgb(barBackground),
    text: hexToRgb(ensureContrast(variables['--text-main'], [barBackground], 7, extreme)),
    border: hexToRgb(variables['--accent-cyan']),
    dark: !light,
  };

  return {
    scheme: scheme.id,
    accent: accentId,
    light,
    glow: record.glow === true,
    strength,
    variables,
    windowColors,
    // The surfaces each text is drawn on, for checks and for the dialog.
    backgrounds: { surfaces, textBackgrounds, accentTextBackgrounds, mainTextBackgrounds },
  };
}

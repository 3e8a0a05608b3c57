// The palette: exact values of the standard look and of "Tageslicht", the
// strength cut, AMOLED black, the title bar memory, and for every combination
// of scheme, accent, tint and strength that each text reads on its surfaces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildPalette } from '../src/features/looks/palette.js';
import { mixHex, ensureContrast } from '../src/ground/color/color.js';
import { resolveAccent, autoSecondAccent } from '../src/features/looks/accent.js';
import { applyWindowColors, forgetWindowColors } from '../src/features/looks/window-colors.js';
import { THEMES, ACCENTS, TINT_STEPS, ACCENT_STRENGTHS } from '../src/ground/color/schemes.js';
import { IRC_COLORS } from '../src/ground/text/irc-format.js';

// Contrast computed here on its own, so the check does not lean on the code it checks.
function ratio(a, b) {
  const lum = (hex) => {
    const [r, g, b2] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

test('the standard look has the documented variables and title bar', () => {
  const p = buildPalette({ theme: 'dark', accent: 'cyan', bgTint: 'subtle', accentStrength: 'normal' });
  assert.deepEqual(p.variables, {
    '--bg-primary': '#112229',
    '--bg-secondary': '#16282f',
    '--bg-tertiary': '#1d3038',
    '--bg-card': '#243741',
    '--bg-hover': '#2e424d',
    '--bg-deep': '#0b161b',
    '--media-bg-1': '#1d3038',
    '--media-bg-2': '#16282f',
    '--border-color': '#27404b',
    '--border-highlight': '#385360',
    '--text-main': '#ffffff',
    '--text-muted': '#a6abb1',
    '--text-dim': '#9b9fa6',
    '--accent-base': '#00d2ff',
    '--accent-blue-base': '#3a86ff',
    '--accent-rgb': '0, 210, 255',
    '--accent-strength': '1',
    '--accent-cyan': '#8febff',
    '--accent-blue': '#d0e2ff',
    '--accent-on-dark': '#00d2ff',
    '--accent-blue-on-dark': '#4a90ff',
    '--accent-fill': '#00d2ff',
    '--accent-fill-2': '#3a86ff',
    '--on-accent': '#0b0c10',
    '--accent-green': '#00f59b',
    '--accent-red': '#ff85a3',
    '--accent-purple': '#c89cec',
    // IRC colours: those too dark for the dark surfaces are lightened.
    '--irc-0': '#ffffff',
    '--irc-1': '#adb0b5',
    '--irc-2': '#82aff9',
    '--irc-3': '#2dc190',
    '--irc-4': '#f58f8f',
    '--irc-5': '#e09b9b',
    '--irc-6': '#cb99fa',
    '--irc-7': '#fa8f45',
    '--irc-8': '#facc15',
    '--irc-9': '#4ade80',
    '--irc-10': '#27bead',
    '--irc-11': '#38bdf8',
    '--irc-12': '#73b0fb',
    '--irc-13': '#f689c2',
    '--irc-14': '#a8aeb9',
    '--irc-15': '#e5e7eb',
  });
  assert.deepEqual(p.windowColors, {
    background: [18, 71, 84],
    text: [255, 255, 255],
    border: [143, 235, 255],
    dark: true,
  });
  // Junk everywhere is the standard look too.
  assert.deepEqual(buildPalette({ theme: 'neon', accent: 'x', bgTint: 9, accentStrength: null }), p);
});

test('"Tageslicht" keeps a dark stream area and a light title bar', () => {
  const p = buildPalette({ theme: 'light', accent: 'blue', bgTint: 'subtle', accentStrength: 'normal' });
  assert.equal(p.variables['--media-bg-1'], '#222935');
  assert.equal(p.variables['--media-bg-2'], '#1a202b');
  assert.deepEqual(p.windowColors, {
    background: [221, 235, 255],
    text: [27, 31, 39],
    border: [32, 72, 133],
    dark: false,
  });
});

test('strength: lowered in steps and cut to two decimals, kept when it reads', () => {
  assert.equal(
    buildPalette({ theme: 'dark', accent: 'neonyellow', accentStrength: 'max' }).variables['--accent-strength'],
    '1.39',
  );
  const kept = buildPalette({ theme: 'synthwave', accent: 'neonpink', bgTint: 'strong', accentStrength: 'strong' });
  assert.equal(kept.variables['--accent-strength'], '1.4');
  // At or below 1 a strength is never lowered, however bright the accent.
  assert.equal(buildPalette({ theme: 'light', accent: 'neonyellow', accentStrength: 'soft' }).strength, 0.7);
});

test('AMOLED keeps pure black page and panels under every tint', () => {
  for (const { id } of TINT_STEPS) {
    const v = buildPalette({ theme: 'amoled', accent: 'neongreen', bgTint: id }).variables;
    assert.equal(v['--bg-primary'], '#000000', id);
    assert.equal(v['--bg-secondary'], '#050506', id);
  }
});

test('colour primitives and the own accent', () => {
  assert.equal(mixHex('#000000', '#ffffff', 0.5), '#808080', 'half up');
  assert.equal(mixHex('#102030', '#102030', 0.37), '#102030');
  assert.equal(ensureContrast('#777777', ['#777777'], 21, '#ffffff'), '#ffffff', 'unreachable: the extreme');
  assert.equal(autoSecondAccent('#ff2bd6'), '#b31e96');
  assert.equal(autoSecondAccent('rot'), '#b31e96');
  assert.deepEqual(resolveAccent('custom', '#AABBCC', ''), ['#aabbcc', autoSecondAccent('#aabbcc')]);
  assert.deepEqual(resolveAccent('custom', 'nope', '#00FF00'), ['#ff2bd6', '#00ff00']);
  assert.deepEqual(buildPalette({ accent: 'custom', customAccent: 'bad' }).variables['--accent-base'], '#ff2bd6');
});

test('the title bar is asked only when its colours change; a failure asks again', async () => {
  forgetWindowColors();
  const sent = [];
  let fail = false;
  const send = async (c) => {
    sent.push(c);
    if (fail) throw new Error('Titelleiste konnte nicht angepasst werden (1).');
  };
  const dark = buildPalette({}).windowColors;
  const light = buildPalette({ theme: 'light' }).windowColors;
  await applyWindowColors(dark, send);
  await applyWindowColors(buildPalette({}).windowColors, send);
  assert.equal(sent.length, 1);
  fail = true;
  const warn = console.warn;
  console.warn = () => {};
  try {
    await applyWindowColors(light, send);
  } finally {
    console.warn = warn;
  }
  fail = false;
  await applyWindowColors(light, send);
  assert.deepEqual(sent, [dark, light, light]);
});

// Every text variable with the surfaces it is drawn on and its target ratio.
function readingRules(p) {
  const v = p.variables;
  const b = p.backgrounds;
  const onAccent = v['--on-accent'];
  const fillExtreme = onAccent === '#0b0c10' ? '#ffffff' : '#000000';
  const extreme = p.light ? '#000000' : '#ffffff';
  const bar = `#${p.windowColors.background.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
  const barText = `#${p.windowColors.text.map((c) => c.toString(16).padStart(2, '0')).join('')}`;
  return [
    ['--text-main', v['--text-main'], b.mainTextBackgrounds, 7, extreme],
    ['--text-muted', v['--text-muted'], b.surfaces, 4.5, extreme],
    ['--text-dim', v['--text-dim'], b.surfaces.slice(0, 4), 4.5, extreme],
    ['--accent-cyan', v['--accent-cyan'], b.accentTextBackgrounds, 5.2, extreme],
    ['--accent-blue', v['--accent-blue'], b.accentTextBackgrounds, 5.2, extreme],
    ['--accent-on-dark', v['--accent-on-dark'], ['#272a30'], 4.5, '#ffffff'],
    ['--accent-blue-on-dark', v['--accent-blue-on-dark'], ['#272a30'], 4.5, '#ffffff'],
    ['--accent-fill', v['--accent-fill'], [onAccent], 4.5, fillExtreme],
    ['--accent-fill-2', v['--accent-fill-2'], [onAccent], 4.5, fillExtreme],
    ['--accent-green', v['--accent-green'], b.textBackgrounds, 4.5, extreme],
    ['--accent-red', v['--accent-red'], b.textBackgrounds, 4.5, extreme],
    ['--accent-purple', v['--accent-purple'], b.textBackgrounds, 4.5, extreme],
    ['title bar text', barText, [bar], 7, extreme],
    ...IRC_COLORS.map((_, i) => [`--irc-${i}`, v[`--irc-${i}`], b.surfaces, 4.5, extreme]),
  ];
}

test('every text meets its contrast on every surface, for every combination', () => {
  const accents = [...ACCENTS.map((a) => a.id), 'custom'];
  const failures = [];
  let fallbacks = 0;
  for (const { id: theme } of THEMES) {
    for (const accent of accents) {
      for (const { id: bgTint } of TINT_STEPS) {
        for (const { id: accentStrength } of ACCENT_STRENGTHS) {
          const p = buildPalette({ theme, accent, bgTint, accentStrength, customAccent: '#7a5c3e' });
          for (const [name, color, backgrounds, target, extreme] of readingRules(p)) {
            const worst = Math.min(...backgrounds.map((bg) => ratio(color, bg)));
            if (worst >= target) continue;
            // Where even the extreme misses the target, the extreme is the best there is.
            if (color === extreme && Math.min(...backgrounds.map((bg) => ratio(extreme, bg))) < target) {
              fallbacks++;
              continue;
            }
            failures.push(
              `${theme}/${accent}/${bgTint}/${accentStrength} ${name} ${color}: ${worst.toFixed(2)} < ${target}`,
            );
          }
        }
      }
    }
  }
  assert.deepEqual(failures.slice(0, 20), []);
  console.log(`# ${fallbacks} texts stay pure white or black: no mix reaches their target there`);
});

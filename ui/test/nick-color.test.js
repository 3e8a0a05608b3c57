import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fnv1a,
  getNickColor,
  clearNickColorCache,
  nickColorCacheSize,
  NICK_COLOR_CACHE_LIMIT,
} from '../src/model/nick-color.js';
import { freshDefaults, setCurrentSettings } from '../src/model/settings.js';

function useTheme(theme) {
  globalThis.document = { documentElement: { getAttribute: (name) => (name === 'data-theme' ? theme : null) } };
}

function usePalette(nickPalette, extra = {}) {
  setCurrentSettings({ ...freshDefaults(), nickPalette, ...extra });
  clearNickColorCache();
}

test('FNV-1a over UTF-16 code units matches the reference vectors', () => {
  assert.equal(fnv1a(''), 0x811c9dc5);
  assert.equal(fnv1a('a'), 0xe40c292c);
  assert.equal(fnv1a('foobar'), 0xbf9cf968);
});

// Expected colours computed independently from the hash and the palette tables.
const cases = [
  { nick: 'Max', palette: 'vivid', dark: 'hsl(329 66% 76%)', light: 'hsl(329 74% 42%)' },
  { nick: 'Max', palette: 'pastel', dark: 'hsl(329 38% 85%)', light: 'hsl(329 46% 51%)' },
  { nick: 'Max', palette: 'contrast', dark: 'hsl(329 100% 86%)', light: 'hsl(329 100% 52%)' },
  { nick: 'Max', palette: 'cvd', dark: '#ff8a3d', light: '#c24e00' },
  { nick: 'alice', palette: 'vivid', dark: 'hsl(239 90% 75%)', light: 'hsl(239 98% 41%)' },
  { nick: 'alice', palette: 'contrast', dark: 'hsl(239 100% 84%)', light: 'hsl(239 100% 50%)' },
  { nick: 'alice', palette: 'cvd', dark: '#ff9ec4', light: '#b03a6e' },
  { nick: 'carol', palette: 'vivid', dark: 'hsl(2 90% 79%)', light: 'hsl(2 98% 45%)' },
  { nick: 'grace', palette: 'vivid', dark: 'hsl(67 78% 67%)', light: 'hsl(67 86% 33%)' },
  { nick: 'Nöbody', palette: 'pastel', dark: 'hsl(61 48% 80%)', light: 'hsl(61 56% 46%)' },
  { nick: 'Max', palette: 'unknown', dark: 'hsl(329 66% 76%)', light: 'hsl(329 74% 42%)' },
  { nick: 'Max', palette: 'toString', dark: 'hsl(329 66% 76%)', light: 'hsl(329 74% 42%)' },
];

for (const c of cases) {
  test(`nick colour ${c.nick} in ${c.palette}`, () => {
    usePalette(c.palette);
    useTheme('dark');
    assert.equal(getNickColor(c.nick), c.dark);
    useTheme('light');
    assert.equal(getNickColor(c.nick), c.light);
  });
}

test('Max, max and Max__ share a colour in every palette', () => {
  for (const palette of ['vivid', 'pastel', 'contrast', 'cvd']) {
    usePalette(palette);
    useTheme('dark');
    const colors = new Set(['Max', 'max', 'Max__'].map(getNickColor));
    assert.equal(colors.size, 1, palette);
  }
});

test('an own colour wins; an invalid one is ignored', () => {
  usePalette('vivid', { nickColors: { max: '#123abc', eve: 'red', bob: '#12345' } });
  useTheme('dark');
  assert.equal(getNickColor('MAX'), '#123abc');
  assert.match(getNickColor('eve'), /^hsl\(/);
  assert.match(getNickColor('bob'), /^hsl\(/);
});

test('the cache is bounded', () => {
  usePalette('vivid');
  useTheme('dark');
  for (let i = 0; i < NICK_COLOR_CACHE_LIMIT * 3; i += 1) {
    getNickColor(`nick${i}`);
    assert.ok(nickColorCacheSize() <= NICK_COLOR_CACHE_LIMIT + 1);
  }
  assert.ok(nickColorCacheSize() > 0);
});

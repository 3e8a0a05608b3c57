import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { state, resetState } from '../src/model/state.js';
import {
  applyCatalogue,
  emojiByCode,
  fileByEmoji,
  codeByEmoji,
  emojiFromFileName,
  replaceEmojiCodes,
} from '../src/model/emotes.js';
import { changeAnnouncement, announceCatalogue, loadEmotes } from '../src/features/emotes/emote-loader.js';
import { subscribe } from '../src/model/changes.js';

const builtIn = JSON.parse(await readFile(new URL('../emotes.json', import.meta.url), 'utf8'));

test('the built-in catalogue: 131 codes, 27 still pictures, 15 animations', () => {
  assert.match(builtIn.base_url, /^https:\/\/[^/]+\/static\/emocache\/$/);
  const entries = Object.entries(builtIn.emotes);
  assert.equal(entries.length, 131);
  const files = [...new Set(entries.map(([, f]) => f))];
  assert.equal(files.length, 42);
  const gifs = files.filter((f) => /\.gif$/i.test(f));
  assert.equal(gifs.length, 15);
  assert.equal(files.filter((f) => emojiFromFileName(f)).length, 27);
  assert.equal(builtIn.emotes.CATJAM, 'catjam.gif');
  assert.ok(entries.some(([code, f]) => code === 'pepeDS' && f.endsWith('.gif')));
  // Animated codes name their picture; only pepeDS mentions "pepe".
  for (const [code, f] of entries.filter(([, f]) => f.endsWith('.gif'))) assert.equal(f, `${code.toLowerCase()}.gif`);
  assert.deepEqual(
    entries.filter(([c, f]) => `${c} ${f}`.toLowerCase().includes('pepe')).map(([c]) => c),
    ['pepeDS'],
  );
  // Catalogue order: the first and last still codes and a few in between.
  const codes = entries.map(([c]) => c);
  assert.deepEqual(codes.slice(0, 3), ['-___-', '-__-', '-_-']);
  assert.equal(codes[115], '=$');
  assert.equal(builtIn.emotes['<3'], '2764.png');
  assert.equal(builtIn.emotes['>:\\'], '1f615.png');
  assert.equal(builtIn.emotes[':-Þ'], '1f61b.png');
});

test('emoji from picture names', () => {
  assert.equal(emojiFromFileName('1f603.png'), '😃');
  assert.equal(emojiFromFileName('1F603.SVG'), '😃');
  assert.equal(emojiFromFileName('1f468-200d-1f469.png'), '👨\u200d👩');
  assert.equal(emojiFromFileName('20.png'), null);
  assert.equal(emojiFromFileName('110000.png'), null);
  assert.equal(emojiFromFileName('catjam.gif'), null);
  assert.equal(emojiFromFileName('1.png'), null);
});

test('derived maps from the built-in catalogue', () => {
  resetState();
  applyCatalogue(builtIn);
  assert.equal(state.emotes.sortedKeys.length, 131);
  const lengths = state.emotes.sortedKeys.map((k) => k.length);
  assert.deepEqual(
    lengths,
    [...lengths].sort((a, b) => b - a),
  );
  assert.equal(emojiByCode.get(':-D'), '😃');
  assert.equal(emojiByCode.get('<3'), '❤\ufe0f');
  assert.equal(emojiByCode.has('CATJAM'), false);
  assert.equal(fileByEmoji.get('😃'), '1f603.png');
  assert.equal(codeByEmoji.get('😃'), ':D');
  assert.equal(codeByEmoji.get('🙂'), ':)');
  assert.equal(codeByEmoji.get('😇'), '0:3');
  assert.equal(fileByEmoji.size, 27);
  assert.equal(state.emotes.remoteBaseUrl, builtIn.base_url);
});

test('replaceEmojiCodes replaces whole words only', () => {
  resetState();
  applyCatalogue(builtIn);
  assert.equal(replaceEmojiCodes(':-D hallo <3 x:D :D'), '😃 hallo ❤\ufe0f x:D 😃');
  assert.equal(replaceEmojiCodes('CATJAM'), 'CATJAM');
  assert.equal(replaceEmojiCodes(''), '');
});

test('change announcement', () => {
  assert.equal(changeAnnouncement({ added: [], changed: [], removed: [] }), null);
  assert.equal(changeAnnouncement({}), null);
  const many = Array.from({ length: 15 }, (_, i) => `c${i}`);
  assert.equal(
    changeAnnouncement({ removed: ['x'], added: many, changed: ['y', 'z'] }),
    'Emoticons wurden aktualisiert (neu: c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 … (+3); geändert: y z; entfernt: x)',
  );
});

test('loadEmotes falls back to the page file and announces nothing without changes', async () => {
  resetState();
  const announced = [];
  const unsubscribe = subscribe('emotes', (set) =>
    announceCatalogue(set, { systemLine: (t) => announced.push(t), notifyEvent: (...n) => announced.push(n) }),
  );
  const requested = [];
  await loadEmotes(async (url) => {
    requested.push(url);
    return { ok: true, json: async () => builtIn };
  });
  assert.deepEqual(requested, ['emotes.json']);
  assert.equal(state.emotes.sortedKeys.length, 131);
  assert.deepEqual(announced, []);
  unsubscribe();
});

test('a catalogue with changes is announced as a chat line and a notification', () => {
  const said = [];
  announceCatalogue(
    { added: ['a'], removed: ['b'] },
    { systemLine: (t) => said.push(t), notifyEvent: (...n) => said.push(n) },
  );
  assert.deepEqual(said, [
    'ℹ Emoticons wurden aktualisiert (neu: a; entfernt: b)',
    ['VelmoChat – Emoticons', 'Emoticons wurden aktualisiert (neu: a; entfernt: b)'],
  ]);
});

test('loadEmotes survives a failing fallback', async () => {
  resetState();
  await loadEmotes(async () => ({ ok: false, status: 404 }));
  assert.deepEqual(state.emotes.sortedKeys, []);
});

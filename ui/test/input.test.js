// The input line's pure logic: its text as a field, history, completion, emoji
// while typing and command parsing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { valueOf, piecesOf, locate, oneLine } from '../src/features/input/field-text.js';
import { createHistory } from '../src/features/input/history.js';
import {
  startCompletion,
  appliedCompletion,
  restoredCompletion,
  movedCompletion,
} from '../src/features/input/completion.js';
import { convertBeforeCaret, convertWholeLine } from '../src/features/input/emoji-typing.js';
import { parseSlashCommand, isQuitCommand, isCtcpTarget, replyQuote } from '../src/features/input/slash-command.js';

const animated = (code) => code === 'tanz' || code === ':party:';

test('field text: pictures read as their codes, offsets inside a code land after it', () => {
  const pieces = piecesOf('hallo tanz  du\n\nda', animated);
  assert.deepEqual(pieces, [{ text: 'hallo ' }, { code: 'tanz' }, { text: '  du da' }]);
  assert.equal(valueOf(pieces), 'hallo tanz  du da');
  assert.equal(valueOf([{ text: 'a\u00a0b\nc' }, { code: 'x' }]), 'a b cx');
  for (const [offset, want] of [
    [0, { index: 0, inner: 0 }],
    [6, { index: 0, inner: 6 }],
    [7, { index: 2, inner: 0 }], // inside "tanz"
    [10, { index: 2, inner: 0 }], // right after it
    [11, { index: 2, inner: 1 }],
    [99, { index: 3, inner: 0 }],
  ]) {
    assert.deepEqual(locate(pieces, offset), want, `offset ${offset}`);
  }
  // A picture at the very start: offset 0 lies before it.
  assert.deepEqual(locate(piecesOf('tanz x', animated), 0), { index: 0, inner: 0 });
  assert.equal(oneLine('a\r\n\r\nb\nc'), 'a b c');
});

test('history: newest first, stays at the oldest, restores the draft, keeps 200', () => {
  const h = createHistory();
  assert.equal(h.browse(-1, 'x'), null, 'an empty history does not consume the key');
  for (const line of ['eins', 'zwei', 'drei', 'drei']) h.add(line);
  assert.deepEqual(h.entries, ['eins', 'zwei', 'drei']);
  assert.equal(h.browse(1, 'entwurf'), null, 'down without browsing is not consumed');
  assert.deepEqual(
    [-1, -1, -1, -1].map((d) => h.browse(d, 'entwurf')),
    ['drei', 'zwei', 'eins', 'eins'],
  );
  assert.deepEqual(
    [1, 1, 1].map((d) => h.browse(d, 'egal')),
    ['zwei', 'drei', 'entwurf'],
  );
  assert.equal(h.index, -1);
  const full = createHistory();
  for (let i = 0; i < 205; i += 1) full.add(`z${i}`);
  assert.equal(full.entries.length, 200);
  assert.equal(full.entries[0], 'z5');
});

const users = [
  { nick: 'Anna', prefix: '@' },
  { nick: 'annette', prefix: '' },
  { nick: 'Ännchen', prefix: '+' },
  { nick: 'Bob', prefix: '' },
  { nick: 'ich', prefix: '' },
];
const spoke = { annette: 20, bob: 5 };
const sources = {
  tabNames: ['#garten', '*server*', '#Musik', '#mode', 'anna'],
  users,
  ownNick: 'ICH',
  spokeAt: (nick) => spoke[nick.toLowerCase()],
};

test('completion: ranking, suffixes, cycling and Escape', () => {
  const first = startCompletion('ann', 3, false, sources);
  assert.deepEqual(
    first.list.map((c) => c.name),
    ['annette', 'Anna'],
  );
  assert.deepEqual(appliedCompletion(first), { value: 'annette: ', caret: 9 });
  const second = movedCompletion(first, 1);
  assert.deepEqual(appliedCompletion(second), { value: 'Anna: ', caret: 6 });
  assert.deepEqual(movedCompletion(second, 1).index, 0, 'wraps');
  assert.deepEqual(restoredCompletion(second), { value: 'ann', caret: 3 });
  assert.equal(startCompletion('ann', 3, true, sources).index, 1, 'backwards starts at the last');

  const cases = [
    { name: '@ in mid line', value: 'hallo @an und', caret: 9, want: 'hallo @annette und', list: 2 },
    { name: 'channel tab', value: 'komm nach #m', caret: 12, want: 'komm nach #mode ', list: 2 },
    { name: 'accents ignored in order', value: 'ä', caret: 1, want: 'Ännchen: ', list: 1 },
    { name: 'own nick never offered', value: 'ic', caret: 2, want: null },
    { name: 'empty word', value: 'hallo ', caret: 6, want: null },
    { name: 'bare @', value: '@', caret: 1, want: null },
    { name: 'blank before the word keeps the colon', value: '  bo', caret: 4, want: '  Bob: ', list: 1 },
  ];
  for (const c of cases) {
    const started = startCompletion(c.value, c.caret, false, sources);
    if (c.want === null) {
      assert.equal(started, null, c.name);
      continue;
    }
    assert.equal(appliedCompletion(started).value, c.want, c.name);
    assert.equal(started.list.length, c.list, c.name);
  }
  // The suffix loses its space when the text after the caret starts with one.
  const mid = startCompletion('@bo du', 3, false, sources);
  assert.deepEqual(appliedCompletion(mid), { value: '@Bob du', caret: 4 });
});

test('emoji while typing: before the caret, whole line, never inside commands', () => {
  const emoji = { ':-D': '😃', ':)': '🙂' };
  const deps = { emojiFor: (c) => emoji[c], isAnimatedCode: animated };
  const cases = [
    { value: 'ja :-D ', caret: 7, want: { value: 'ja 😃 ', caret: 6, redraw: false } },
    { value: ':-D x', caret: 4, want: { value: '😃 x', caret: 3, redraw: false } },
    { value: '/j :-D ', caret: 7, want: null },
    { value: '/ME :-D ', caret: 8, want: { value: '/ME 😃 ', caret: 7, redraw: false } },
    { value: 'tanz ', caret: 5, want: { value: 'tanz ', caret: 5, redraw: true } },
    { value: 'ja :-Dx', caret: 7, want: null },
    { value: ' ', caret: 1, want: null },
  ];
  for (const c of cases) assert.deepEqual(convertBeforeCaret(c.value, c.caret, deps), c.want, c.value);
  const replace = (t) => t.replace(/(?<=^|\s):\)(?=\s|$)/g, '🙂');
  assert.deepEqual(convertWholeLine('a :) b :) c', 6, replace), { value: 'a 🙂 b :) c', caret: 6 });
  assert.equal(convertWholeLine('/msg x :)', 9, replace), null);
});

test('commands: splitting, quit, CTCP targets and the reply quote', () => {
  assert.deepEqual(parseSlashCommand('/JOIN #a  key'), { command: '/join', args: ['#a', '', 'key'] });
  assert.deepEqual(parseSlashCommand('/clear'), { command: '/clear', args: [] });
  for (const [text, want] of [
    ['/quit', true],
    ['/QUIT :bye', true],
    ['/Quit', true],
    ['/quitter', false],
    ['/ quit', false],
    ['/quit_x', false],
  ]) {
    assert.equal(isQuitCommand(text), want, text);
  }
  for (const [nick, want] of [
    ['anna', true],
    ['[x]', true],
    ['a#b', true],
    ['#chan', false],
    [':x', false],
    ['a*b', false],
    ['a b', false],
    ['a@b', false],
    ['', false],
  ]) {
    assert.equal(isCtcpTarget(nick), want, nick);
  }
  assert.equal(replyQuote('  hallo \n  welt '), ' – „hallo welt“');
  assert.equal(replyQuote('   '), '');
  assert.equal(replyQuote('x'.repeat(91)), ` – „${'x'.repeat(90)}…“`);
  assert.equal(replyQuote('x'.repeat(90)), ` – „${'x'.repeat(90)}“`);
});

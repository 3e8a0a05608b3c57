// The own nick's rules and the profile card's placement and colours.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nickForChange, withRecentNick, quickNicks } from '../src/features/nick/own-nick.js';
import { withNickColor } from '../src/features/profile/nick-colors.js';
import { cardPosition } from '../src/features/profile/profile-card.js';

test('a new own nick: the nick rule, no leading digit or "-", at most 30 characters', () => {
  for (const [typed, want] of [
    ['Jörg Müller', 'Joerg_Mueller'],
    ['1Lena', '_1Lena'],
    ['-lena', '_-lena'],
    ['x'.repeat(40), 'x'.repeat(30)],
    ['9'.repeat(40), `_${'9'.repeat(29)}`],
  ]) {
    assert.equal(nickForChange(typed), want, typed);
  }
});

test('recent nicks and the quick entries of the nick menu', () => {
  assert.deepEqual(withRecentNick(['a', 'LENA', 'b', 'c', 'd', 'e', 'f'], 'Lena'), ['Lena', 'a', 'b', 'c', 'd', 'e']);
  assert.deepEqual(withRecentNick('kaputt', 'x'), ['x']);
  const entries = quickNicks(
    { normalNick: 'Lena', recentNicks: ['lena', 'Ich', 'Bob', 'bob', 'x', 'y', 'z', 'w'] },
    'ICH',
  );
  assert.deepEqual(
    entries.map((e) => `${e.icon} ${e.label}`),
    ['🎧 Normal: Lena', '🕘 Bob', '🕘 x', '🕘 y', '🕘 z', '🕘 w'],
  );
});

test('own colours and the card placement', () => {
  assert.deepEqual(withNickColor({ anna: '#000000' }, 'Bob', '#ABCDEF'), { anna: '#000000', bob: '#abcdef' });
  assert.deepEqual(withNickColor({ bob: '#111111' }, 'BOB', null), {});
  assert.deepEqual(withNickColor({ bob: '#111111' }, 'bob', 'red'), {});
  assert.deepEqual(withNickColor(['x'], 'bob', '#123456'), { bob: '#123456' });
  const viewport = { width: 800, height: 550 };
  const size = { width: 290, height: 330 };
  assert.deepEqual(cardPosition({ x: 100, y: 100 }, size, viewport), { left: 108, top: 108 });
  assert.deepEqual(cardPosition({ x: 700, y: 400 }, size, viewport), { left: 502, top: 212 });
  assert.deepEqual(cardPosition(null, size, viewport), { left: 255, top: 110 });
});

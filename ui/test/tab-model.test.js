import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tabPresentation } from '../src/features/tabs/tab-model.js';
import { createTab } from '../src/model/state.js';
import { findMentions } from '../src/ground/text/mention-match.js';
import { isBlockedShortcut } from '../src/start/guards.js';
import { dayKey, dayLabel, formatTimestamp } from '../src/ground/text/day-time.js';

const counted = (unread, mentions, alerts) => Object.assign(createTab(''), { unread, mentions, alerts });

test('tab presentation: badges, titles and classes', () => {
  const bg = tabPresentation('#musik', counted(3, 0, 0), false);
  assert.deepEqual(bg.classes, ['channel-tab', 'has-unread']);
  assert.equal(bg.title, 'musik · 3 ungelesene Nachrichten');
  assert.deepEqual(bg.badges, [{ kind: 'unread-badge', text: '3', title: '3 ungelesene Nachrichten' }]);

  const mention = tabPresentation('#musik', counted(3, 2, 1), false);
  assert.equal(mention.title, 'musik · 3 ungelesene Nachrichten · 2 Erwähnungen · 1 Nick-Alarm');
  assert.deepEqual(
    mention.badges.map((b) => b.text),
    ['@ 2', '! 1'],
  );

  const current = tabPresentation('#musik', counted(3, 2, 1), true);
  assert.deepEqual(current.badges, []);
  assert.equal(current.title, 'musik');

  const server = tabPresentation('*server*', counted(5, 5, 5), false);
  assert.equal(server.prefix, 'ℹ');
  assert.equal(server.label, '');
  assert.equal(server.title, 'Servermeldungen');
  assert.deepEqual(server.badges, []);

  const pm = tabPresentation('Anna', counted(1, 1, 0), false);
  assert.equal(pm.prefix, '💬');
  assert.ok(pm.classes.includes('is-pm'));
  assert.equal(pm.title, 'Anna · 1 ungelesene Nachrichten · 1 Erwähnung');
});

test('mention matching', () => {
  const names = new Set(['anna', 'a|b', '[x]', 'ich']);
  const cases = [
    { text: 'anna: hallo', leading: true, want: [[0, 4, 'anna']] },
    { text: 'Anna, hallo', leading: true, want: [[0, 4, 'Anna']] },
    { text: 'anna: hallo', leading: false, want: [] },
    { text: 'annabell: x', leading: true, want: [] },
    { text: 'anna:x', leading: true, want: [] },
    { text: 'hey @anna und @niemand', leading: true, want: [[4, 9, 'anna']] },
    { text: 'mail an user@anna.de', leading: true, want: [] },
    { text: 'x.@anna', leading: true, want: [] },
    {
      text: '@a|b und @[x]',
      leading: true,
      want: [
        [0, 4, 'a|b'],
        [9, 13, '[x]'],
      ],
    },
  ];
  for (const c of cases) {
    assert.deepEqual(
      findMentions(c.text, names, c.leading).map((m) => [m.start, m.end, m.name]),
      c.want,
      c.text,
    );
  }
  // Thousands of near-mentions in one line still find the one real mention; how
  // fast such a line is scanned is measured in bench/page/chat-bench.mjs.
  const long = `${'@x '.repeat(16000)}@anna`;
  assert.deepEqual(
    findMentions(long, names, true).map((m) => m.name),
    ['anna'],
  );
});

test('blocked shortcuts', () => {
  const key = (k, mods = {}) => isBlockedShortcut({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, ...mods });
  assert.equal(key('F12'), true);
  assert.equal(key('I', { ctrlKey: true, shiftKey: true }), true);
  assert.equal(key('j', { metaKey: true, shiftKey: true }), true);
  assert.equal(key('u', { ctrlKey: true }), true);
  assert.equal(key('P', { ctrlKey: true, shiftKey: true }), true);
  assert.equal(key('i', { ctrlKey: true }), false);
  assert.equal(key('c', { ctrlKey: true }), false);
  assert.equal(key('u'), false);
});

test('day keys, labels and time stamps', () => {
  const now = new Date(2026, 11, 14, 9, 30).getTime();
  const yesterday = new Date(2026, 11, 13, 23, 59).getTime();
  const older = new Date(2026, 11, 1, 12, 0).getTime();
  assert.equal(dayKey(now), 20261214);
  assert.equal(dayLabel(now, now), 'Heute');
  assert.equal(dayLabel(yesterday, now), 'Gestern');
  assert.equal(dayLabel(older, now), 'Dienstag, 1. Dezember 2026');
  const msg = { ts: new Date(2026, 11, 14, 7, 5, 9).getTime(), time: '08:05' };
  assert.equal(formatTimestamp(msg, 'hm'), '08:05');
  assert.equal(formatTimestamp({ ts: msg.ts }, 'hm'), '07:05');
  assert.equal(formatTimestamp(msg, 'hms'), '07:05:09');
  assert.equal(formatTimestamp(msg, 'none'), '');
});

test('tab order: saved order first, then opening order; menus stay inside the window', async () => {
  const { orderedTabNames, dropTarget } = await import('../src/features/tabs/tab-model.js');
  const { menuPosition } = await import('../src/features/menus/menu-position.js');
  assert.deepEqual(orderedTabNames(['#garten', '*server*', '#a', 'bob', '#b'], ['#b', '#garten', '#weg']), [
    '#b',
    '#garten',
    '*server*',
    '#a',
    'bob',
  ]);
  assert.deepEqual(orderedTabNames(['x', 'y'], 'kaputt'), ['x', 'y']);
  const others = [
    { name: 'a', middle: 50 },
    { name: 'b', middle: 150 },
  ];
  assert.equal(dropTarget(100, others), 'b');
  assert.equal(dropTarget(10, others), 'a');
  assert.equal(dropTarget(200, others), null);

  const viewport = { width: 800, height: 550 };
  const size = { width: 205, height: 400 };
  for (const [x, y, want] of [
    [100, 100, { left: 100, top: 100 }],
    [700, 100, { left: 495, top: 100 }], // flips to the left
    [150, 300, { left: 150, top: 140 }], // moves up to end 10 px above the bottom
    [100, 100, { left: 100, top: 100 }],
  ]) {
    assert.deepEqual(menuPosition(x, y, size, viewport), want);
  }
  assert.deepEqual(menuPosition(200, 50, { width: 205, height: 600 }, { width: 300, height: 550 }), {
    left: 10,
    top: 10,
  });
  assert.deepEqual(menuPosition(0, 0, { width: 0, height: 0 }, viewport), { left: 0, top: 0 }, 'fallback size fits');
});

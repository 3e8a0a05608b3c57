// The station's status as the header shows it, and the polling that keeps an
// older cover from overwriting a newer title.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createRadioSnapshot,
  coverYear,
  coverGenre,
  coverDataUrl,
  formatTrackStatistics,
  formatRadioListeners,
  greetingCountText,
  NEW_TRACK_TEXT,
} from '../src/features/radio/radio-status.js';
import { createRadioPoller } from '../src/features/radio/radio-poller.js';
import { fakeTimers } from '../testing/fake-timers.js';

const flat = (segments) => segments.map((s) => s.map((r) => r.value ?? r.label).join('')).join(' · ');

test('snapshots: artist and title, metadata split, defaults and keys', () => {
  const cases = [
    [{ artist: ' A ', track: ' T ' }, 'A', 'T'],
    [{ artist: '', track: '', metadata: 'Eins - Zwei - Drei' }, 'Eins', 'Zwei - Drei'],
    [{ metadata: 'Nur ein Titel' }, 'Velmo Radio', 'Nur ein Titel'],
    [{ artist: 5, track: null }, 'Velmo Radio', 'Radio & Video Livestream'],
    [{ artist: 'A', metadata: 'X - Y' }, 'A', 'Radio & Video Livestream'],
  ];
  for (const [data, artist, track] of cases) {
    const snap = createRadioSnapshot(data, 'Velmo Radio');
    assert.deepEqual([snap.artist, snap.track], [artist, track], JSON.stringify(data));
  }
  for (const bad of [null, [], 'x', 3]) assert.throws(() => createRadioSnapshot(bad));
  const once = createRadioSnapshot({ artist: 'A', track: 'T', last_played: 1 });
  const again = createRadioSnapshot({ artist: 'A', track: 'T', last_played: 2 });
  assert.notEqual(once.key, again.key, 'the same title broadcast again is new');
  assert.ok(Object.isFrozen(once));
});

test('statistics, listeners, greetings, year, genre and pictures', () => {
  const stats = (data, details = {}) => flat(formatTrackStatistics(createRadioSnapshot(data), details));
  const first = 1700000000; // Tue 14 Nov 2023, 23:13 in Berlin
  assert.equal(stats({ times_played: 1, first_played: first }), NEW_TRACK_TEXT);
  assert.equal(
    stats({ times_played: '1234', first_played: first }),
    'Schon 1.234 Mal gespielt · Erstmals am Di 14.11.2023, 23:13 Uhr',
  );
  assert.equal(stats({ times_played: 0 }, { genre: 'Pop', year: '1999' }), 'Pop · 1999 · Noch nie gespielt');
  for (const firstPlayed of [0, -5, 1.5, 'abc', '', null, true]) {
    assert.equal(stats({ times_played: 2, first_played: firstPlayed }), 'Schon 2 Mal gespielt', String(firstPlayed));
  }
  for (const played of [-1, 2.5, ' ', 'x', [], {}]) assert.equal(stats({ times_played: played }), '', String(played));

  for (const [listeners, want] of [
    [[{ current: 1234 }], '1.234'],
    [[{ current: '7' }], '7'],
    [[{ current: 0 }], '0'],
    [[{ current: -3 }], ''],
    [[{ current: '' }], ''],
    [[], ''],
    ['viele', ''],
    [[null], ''],
  ]) {
    assert.equal(formatRadioListeners({ listeners }), want, JSON.stringify(listeners));
  }
  for (const [value, want] of [
    [1500, ' (1.500)'],
    ['3', ' (3)'],
    [0, ''],
    ['x', ''],
    [2.5, ''],
    [undefined, ''],
  ]) {
    assert.equal(greetingCountText(value), want, String(value));
  }
  for (const [value, want] of [
    ['1999', '1999'],
    ['1999-05-17', '1999'],
    [2004, '2004'],
    ['0999', ''],
    ['99', ''],
    ['1999-5', ''],
    ['ca. 1999', ''],
  ]) {
    assert.equal(coverYear(value), want, String(value));
  }
  assert.equal(coverGenre('  Neue   Deutsche  Welle '), 'Neue Deutsche Welle');
  assert.equal(coverGenre('x'.repeat(41)), '');
  assert.equal(coverGenre(7), '');

  const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==';
  assert.equal(
    coverDataUrl(` DATA:image/PNG;base64,${png.slice(0, 20)}\n${png.slice(20)} `),
    `data:image/png;base64,${png}`,
  );
  assert.equal(coverDataUrl('/9j/4AAQ'), 'data:image/jpeg;base64,/9j/4AAQ');
  for (const bad of ['PHN2Zz4=', 'iVBORw0KGgo<script>', 'iVBORw0KGgo===', 42, 'i'.repeat(4_000_001)]) {
    assert.equal(coverDataUrl(bad), null, String(bad).slice(0, 20));
  }
});

function harness({ status, cover }) {
  const timers = fakeTimers();
  const calls = [];
  const shown = [];
  const view = {
    hidden: () => false,
    reducedMotion: () => false,
    greeting: () => {},
    startSwap: () => {},
    endSwap: () => {},
    swap: (snap, details, stats) => shown.push({ track: snap.track, cover: details.source, stats: flat(stats) }),
    listeners: () => {},
  };
  const poller = createRadioPoller({
    view,
    timers,
    now: () => timers.now,
    decode: async (url) => url,
    fetchJson: async (path) => {
      calls.push({ path, at: timers.now });
      return path.startsWith('/listenerapi/status') ? status() : cover();
    },
  });
  return { poller, timers, calls, shown };
}

const pic = (n) => `iVBORw0KGgo${'A'.repeat(n)}`;

test('a new title whose cover is still the old one is asked again twice, 600 ms apart', async () => {
  let track = 'Erster';
  let picture = pic(1);
  const h = harness({ status: () => ({ artist: 'A', track }), cover: () => ({ picture, year: '2001' }) });
  await h.poller.fetchStreamMetadata();
  await h.timers.advance(500);
  assert.deepEqual(h.shown, [{ track: 'Erster', cover: `data:image/png;base64,${pic(1)}`, stats: '2001' }]);

  track = 'Zweiter';
  h.calls.length = 0;
  await h.poller.fetchStreamMetadata();
  await h.timers.advance(2000);
  const covers = h.calls.filter((c) => c.path.startsWith('/listenerapi/coverpic'));
  assert.deepEqual(
    covers.map((c) => c.at),
    [0, 600, 1200].map((t) => t + covers[0].at),
  );
  assert.match(covers[2].path, /\?_=\d+-3$/);
  assert.equal(h.shown.at(-1).track, 'Zweiter', 'after the last attempt the details are used as they are');

  // The cover changes in time on the next title: one attempt more is enough.
  track = 'Dritter';
  h.calls.length = 0;
  await h.poller.fetchStreamMetadata();
  picture = pic(2);
  await h.timers.advance(2000);
  assert.equal(h.calls.filter((c) => c.path.startsWith('/listenerapi/coverpic')).length, 2);
  assert.equal(h.shown.at(-1).cover, `data:image/png;base64,${pic(2)}`);
});

test('a status that changes during the cover load shows nothing of the old title and polls again', async () => {
  let track = 'Alt';
  let statusCalls = 0;
  const h = harness({
    status: () => {
      statusCalls += 1;
      // The confirmation (second call) already sees the next title.
      if (statusCalls === 2) track = 'Neu';
      return { artist: 'A', track };
    },
    cover: () => ({ picture: pic(3) }),
  });
  await h.poller.fetchStreamMetadata();
  await h.timers.advance(999);
  assert.deepEqual(h.shown, [], 'the unconfirmed title is not shown');
  await h.timers.advance(2000);
  assert.deepEqual(
    h.shown.map((s) => s.track),
    ['Neu'],
  );
});

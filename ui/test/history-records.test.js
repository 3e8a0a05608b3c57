// What the core's stored lines and search hits become on the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  restoredRecords,
  searchHits,
  historyLimits,
  hitCountText,
  parseHistoryQuery,
} from '../src/features/history/history-records.js';

const noon = new Date(2026, 11, 15, 12, 5).getTime();

test('restoredRecords: stored lines become earlier lines; what is not a line is dropped', () => {
  const records = restoredRecords([
    {
      id: 3,
      channel: '#garten',
      nick: 'Jörg',
      text: 'hallo',
      type: 'normal',
      ts: noon,
      msgid: 'm1',
      server_time: true,
    },
    { id: 4, channel: '#garten', nick: null, text: '→ anna hat #garten betreten.', type: 'system', ts: noon + 1 },
    { id: 5, channel: '#garten', nick: 'x', text: 7, type: 'normal', ts: noon },
    { id: 6, channel: '#garten', nick: 'x', text: 'ohne Zeit', type: 'normal' },
    null,
  ]);
  assert.deepEqual(records, [
    {
      nick: 'Jörg',
      text: 'hallo',
      time: '12:05',
      ts: noon,
      type: 'normal',
      serverTime: true,
      restored: true,
      historyId: 3,
      msgid: 'm1',
    },
    {
      nick: undefined,
      text: '→ anna hat #garten betreten.',
      time: '12:05',
      ts: noon + 1,
      type: 'system',
      serverTime: false,
      restored: true,
      historyId: 4,
    },
  ]);
  assert.deepEqual(restoredRecords({ not: 'a list' }), []);
});

test('searchHits: conversation, day and time, nick and the marked parts', () => {
  const hits = searchHits(
    [
      {
        id: 9,
        channel: '#garten',
        nick: 'Jörg',
        text: 'Grüße an alle',
        type: 'normal',
        ts: noon - 24 * 3600 * 1000,
        parts: [
          { text: 'Grüße', hit: true },
          { text: ' an alle', hit: false },
          { text: 5, hit: true },
        ],
      },
      { id: 10, channel: '#garten', text: 'ohne Teile', type: 'system', ts: noon },
      { channel: '#garten', text: 'ohne Kennung', ts: noon },
    ],
    noon,
  );
  assert.deepEqual(hits, [
    {
      id: 9,
      channel: '#garten',
      nick: 'Jörg',
      when: 'Gestern, 12:05',
      parts: [
        { text: 'Grüße', hit: true },
        { text: ' an alle', hit: false },
      ],
    },
    { id: 10, channel: '#garten', nick: '', when: 'Heute, 12:05', parts: [{ text: 'ohne Teile', hit: false }] },
  ]);
});

test('historyLimits: the settings as the core takes them, out-of-range values held to its bounds', () => {
  const cases = [
    { settings: {}, want: { channels: true, private_chats: true, days: 30, lines: 50000 } },
    {
      settings: { historyChannels: false, historyPrivate: false, historyDays: 7, historyLines: 2000 },
      want: { channels: false, private_chats: false, days: 7, lines: 2000 },
    },
    {
      settings: { historyDays: 0, historyLines: 5, historyChannels: 'ja' },
      want: { channels: true, private_chats: true, days: 1, lines: 100 },
    },
    {
      settings: { historyDays: 99999, historyLines: 1e9 },
      want: { channels: true, private_chats: true, days: 3650, lines: 1000000 },
    },
    {
      settings: { historyDays: 2.5, historyLines: '300' },
      want: { channels: true, private_chats: true, days: 30, lines: 50000 },
    },
  ];
  for (const c of cases) assert.deepEqual(historyLimits(c.settings), c.want, JSON.stringify(c.settings));
});

test('parseHistoryQuery and hitCountText: filters out of the words, the counter', () => {
  assert.deepEqual(parseHistoryQuery('  von:Jörg hallo IN:#Garten  welt '), {
    words: 'hallo welt',
    nick: 'Jörg',
    conversation: '#Garten',
  });
  assert.deepEqual(parseHistoryQuery('von: in: nur worte'), {
    words: 'von: in: nur worte',
    nick: '',
    conversation: '',
  });
  assert.equal(hitCountText('  ', 0), '');
  assert.equal(hitCountText('x', 0), 'Keine Treffer');
  assert.equal(hitCountText('x', 3), '3 Treffer');
  assert.equal(hitCountText('x', 100), '100+ Treffer');
});

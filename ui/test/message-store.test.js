import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state, resetState } from '../src/model/state.js';
import { freshDefaults, setCurrentSettings, currentSettings } from '../src/model/settings.js';
import { addMessage, setStoreClock, lastSpoke, isMentionOf } from '../src/model/message-store.js';
import { subscribe } from '../src/model/changes.js';
import { sweepJoins, joinAgeText } from '../src/model/recent-joins.js';

let now;
let rendered;
let counted;
let notified;
let subscriptions = [];

beforeEach(() => {
  for (const unsubscribe of subscriptions) unsubscribe();
  resetState();
  setCurrentSettings(freshDefaults());
  state.currentNick = 'Ich';
  now = Date.UTC(2026, 11, 14, 12, 0, 0);
  rendered = [];
  counted = 0;
  notified = [];
  setStoreClock(() => now);
  subscriptions = [
    subscribe('message-shown', (tab, msg, force) => rendered.push({ tab, text: msg.text, force })),
    subscribe('counters', () => {
      counted += 1;
    }),
    subscribe('message-added', (tab, msg) => notified.push({ tab, text: msg.text })),
  ];
});

const tab = (name) => state.channels.get(name);
const chat = (nick, text, extra = {}) => ({ nick, text, type: 'normal', ...extra });
const leave = (nick) => ({ type: 'system', text: `← ${nick} hat #garten verlassen.` });
const join = (nick) => ({ type: 'system', text: `→ ${nick} hat #garten betreten.` });

test('routing: own nick in any case, VERSION and empty targets go to the server tab', () => {
  for (const target of ['ICH', 'ich', 'xversionx', 'a\x01b', '', undefined]) {
    assert.equal(addMessage(target, { type: 'system', text: String(target) }), true);
  }
  assert.equal(tab('*server*').messages.length, 6);
  addMessage('Bekannter', chat('Bekannter', 'hallo'));
  assert.equal(tab('Bekannter').topic, 'Kanal Bekannter');
});

test('duplicates: same msgid dropped, server-time duplicates dropped, own echoes kept', () => {
  assert.equal(addMessage('#garten', chat('anna', 'hi', { msgid: 'm1', ts: 1, serverTime: true })), true);
  assert.equal(addMessage('#garten', chat('anna', 'anders', { msgid: 'm1', ts: 2, serverTime: true })), false);
  assert.equal(addMessage('#garten', chat('bob', 'x', { ts: 5, serverTime: true })), true);
  assert.equal(addMessage('#garten', chat('BOB', 'x', { ts: 5, serverTime: true })), false);
  assert.equal(addMessage('#garten', chat('Ich', 'nochmal')), true);
  assert.equal(addMessage('#garten', chat('Ich', 'nochmal')), true);
  assert.deepEqual(
    rendered.map((r) => [r.text, r.force]),
    [
      ['hi', false],
      ['x', false],
      ['nochmal', true],
      ['nochmal', true],
    ],
  );
});

test('duplicate keys: the msgid alone, else time, nick in any case, kind and text', () => {
  const line = (fields) => ({ ts: 1, nick: 'anna', text: 'x', ...fields });
  const cases = [
    {
      name: 'same msgid, other fields',
      a: line({ msgid: 'm1' }),
      b: line({ msgid: 'm1', ts: 2, text: 'y' }),
      same: true,
    },
    { name: 'msgid against none', a: line({ msgid: 'm1' }), b: line(), same: false },
    { name: 'a msgid that reads like a whole key', a: line({ msgid: '1\nanna\nnormal\nx' }), b: line(), same: false },
    { name: 'nick in another case, kind left out', a: line({ nick: 'Anna' }), b: line({ type: 'normal' }), same: true },
    { name: 'action against normal', a: line(), b: line({ type: 'action' }), same: false },
    { name: 'another time', a: line(), b: line({ ts: 10 }), same: false },
    {
      name: 'a digit moved from time to nick',
      a: line({ ts: 12, nick: 'a' }),
      b: line({ ts: 1, nick: '2a' }),
      same: false,
    },
    { name: 'a line feed in the text', a: line({ text: 'x\n' }), b: line(), same: false },
  ];
  for (const c of cases) {
    resetState();
    assert.equal(addMessage('#garten', { ...c.a, serverTime: true }), true, c.name);
    assert.equal(addMessage('#garten', { ...c.b, serverTime: true }), !c.same, c.name);
  }
});

test('ignored senders are dropped, but never the own nick or system lines', () => {
  currentSettings().ignoredNicks = ['troll', 'ich'];
  assert.equal(addMessage('#garten', chat('Troll', 'spam')), false);
  assert.equal(addMessage('#garten', { nick: 'troll', type: 'system', text: 'note' }), true);
  assert.equal(addMessage('#garten', chat('Ich', 'selbst')), true);
  assert.equal(tab('#garten').messages.length, 2);
});

test('twelve leaves fold into one activity line without counting', () => {
  const nicks = Array.from({ length: 12 }, (_, i) => `u${i + 1}`);
  state.currentChannel = '*server*';
  for (const nick of nicks) {
    addMessage('#garten', leave(nick));
    now += 20_000;
  }
  const messages = tab('#garten').messages;
  assert.equal(messages.length, 1);
  assert.equal(messages[0].text, 'Aktivität: ← u1, ← u2, ← u3, ← u4, ← u5, ← u6, ← u7, ← u8 und 4 weitere');
  assert.equal(tab('#garten').unread, 0);
  assert.equal(counted, 0);
  assert.equal(notified.length, 1, 'only the first leave was stored and reached the notification rules');
});

test('a leave starts a new activity line after ten minutes or after another line', () => {
  addMessage('#garten', leave('a'));
  now += 10 * 60 * 1000;
  addMessage('#garten', leave('b'));
  addMessage('#garten', chat('c', 'hallo'));
  addMessage('#garten', leave('d'));
  addMessage('#garten', leave('e'));
  const texts = tab('#garten').messages.map((m) => m.text);
  assert.deepEqual(texts, [leave('a').text, leave('b').text, 'hallo', 'Aktivität: ← d, ← e']);
});

test('joins become join rows and are remembered for ten minutes; nick changes move them', () => {
  addMessage('#garten', join('Neu'));
  const msg = tab('#garten').messages[0];
  assert.equal(msg.joinNick, 'Neu');
  assert.equal(msg.alarmChecked, true);
  assert.equal(tab('#garten').joins.get('neu'), now);
  addMessage('#garten', { type: 'system', text: '* Neu ist jetzt bekannt als Neuer' });
  assert.deepEqual([...tab('#garten').joins.keys()], ['neuer']);
  sweepJoins(state.channels, now + 10 * 60 * 1000 - 1);
  assert.equal(tab('#garten').joins.size, 1);
  sweepJoins(state.channels, now + 10 * 60 * 1000);
  assert.equal(tab('#garten').joins.size, 0);
  addMessage('#garten', join('X'));
  addMessage('#garten', leave('X'));
  assert.equal(tab('#garten').joins.size, 0);
});

test('joinAgeText', () => {
  assert.equal(joinAgeText(0, 59_999), 'JOIN gerade eben');
  assert.equal(joinAgeText(0, 60_000), 'JOIN vor 1 Minute');
  assert.equal(joinAgeText(0, 9 * 60_000 + 5), 'JOIN vor 9 Minuten');
});

test('counters in a background tab; none in the server tab', () => {
  state.currentChannel = '*server*';
  addMessage('#musik', chat('anna', 'hallo ich bin da'));
  addMessage('#musik', chat('bob', 'gar keins'));
  addMessage('#musik', join('carl'));
  const musik = tab('#musik');
  assert.equal(musik.unread, 2);
  assert.equal(musik.mentions, 1);
  assert.equal(musik.firstUnread.text, 'hallo ich bin da');
  state.currentChannel = '#garten';
  addMessage('*server*', chat('anna', 'ich im server'));
  assert.equal(tab('*server*').unread, 0);
  assert.equal(tab('*server*').mentions, 0);
  assert.equal(rendered.length, 0);
});

test('a nick-alarm join counts as an alert', () => {
  subscriptions.push(
    subscribe('join-seen', (name, msg) => {
      msg.nickAlarm = true;
    }),
  );
  addMessage('#musik', join('Freund'));
  assert.equal(tab('#musik').alerts, 1);
  assert.equal(tab('#musik').unread, 0);
  assert.equal(tab('#musik').messages[0].joinNick, undefined);
});

test('isMentionOf', () => {
  assert.equal(isMentionOf(chat('anna', 'hallo ICHweiss')), true);
  assert.equal(isMentionOf(chat('ich', 'ich selbst')), false);
  assert.equal(isMentionOf({ nick: 'anna', type: 'system', text: 'ich' }), false);
  currentSettings().highlightNick = false;
  assert.equal(isMentionOf(chat('anna', 'ich')), false);
  currentSettings().highlightNick = true;
  state.currentNick = '';
  assert.equal(isMentionOf(chat('anna', 'ich')), false);
});

test('1000 messages are kept; the oldest key leaves the set', () => {
  state.currentChannel = '*server*';
  addMessage('#garten', chat('anna', 'erste', { ts: 1, serverTime: true }));
  for (let i = 0; i < 1000; i += 1) addMessage('#garten', chat('bob', `z${i}`, { ts: 10 + i, serverTime: true }));
  const garten = tab('#garten');
  assert.equal(garten.messages.length, 1000);
  assert.equal(garten.messages[0].text, 'z0');
  assert.equal(garten.messageKeys.size, 1000);
  assert.equal(addMessage('#garten', chat('anna', 'erste', { ts: 1, serverTime: true })), true);
});

test('lastSpoke records chat lines per tab and nick; lines without ts get now', () => {
  addMessage('#garten', chat('Anna', 'hallo'));
  assert.equal(lastSpoke.get('#garten\nanna'), now);
  assert.equal(tab('#garten').messages[0].ts, now);
});

// The nick alarm's watch list, its key, the built-in tone and who may alarm.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { alarmNickKey, isWatchedNick, parseAlarmNicks } from '../src/model/alarm-nicks.js';
import { alarmToneSamples } from '../src/features/alarm/alarm-tone.js';
import { handleNickAlarm } from '../src/features/alarm/nick-alarm.js';
import { freshDefaults, setCurrentSettings } from '../src/model/settings.js';
import { state, resetState } from '../src/model/state.js';

const parseCases = [
  {
    name: 'one nick in three spellings across comma, blanks and a line break: first place, last spelling',
    input: 'Anna, bob  ANNA\nEve;\tcarl\r\nanNa',
    want: ['anNa', 'bob', 'Eve', 'carl'],
  },
  { name: 'square brackets and curly braces are one nick', input: '[Fox]^ {fox}~', want: ['{fox}~'] },
  { name: 'backslash and pipe are one nick', input: 'a\\b A|B', want: ['A|B'] },
  {
    name: 'a leading digit, a colon, a channel sign and 65 characters are refused',
    input: `9lives, nick:x, #garten, a#b, ${'x'.repeat(65)}, ${'y'.repeat(64)} ok2`,
    want: ['y'.repeat(64), 'ok2'],
  },
  { name: 'runs of separators and nothing at all', input: ' ,;, \n ', want: [] },
  { name: 'not a text', input: undefined, want: [] },
];
for (const c of parseCases) {
  test(`parseAlarmNicks: ${c.name}`, () => assert.deepEqual(parseAlarmNicks(c.input), c.want));
}

test('parseAlarmNicks keeps the first 200 entries', () => {
  const nicks = Array.from({ length: 230 }, (_, i) => `n${i}`);
  assert.deepEqual(parseAlarmNicks(nicks.join(' ')), nicks.slice(0, 200));
});

test('alarm keys fold case and the IRC brackets; a stored list that is not a list watches nobody', () => {
  assert.equal(alarmNickKey('[Ü]\\^X'), '{ü}|~x');
  assert.equal(isWatchedNick(['zz', 'Anna[m]'], 'ANNA{M}'), true);
  assert.equal(isWatchedNick(['Anna[m]'], 'Anna_m'), false);
  for (const list of [null, 'anna', { anna: true }, [7, null]]) assert.equal(isWatchedNick(list, 'anna'), false);
});

// Counts sign changes between two instants: twice the frequency per second.
function measuredHz(samples, rate, from, to) {
  let crossings = 0;
  for (let i = Math.round(from * rate) + 1; i < Math.round(to * rate); i += 1) {
    if (samples[i - 1] < 0 !== samples[i] < 0) crossings += 1;
  }
  return crossings / 2 / (to - from);
}

test('the built-in tone: 1.8 s of six beeps alternating 784 and 1175 Hz, silent between beeps', () => {
  const rate = 48000;
  const samples = alarmToneSamples(rate);
  assert.equal(samples.length, 1.8 * rate);
  const peak = samples.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  // Level 0.28, at most 0.95 of it once the 12 ms attack is over.
  assert.ok(peak > 0.26 && peak <= 0.28 * 0.95, `peak ${peak}`);
  for (let beep = 0; beep < 6; beep += 1) {
    const start = beep * 0.3;
    const want = beep % 2 === 1 ? 1175 : 784;
    const hz = measuredHz(samples, rate, start + 0.015, start + 0.2);
    assert.ok(Math.abs(hz - want) < 15, `beep ${beep}: ${hz} Hz, want ${want}`);
    // From 0.24 s into each slot until the next beep there is silence.
    const gap = samples.subarray(Math.round((start + 0.241) * rate), Math.round((start + 0.299) * rate));
    assert.ok(
      gap.every((v) => v === 0),
      `beep ${beep} ends at 0.24 s`,
    );
  }
});

test('handleNickAlarm: a watched nick joining a ready channel alarms, the own nick by alarm key never does', () => {
  resetState();
  setCurrentSettings({ ...freshDefaults(), alarmNicks: ['Ich[1]', 'Freund'] });
  state.currentNick = 'ICH{1}';
  state.alarmReadyChannels.add('#garten');
  const cases = [
    { channel: '#Garten', nick: 'ich[1]', alarm: false },
    { channel: '#garten', nick: 'freund', alarm: true },
    { channel: '#musik', nick: 'Freund', alarm: false },
  ];
  for (const c of cases) {
    const msg = { type: 'system', text: `→ ${c.nick} hat ${c.channel} betreten.` };
    handleNickAlarm(c.channel, c.nick, msg);
    assert.equal(msg.nickAlarm === true, c.alarm, `${c.nick} in ${c.channel}`);
    if (c.alarm) assert.equal(msg.text, `🔔 Nick-Alarm: ${c.nick} hat ${c.channel} betreten.`);
  }
});
